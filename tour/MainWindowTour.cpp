#include "tour/MainWindowTour.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"
#include "platform/qt/ToolkitTranslations.h"
#include "simulator/SimulatedInstrument.h"
#include "tour/TourProgram.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <stdlib.h>

namespace Tessaryn {

namespace {

namespace fs = std::filesystem;
using QtKit::TourContext;

using TourProgram::AnswerConnect;
using TourProgram::Main;
using TourProgram::RunFrames;
using TourProgram::SetChannelOn;
using TourProgram::StopRun;

// A view request as a view posts it.
void RequestView(CDuiView& main, int kind)
{
    GetScopeStateStore().SetSection<STORE_VIEW_RECORD>(ViewStateRecord{kind, 0, 0, {}, 0, 0, 0.0f, 1.0f});
    main.SendMessage(WM_MAIN_VIEW_REQUEST, 0, 0);
}

// The texts of the running program as they were before a language entry.
std::optional<CResourceConfig>& SavedTexts()
{
    static std::optional<CResourceConfig> saved;
    return saved;
}

// The language entries' program folder: one of this run's own, so that tours run side by side
// never read each other's language choice. Made on first use, removed when the tour ends.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tessaryn-tour-language-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& LanguageFolder()
{
    static const PrivateFolder folder;
    return folder.Path();
}

// Empties the language folder (the folder itself stays this run's).
void ClearLanguageFolder()
{
    std::error_code ec;
    if (LanguageFolder().empty())
        return;
    for (const auto& entry : fs::directory_iterator(LanguageFolder(), ec))
        fs::remove_all(entry.path(), ec);
}

// The window's texts again, from the texts now loaded. Loading them greys the trigger panel as
// at start-up; the panel then comes back as a switch to the mode shows it.
void ReloadTexts(CDuiView& main)
{
    main.LoadControlTexts();
    const bool scope = main.DisplayModeValue() == MODE_SCOPE;
    main.ShowTriggerControls(scope);
    if (scope)
        main.UpdateTriggerSourceCombo();
}

// The main window in another language (0 Chinese, 3 German): the texts come from a program
// folder of the entry's own that chooses the language, so the program's own language file
// stays as it is. The run stops first: nothing reads the texts while they change.
bool ShowInLanguage(TourContext& ctx, int index, const char* folderName)
{
    CDuiView& main = Main(ctx);
    fs::path program;
    if (!GetResourceConfig().GetExeDirectory(program) || !StopRun(ctx))
        return false;
    const fs::path folder = LanguageFolder();
    if (folder.empty())
        return false;
    std::error_code ec;
    ClearLanguageFolder();
    fs::create_directories(folder / "ZD350Skin" / "Language", ec);
    fs::create_directories(folder / "ZD350Skin" / folderName, ec);
    std::ofstream(folder / "ZD350Skin" / "Language" / "Language.ini")
        << "[LanguageType]\nLanguageKey=" << index << "\n";
    fs::copy_file(program / "ZD350Skin" / folderName / "Prompt.xml", folder / "ZD350Skin" / folderName / "Prompt.xml",
                  ec);
    if (ec)
        return false;
    fs::copy_file(program / "cfg.ini", folder / "cfg.ini", ec);
    SavedTexts() = GetResourceConfig();
    GetResourceConfig() = CResourceConfig(folder);
    ReloadTexts(main);
    // The toolkit's own dialogs (message boxes, file dialogs) in the same language.
    QtKit::InstallToolkitTranslations(QtKit::ToolkitLocaleName(index));
    return GetResourceConfig().GetLanguageIndex() == index;
}

void BackToOwnLanguage(TourContext& ctx)
{
    if (SavedTexts()) {
        GetResourceConfig() = *SavedTexts();
        SavedTexts().reset();
        ReloadTexts(Main(ctx));
        QtKit::InstallToolkitTranslations(QtKit::ToolkitLocaleName(GetResourceConfig().GetLanguageIndex()));
    }
    ClearLanguageFolder();
}

}  // namespace

void AddMainWindowTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add({"scope-mode", [](TourContext& ctx) { return RunFrames(ctx, 3); }, AnswerConnect, {}, true});
    tour.Add({"four-views-second-page",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  for (int i = 0; i < 4; ++i)
                      RequestView(main, VIEW_KIND_SCOPE);
                  return RunFrames(ctx, 3);
              },
              AnswerConnect, {}, true});
    tour.Add({"frequency-mode",
              [](TourContext& ctx) {
                  Main(ctx).ClickControl(L"btnfrequencyMode");
                  return RunFrames(ctx, 2);
              },
              AnswerConnect, {}, true});
    tour.Add({"digital-mode-waiting",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  main.ClickControl(L"btnDigitalMode");
                  if (TourProgram::WaitOnScreen(ctx, [&main] { return main.DigitalWaitBox(); }))
                      ctx.Grab(*main.DigitalWaitBox());
                  return true;
              },
              AnswerConnect,
              // The logic run is stopped here: the start state's switch back to the scope mode
              // then starts a run of its own instead of restarting this one.
              StopRun, true});
    tour.Add({"wait-box",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  StopRun(ctx);
                  main.ShowWaitWindow(MODE_SCOPE, true);
                  return TourProgram::WaitOnScreen(ctx, [&main] { return main.WaitBox(); }) && ctx.Grab(*main.WaitBox());
              },
              {},
              [](TourContext& ctx) { Main(ctx).ShowWaitWindow(MODE_SCOPE, false); },
              false});
    for (bool empty : {false, true}) {
        // The entry's own dialog is cancelled; the connect dialog of the restart after it
        // is answered.
        auto restarting = std::make_shared<bool>(false);
        tour.Add({empty ? "device-dialog-no-device" : "device-dialog",
                  [empty, restarting](TourContext& ctx) {
                      *restarting = false;
                      StopRun(ctx);
                      std::unique_ptr<CDlgDevice> dialog =
                          empty ? std::make_unique<CDlgDevice>([](std::vector<UsbDeviceEntry>&) { return true; })
                                : std::make_unique<CDlgDevice>();
                      dialog->Create(ctx.MainWindow().GetHWND(), L"DUIDiaalogConnect", Kit::UI_WNDSTYLE_FRAME,
                                     Kit::WS_EX_WINDOWEDGE);
                      dialog->ShowModal();
                      dialog->DestroyWindow();
                      return true;
                  },
                  [restarting](Kit::CWindowWnd& dialog, int depth) {
                      if (*restarting)
                          AnswerConnect(dialog, depth);
                      else
                          dialog.Close(Kit::IDCANCEL);
                  },
                  [restarting](TourContext& ctx) {
                      // Listing the devices closed the open one: connect again.
                      *restarting = true;
                      RunFrames(ctx, 1);
                  },
                  false});
    }
    // The longest texts (German) in the widest state: frequency mode, channel area collapsed.
    tour.Add({"main-window-german-frequency-collapsed",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  if (!ShowInLanguage(ctx, 3, "GEN"))
                      return false;
                  main.ClickControl(L"btnfrequencyMode");
                  if (!main.AreaCollapsed())
                      main.ClickControl(L"btnDeploy");
                  return RunFrames(ctx, 2);
              },
              AnswerConnect, BackToOwnLanguage, true});
    // Chinese texts (a CJK font) and the language list with its Chinese entry chosen.
    tour.Add({"preferences-chinese",
              [](TourContext& ctx) {
                  if (!ShowInLanguage(ctx, 0, "CN"))
                      return false;
                  Kit::TNotifyUI none;
                  Main(ctx).OnMenuPreferencesClicked(none);
                  return true;
              },
              {}, BackToOwnLanguage, true});
    tour.Add({"about",
              [](TourContext& ctx) {
                  Kit::TNotifyUI none;
                  Main(ctx).OnMenuAboutClicked(none);
                  return true;
              },
              {}, {}, false});
    tour.Add({"preferences-and-notice",
              [](TourContext& ctx) {
                  Kit::TNotifyUI none;
                  Main(ctx).OnMenuPreferencesClicked(none);
                  return true;
              },
              [](Kit::CWindowWnd& dialog, int depth) {
                  if (auto* prefs = dynamic_cast<CDlgLanguage*>(&dialog)) {
                      // Choose another language: the notice comes over the dialog; it is cancelled.
                      auto* combo = prefs->FindControlAs<Kit::CComboUI>(L"comboSelectLanguage");
                      if (combo && combo->GetCount() > 1)
                          combo->SelectItem((prefs->OpenedIndex() + 1) % combo->GetCount());
                      prefs->ClickControl(L"btnOK");
                      if (!prefs->IsClosed())
                          prefs->Close(Kit::IDCANCEL);
                      return;
                  }
                  dialog.Close(Kit::IDCANCEL);
              },
              {}, false});
    tour.Add({"trigger-on-markers",
              [](TourContext& ctx) {
                  Main(ctx).ClickControl(L"btnT");
                  return Main(ctx).TriggerOn() && RunFrames(ctx, 3);
              },
              AnswerConnect, {}, true});
    tour.Add({"four-channels-on",
              [](TourContext& ctx) {
                  // Switched on while stopped, as the settings go to the instrument at the start.
                  if (!StopRun(ctx))
                      return false;
                  for (int channel = 0; channel < 4; ++channel)
                      SetChannelOn(ctx, channel, true);
                  return RunFrames(ctx, 3);
              },
              AnswerConnect,
              [](TourContext& ctx) {
                  StopRun(ctx);
                  for (int channel = 1; channel < 4; ++channel)
                      SetChannelOn(ctx, channel, false);
              },
              true});
    // The instrument unplugged during a run: the run stops with the program's message and the
    // window shows the instrument disconnected.
    tour.Add({"disconnected",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  Simulator::RegisterSimulatedInstrument()->Unplug();
                  return ctx.PumpUntil([&] { return !main.Connected() && main.Stopped(); }) && StopRun(ctx);
              },
              AnswerConnect, {}, true});
    tour.Add({"test-mode",
              [](TourContext& ctx) {
                  Kit::TNotifyUI none;
                  Main(ctx).OnMenuTestClicked(none);
                  if (Main(ctx).TestModeValue() != 1 || !RunFrames(ctx, 3))
                      return false;
                  // The Mode menu, opened in the test mode.
                  Main(ctx).ClickControl(L"btnMode");
                  CDuiLib_MenuWnd* menu = Main(ctx).OpenMenu();
                  return menu && TourProgram::WaitOnScreen(ctx, [menu] { return menu; }) && ctx.Grab(*menu);
              },
              AnswerConnect,
              [](TourContext& ctx) {
                  Kit::TNotifyUI none;
                  Main(ctx).OnMenuNormalClicked(none);
              },
              true});
    // The texts change while the run is stopped; the run then goes on, and the picture waits
    // for its frames.
    tour.Add({"language-german", [](TourContext& ctx) { return ShowInLanguage(ctx, 3, "GEN") && RunFrames(ctx, 2); },
              AnswerConnect, BackToOwnLanguage, true});
    tour.Add({"language-chinese", [](TourContext& ctx) { return ShowInLanguage(ctx, 0, "CN") && RunFrames(ctx, 2); },
              AnswerConnect, BackToOwnLanguage, true});
}

}  // namespace Tessaryn
