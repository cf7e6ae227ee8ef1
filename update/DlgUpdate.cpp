/*
 * Connects the update dialog's window to its model. Clicks, edits and the workers' posted messages
 * are handed to the model, and after each one Sync copies the model's state onto the controls. In
 * the other direction the model reaches the window only through the callbacks of the host
 * structure and the sink, both set up in InitWindow once the window exists. RunUpdateDialog builds
 * the objects the dialog refers to and keeps them alive around the modal loop.
 */
#include "update/DlgUpdate.h"

#include "update/InstrumentFirmware.h"

#include "core/Launcher.h"

#include <cstdio>

namespace Tessaryn::Update {

namespace {

// Posts the workers' messages to the dialog's window; a closed window drops them.
class WindowSink : public IUpdateMessageSink {
public:
    explicit WindowSink(Kit::HWND hwnd) : hwnd_(hwnd) {}
    // Posting queues the message and returns. The download manager posts while holding its lock,
    // so waiting here for the window's thread could deadlock when that thread wants the same lock.
    void Post(UINT message, std::uintptr_t wParam) override { Kit::PostMessage(hwnd_, message, wParam, 0); }

private:
    Kit::HWND hwnd_;
};

// The layout attribute takes colours as text with alpha first: 0xFF00FF00 becomes "#FF00FF00".
std::wstring ColorText(std::uint32_t argb)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"#%08X", unsigned(argb));
    return text;
}

}  // namespace

// The three version check boxes share one handler, which tells them apart by the control's name.
DUI_BEGIN_MESSAGE_MAP(CDlgUpdate, CDuiLib_XMLWnd)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkBoxVersionSw1", OnCheckVersionChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkBoxVersionHw1", OnCheckVersionChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkBoxVersionHw2", OnCheckVersionChanged)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_CLICK_CTRNAME(L"btnManul", OnBtnManulClicked)
DUI_ON_CLICK_CTRNAME(L"btnBrowser", OnBtnBrowserClicked)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditFilePath", OnEditFilePathChanged)
DUI_END_MESSAGE_MAP()

CDlgUpdate::CDlgUpdate(CResourceConfig& config, DownloadManager& manager, IFirmwareDevices& devices,
                       std::function<bool(const std::filesystem::path&)> launch, std::function<void()> requestExit)
    : CDuiLib_XMLWnd(L"UIXml/DownLoad.xml"), config_(config), manager_(manager), devices_(devices),
      launch_(std::move(launch)), requestExit_(std::move(requestExit))
{
}

CDlgUpdate::~CDlgUpdate() = default;

