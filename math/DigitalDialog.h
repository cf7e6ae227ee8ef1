#pragma once
// The math-channel selection dialog: the fourteen built-in operations and one node per formula
// of the library, each with a check box (at most four checked), and the library commands:
// create and edit (through the formula editor), import, copy, delete and export. Library changes take effect at
// once and are written to the library file; Cancel puts the library back as it was at open.
//
// A library node is named after its record's id ("formula_<id>", tag = id) and shows the
// record's name, so records with empty, equal or built-in names each keep their own node.
#include "core/DuiLibXMLWnd.h"
#include "math/DialogCreateFormula.h"
#include "math/MathChannelDialogModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Kit {
class CTreeNodeUI;
}

namespace Tessaryn {

class CResourceConfig;
class ScopeStateStore;

class CDigitalDialog : public CDuiLib_XMLWnd {
public:
    // `library` is the store's formula library (changed under FormulaLibraryMutex).
    explicit CDigitalDialog(std::vector<FormulaRecord>& library, const CResourceConfig* texts = nullptr);

    void SetSelection(std::vector<MathChannelSelection> selection);
    std::vector<MathChannelSelection> GetSelection() const;
    // The colour chooser handed to the formula editor (by default the dialog runner's).
    void SetColorChooser(ColorChooser chooser) { chooseColor_ = std::move(chooser); }

    void InitWindow() override;
    void Notify(Kit::TNotifyUI& msg) override;
    void OnBtnCancelClicked(Kit::TNotifyUI& msg) override;
    // Check boxes and enabled states from the selection.
    void UpdateTreeStates();
    // Puts the library back when the dialog did not end with OK and Cancel did not run.
    void RestoreUnlessCommitted();

    void OnNodeCheckChanged(Kit::TNotifyUI& msg);
    void OnItemClick(Kit::TNotifyUI& msg);
    void OnBtnCreateClicked(Kit::TNotifyUI& msg);
    void OnBtnImportClicked(Kit::TNotifyUI& msg);
    void OnBtnEditClicked(Kit::TNotifyUI& msg);
    void OnBtnCopyClicked(Kit::TNotifyUI& msg);
    void OnBtnDeleteClicked(Kit::TNotifyUI& msg);
    void OnBtnExportClicked(Kit::TNotifyUI& msg);

    // The node of a channel id (built-in or library), nullptr when none.
    Kit::CTreeNodeUI* NodeOf(std::int32_t id) const;
    const MathChannelDialogModel* Model() const { return model_.get(); }

private:
    const std::wstring& Text(int key) const;
    void Message(const std::wstring& text);
    void SyncLibraryTree();
    // Runs the formula editor on `record`; the record OK accepted, std::nullopt otherwise.
    std::optional<FormulaRecord> RunEditor(const FormulaRecord& record);
    // Appends a new record to the library and shows it picked.
    void AddRecord(FormulaRecord record);
    void EnableCommands(bool libraryNode);
    void ReportSave(MathChannelDialogModel::Result result);
    // Id of a node of the tree, std::nullopt for the roots and anything else.
    std::optional<std::int32_t> IdOfNode(Kit::CControlUI* node) const;

    std::vector<FormulaRecord>& library_;
    const CResourceConfig* texts_;
    ColorChooser chooseColor_;
    std::vector<MathChannelSelection> initialSelection_;
    std::unique_ptr<MathChannelDialogModel> model_;
    std::optional<FormulaRecord> workRecord_;
    bool cancelled_ = false;

    DUI_DECLARE_MESSAGE_MAP(CDigitalDialog)
};

// The main window's math-channel command: runs the dialog modally through the dialog runner
// on the store's library and math-channel selection. On OK the selection is written to
// STORE_MATH_CHANNELS and the result is true (the caller applies it, e.g. compiles the
// formulas at the next start); otherwise the library is as it was and the result is false.
bool RunMathChannelDialog(ScopeStateStore& store, Kit::HWND parent, const CResourceConfig* texts = nullptr);

// Shows the refused start-up load of the library file once (text 1719 with file and line),
// owned by the window; nothing when the load was fine.
void ShowMathLibraryLoadError(Kit::HWND owner, const CResourceConfig* texts = nullptr);

} // namespace Tessaryn
