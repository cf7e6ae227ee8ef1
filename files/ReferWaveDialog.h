#pragma once
// The reference-wave dialogs: CReferWaveDialog manages the library (capture a channel, copy,
// rename and recolour, delete, check the one wave the views show, import and export single
// waves) on its own lists; CReferWaveEditItemDialog edits one entry's name and colour. Both
// bind the list model to the kit's controls; nothing reaches the store before OK except an
// imported wave, whose samples exist nowhere else.
#include "core/DuiLibXMLWnd.h"
#include "core/ScopeStateStore.h"
#include "files/LibraryTreeDialog.h"
#include "files/ReferenceListModel.h"

#include <functional>
#include <map>
#include <optional>

namespace Tessaryn {

class CResourceConfig;

class CReferWaveEditItemDialog : public CDuiLib_XMLWnd {
public:
    explicit CReferWaveEditItemDialog(const CResourceConfig& texts);

    void SetInitialValues(uint32_t colour, const std::wstring& name);
    uint32_t colour = 0xFF000000;
    std::wstring name;

    void InitWindow() override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    virtual void OnEditNameChanged(Kit::TNotifyUI& msg);
    virtual void OnBtnDefineClicked(Kit::TNotifyUI& msg);
    virtual void OnComboColorSelect(Kit::TNotifyUI& msg);

    // The colour table (ARGB to prompt number) in combo order.
    static const std::map<uint32_t, int>& ColourTable();

private:
    std::wstring ColourName(uint32_t argb) const;
    const CResourceConfig& texts_;

    DUI_DECLARE_MESSAGE_MAP(CReferWaveEditItemDialog)
};

class CReferWaveDialog : public LibraryTreeDialog {
public:
    explicit CReferWaveDialog(ScopeStateStore& store);
    CReferWaveDialog(ScopeStateStore& store, const CResourceConfig& texts);
    ~CReferWaveDialog() override;

    void InitWindow() override;
    void Notify(Kit::TNotifyUI& msg) override;
    virtual void OnTreeItemClick(Kit::TNotifyUI& msg);
    virtual void OnTreeItemDblClick(Kit::TNotifyUI& msg);
    virtual void OnTreeSelectChanged(Kit::TNotifyUI& msg);
    void OnBtnEditClicked(Kit::TNotifyUI& msg);
    void OnBtnDeleteClicked(Kit::TNotifyUI& msg);
    void OnBtnCopyClicked(Kit::TNotifyUI& msg);
    void OnBtnImportClicked(Kit::TNotifyUI& msg);
    void OnBtnExportClicked(Kit::TNotifyUI& msg);

    const ReferenceListModel& Model() const { return model_; }
    // The name a library node gets for an entry id (never a layout node's name).
    static std::wstring LibraryNodeName(int32_t id);

private:
    std::wstring AddLibraryNode(std::size_t entry, bool checked);
    void EditLibraryEntry(Kit::CTreeNodeUI* node);
    ReferenceWave CaptureReferenceWave(int32_t source, int32_t key, const std::wstring& name) const;
    void EnableLibraryNodes();

    ScopeStateStore& store_;
    ReferenceListModel model_;
    ChannelSettings channels_{};

    DUI_DECLARE_MESSAGE_MAP(CReferWaveDialog)
};

// What the reference-wave dialog gives back after OK.
struct ReferenceDialogResult {
    std::vector<ReferenceListEntry> libraryList;
    std::vector<ReferenceListEntry> deletedList;
};

// Runs the dialog modally (user-interface thread, run cycle stopped) owned by `owner`; the
// lists after OK, nothing after Cancel or Close.
std::optional<ReferenceDialogResult> RunReferenceWaveDialog(ScopeStateStore& store, Kit::HWND owner);

// Applies a result: additions, removals, selection, `redraw` (the views of the current
// display mode update their reference axis), then the library is saved through the writer.
void ApplyReferenceDialogResult(ScopeStateStore& store, const ReferenceDialogResult& result,
                                const std::function<void(int32_t selectedId)>& redraw);

} // namespace Tessaryn
