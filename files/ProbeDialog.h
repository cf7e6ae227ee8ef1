#pragma once
// The probe dialogs: CProbeDialog shows the nine built-in probes and the user probes and
// creates, edits, copies, deletes, imports and exports user probes on its own lists;
// CDlgProbeCreate enters or edits the six texts of one probe.
#include "core/DuiLibXMLWnd.h"
#include "files/LibraryTreeDialog.h"
#include "files/ProbeListModel.h"

#include <optional>

namespace Tessaryn {

class CResourceConfig;

class CDlgProbeCreate : public CDuiLib_XMLWnd {
public:
    CDlgProbeCreate(bool createMode, const CResourceConfig& texts);

    void SetProbeTexts(const ProbeTexts& texts) { texts_ = texts; }
    const ProbeTexts& GetProbeTexts() const { return texts_; }

    void InitWindow() override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    virtual void OnEditGradientKillFocus(Kit::TNotifyUI& msg);
    virtual void OnEditOffsetKillFocus(Kit::TNotifyUI& msg);

    static constexpr int kDescriptionLimit = 200;

private:
    bool createMode_;
    const CResourceConfig& prompts_;
    ProbeTexts texts_;

    DUI_DECLARE_MESSAGE_MAP(CDlgProbeCreate)
};

class CProbeDialog : public LibraryTreeDialog {
public:
    CProbeDialog();
    explicit CProbeDialog(const CResourceConfig& texts);

    // The caller's user probes, before the window is created.
    void SetUserProbes(const ProbeList& probes) { model_.SetUserProbes(probes); }
    const ProbeListModel& Model() const { return model_; }

    void InitWindow() override;
    void Notify(Kit::TNotifyUI& msg) override;
    virtual void OnTreeItemClick(Kit::TNotifyUI& msg);
    virtual void OnTreeItemDblClick(Kit::TNotifyUI& msg);
    void OnBtnCreateClicked(Kit::TNotifyUI& msg);
    void OnBtnEditClicked(Kit::TNotifyUI& msg);
    void OnBtnDeleteClicked(Kit::TNotifyUI& msg);
    void OnBtnCopyClicked(Kit::TNotifyUI& msg);
    void OnBtnImportClicked(Kit::TNotifyUI& msg);
    void OnBtnExportClicked(Kit::TNotifyUI& msg);

    // The name a user probe's node gets (never a layout node's name).
    static std::wstring UserNodeName(int32_t id);

private:
    void AddProbeNode(std::size_t userIndex);
    void EditUserProbe(Kit::CTreeNodeUI* node);
    ProbeListModel model_;

    DUI_DECLARE_MESSAGE_MAP(CProbeDialog)
};

// What the probe dialog gives back after OK: the whole user list as edited and the probes
// removed (compared by id).
struct ProbeDialogResult {
    ProbeList userList;
    ProbeList deletedList;
};

// Runs the dialog modally (user-interface thread, run cycle stopped) on a copy of the user
// probes. After OK the caller takes the lists and saves its new probe list with
// SaveCustomProbesLater; after Cancel or Close nothing changes and nothing is written.
std::optional<ProbeDialogResult> RunProbeDialog(const ProbeList& userProbes, Kit::HWND owner);

} // namespace Tessaryn