// The model is made here and not in the constructor because its sink needs the window handle. The
// callbacks capture this; the dialog owns the model that holds them.
void CDlgUpdate::InitWindow()
{
    UpdateDialogHost host;
    host.messageBox = [this](int key) {
        Kit::MessageBox(GetHWND(), config_.GetPromptText(key), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
    };
    host.browse = [this] {
        // Update files are the user's downloads: the dialog starts where the last one was
        // taken from (else the documents folder), not in the program's update folder.
        Kit::FileDialogRequest request;
        request.owner = GetHWND();
        request.filter = config_.GetPromptText(2464) + L";;" + config_.GetPromptText(2465) + L";;" +
                         config_.GetPromptText(2466);
        return Kit::GetOpenFileName(request);
    };
    host.launch = launch_;
    host.requestExit = requestExit_;
    host.close = [this](int result) { Close(result); };
    model_ = std::make_unique<UpdateDialogModel>(config_, manager_, devices_, std::move(host));
    model_->InitWindow(std::make_shared<WindowSink>(GetHWND()));
    // The range is set to 100 because the workers report progress in whole percent.
    if (auto* progress = FindControlAs<Kit::CProgressUI>(L"flashFileProgress"))
        progress->SetMaxValue(100);
    Sync();
}

Kit::LRESULT CDlgUpdate::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // Messages can arrive while the window is being created, before the model exists; they go
    // straight to the base class. A message the model accepts ends here, and the base class does
    // not see it.
    if (model_ && model_->HandleMessage(msg, wParam)) {
        Sync();
        return 0;
    }
    if (msg == Kit::WM_CLOSE && model_)
        model_->OnWindowClosing();  // no worker is left behind the window
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

void CDlgUpdate::Sync()
{
    if (!model_)
        return;
    // Setting a text or a check can raise the same notification as a user's edit. While this flag
    // is set the handlers ignore those, so the model does not take its own state for new input.
    syncing_ = true;
    for (const auto& [name, state] : model_->Controls()) {
        Kit::CControlUI* c = FindControl(name);
        if (!c)
            continue;
        // An empty text without a text key means the model has nothing to say, and the layout's
        // own text stays. The path field is the exception, since there an empty text is a real
        // value and must clear the field.
        if (c->GetText() != state.text && (state.textKey != 0 || !state.text.empty() || name == L"EditFilePath"))
            c->SetText(state.text);
        if (state.tooltipKey)
            c->SetToolTip(config_.GetPromptText(state.tooltipKey));
        c->SetVisible(state.visible);
        c->SetEnabled(state.enabled);
        // rfind with position 0 is a prefix test: only names that begin with these words get the
        // model's colour.
        if (name.rfind(L"LabelSoft", 0) == 0 || name.rfind(L"LabelHard", 0) == 0)
            c->SetAttribute(L"textcolor", ColorText(state.color));
        if (auto* box = dynamic_cast<Kit::CCheckBoxUI*>(c); box && box->GetCheck() != state.checked)
            box->SetCheck(state.checked, false);
        if (auto* progress = dynamic_cast<Kit::CProgressUI*>(c))
            progress->SetValue(state.value);
    }
    // A row of the layout shows only while one of the dialog's controls in it does.
    for (const auto& [name, state] : model_->Controls()) {
        // This needs a second pass: a row depends on several controls, and their visibility is
        // settled only when the first loop has ended.
        Kit::CControlUI* c = FindControl(name);
        Kit::CControlUI* row = c ? c->GetParent() : nullptr;
        // Only unnamed horizontal layouts are treated as rows. Giving a row a name in the layout
        // file takes it out of this rule.
        if (!row || row->GetClass() != L"HorizontalLayout" || !row->GetName().empty())
            continue;
        bool any = false;
        for (int i = 0; i < row->GetCount(); ++i) {
            Kit::CControlUI* item = row->GetItemAt(i);
            // Items without a name do not count, so a row whose named controls are all hidden
            // disappears even if an unnamed item in it is visible.
            any = any || (!item->GetName().empty() && item->IsVisible());
        }
        row->SetVisible(any);
    }
    syncing_ = false;
}

void CDlgUpdate::OnBtnOKClicked(Kit::TNotifyUI&)
{
    model_->OnOK();
    Sync();
}

void CDlgUpdate::OnBtnCancelClicked(Kit::TNotifyUI&)
{
    model_->OnCancel();
    Sync();
}

void CDlgUpdate::OnBtnCloseClicked(Kit::TNotifyUI&)
{
    model_->OnClose();
    Sync();
}

void CDlgUpdate::OnBtnManulClicked(Kit::TNotifyUI&)
{
    model_->OnManual();
    Sync();
}

void CDlgUpdate::OnBtnBrowserClicked(Kit::TNotifyUI&)
{
    model_->OnBrowse();
    Sync();
}

void CDlgUpdate::OnEditFilePathChanged(Kit::TNotifyUI& msg)
{
    // Sync writes this field itself; without the check its own SetText could lead back into the
    // model and into another Sync.
    if (syncing_)
        return;
    model_->OnEditFilePathChanged(msg.pSender->GetText());
    Sync();
}

void CDlgUpdate::OnCheckVersionChanged(Kit::TNotifyUI& msg)
{
    if (syncing_)
        return;
    auto* box = dynamic_cast<Kit::CCheckBoxUI*>(msg.pSender);
    if (!box)
        return;
    model_->OnCheckVersionChanged(box->GetName(), box->GetCheck());
    Sync();
}

int RunUpdateDialog(Kit::HWND owner, std::function<void()> requestExit,
                    std::function<void(bool writing)> releaseInstrument)
{
    CResourceConfig& config = GetResourceConfig();
    std::filesystem::path folder;
    config.GetExeDirectory(folder);
    InstrumentFirmware devices(InstrumentFirmware::EepromWriterSetting(folder), Usb::UsbBackendRegistry::Instance(),
                               InstrumentFirmware::FirmwareTimingSetting(folder),
                               InstrumentFirmware::EepromTimingSetting(folder));
    // The dialog gets the handover and not the devices directly, so that the caller's release runs
    // before the instrument is first used.
    InstrumentHandover handover(devices, std::move(releaseInstrument));
    // The dialog is declared last because it keeps references to the objects above, and locals are
    // destroyed in reverse order, so it goes first.
    CDlgUpdate dialog(config, DownloadManager::Instance(), handover, LaunchUpdater, std::move(requestExit));
    dialog.Create(owner, L"DUIDiaalogpAbout", Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW, Kit::WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    // The result is the number that the model passed to the host's close callback.
    return dialog.ShowModal();
}

}  // namespace Tessaryn::Update
