#pragma once
// The formula editor of one user math channel: its name, its formula (typed, or built with the
// keypad, the function panel and the number pad, compiled at every change with ButErr showing
// a formula that does not compile), its units, its display range and its colour. OK checks the
// record and ends the dialog with 1; GetFormula then returns it (id 0: the caller keeps the id).
#include "core/DuiLibXMLWnd.h"
#include "math/FormulaEntry.h"
#include "math/FormulaRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Kit {
class CCaretEditUI;
}

namespace Tessaryn {

class CResourceConfig;

inline constexpr int kFormulaEditorWidth = 585;
inline constexpr int kFormulaEditorCollapsedHeight = 395;
inline constexpr int kFormulaEditorOpenHeight = 559;

// Asks the user for a colour (ARGB); std::nullopt when cancelled.
using ColorChooser = std::function<std::optional<std::uint32_t>()>;

class CDialogCreateFormula : public CDuiLib_XMLWnd {
public:
    // Edits a copy of `record`. Texts come from `texts` (by default the process-wide table);
    // the colour chooser defaults to the dialog runner's colour dialog.
    explicit CDialogCreateFormula(FormulaRecord record, const CResourceConfig* texts = nullptr);

    void SetColorChooser(ColorChooser chooser) { chooseColor_ = std::move(chooser); }

    void InitWindow() override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    std::unique_ptr<Kit::CControlUI> CreateControl(const std::wstring& className) override;

    // The record OK accepted (id 0).
    FormulaRecord GetFormula() const { return result_; }

    bool IsPanelOpen() const { return panelOpen_; }
    int CurrentPage() const { return page_; }
    // The colour list (ARGB) and the names beside it.
    const std::vector<std::uint32_t>& Colors() const { return colors_; }
    const std::vector<std::wstring>& ColorNames() const { return colorNames_; }

    // Handlers (public so that the screenshot tour can set states up).
    void OnKey(Kit::TNotifyUI& msg);
    void OnButCEClicked(Kit::TNotifyUI& msg);
    void OnButClearClicked(Kit::TNotifyUI& msg);
    void OnButAdvanceClicked(Kit::TNotifyUI& msg);
    void OnButADbClicked(Kit::TNotifyUI& msg);
    void OnButADNumbClicked(Kit::TNotifyUI& msg);
    void OnOptionPageChanged(Kit::TNotifyUI& msg);
    void OnEditFormulaContrTextChanged(Kit::TNotifyUI& msg);
    void OnButCustomerDefColorClicked(Kit::TNotifyUI& msg);
    void OnComboSelColorItemSelect(Kit::TNotifyUI& msg);
    void OnCheckBoxAutoScopeChanged(Kit::TNotifyUI& msg);
    void OnNothing(Kit::TNotifyUI&) {}

private:
    const std::wstring& Text(int key) const;
    void Message(int key, const std::wstring& extra = {});
    void Insert(const std::wstring& token, bool caretInside);
    // Puts the entry's text and caret into the edit and runs the compile check.
    void ShowEntry();
    void RunCompileCheck();
    void HideError();
    void CollapseFunctionPanel();
    void OpenFunctionPanel();
    void FillPage(int page, bool inverse);
    void FillNumberPad();
    void FillColorCombo();
    void ShowColor(std::uint32_t argb, const std::wstring& name);
    // Resizes the window from code and lays the controls out again.
    void ResizeFromCode(int cx, int cy);

    FormulaRecord record_;
    const CResourceConfig* texts_;
    ColorChooser chooseColor_;
    Kit::CCaretEditUI* edit_ = nullptr;
    FormulaEntry entry_;
    std::wstring lastText_;
    int page_ = 1;
    bool inverse_ = false;
    bool panelOpen_ = false;
    std::array<std::optional<FormulaPanelButton>, kFormulaPanelButtons> pageButtons_{};
    std::vector<std::wstring> colorNames_;
    std::vector<std::uint32_t> colors_;
    std::uint32_t shownColor_ = 0;
    std::wstring shownColorName_;
    std::wstring shownMin_;
    std::wstring shownMax_;
    FormulaRecord result_;

    DUI_DECLARE_MESSAGE_MAP(CDialogCreateFormula)
};

// A language text with its placeholders (%ls, %d) replaced in order.
std::wstring FormatPrompt(std::wstring text, const std::vector<std::wstring>& values);

} // namespace Tessaryn
