#include "mainwindow/MainWindowTour.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace Tessaryn {

namespace {

using QtKit::TourContext;

CDuiView& Main(TourContext& ctx) { return dynamic_cast<CDuiView&>(ctx.MainWindow()); }

// Until the run shows n more frames (a stopped run is started first).
bool RunFrames(TourContext& ctx, int n)
{
    CDuiView& main = Main(ctx);
    if (main.Stopped())
        main.ClickControl(L"btnStart");
    const int seen = main.FramesSeen();
    return ctx.PumpUntil([&] { return main.FramesSeen() >= seen + n; });
}

void AnswerConnect(Kit::CWindowWnd& dialog, int)
{
    if (auto* d = dynamic_cast<CDlgDevice*>(&dialog))
        d->ClickControl(L"btnOK");
    else
        dialog.Close(Kit::IDCANCEL);
}

// A view request as a view posts it.
void RequestView(CDuiView& main, int kind)
{
    GetScopeStateStore().SetSection<STORE_VIEW_RECORD>(ViewStateRecord{kind, 0, 0, {}, 0, 0, 0.0f, 1.0f});
    main.SendMessage(WM_MAIN_VIEW_REQUEST, 0, 0);
}

// The program's texts in another language for an entry: a folder standing for the program's
// folder, with its language tables and a Language.ini naming the language (the program's own
// Language.ini stays as it is). Restore brings the program's texts back.
class TourLanguage {
public:
    static void Use(CDuiView& main, int index)
    {
        namespace fs = std::filesystem;
        if (!saved_)
            saved_ = GetResourceConfig();
        folder_ = fs::temp_directory_path() / ("tessaryn-tour-language-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(folder_, ec);
        for (const char* language : {"CN", "EN", "ESP", "GEN", "IT"}) {
            const fs::path table = fs::path("ZD350Skin") / language / "Prompt.xml";
            fs::create_directories((folder_ / table).parent_path(), ec);
            fs::copy_file(CResourceConfig::RunningProgramFolder() / table, folder_ / table, ec);
        }
        fs::create_directories(folder_ / "ZD350Skin/Language", ec);
        std::ofstream(folder_ / "ZD350Skin/Language/Language.ini") << "[LanguageType]\nLanguageKey=" << index << "\n";
        GetResourceConfig() = CResourceConfig(folder_);
        main.LoadControlTexts();
    }
    static void Restore(CDuiView& main)
    {
        if (!saved_)
            return;
        GetResourceConfig() = *saved_;
        saved_.reset();
        main.LoadControlTexts();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    static inline std::optional<CResourceConfig> saved_;
    static inline std::filesystem::path folder_;
};

void StopRun(TourContext& ctx)
{
    CDuiView& main = Main(ctx);
    if (!main.Stopped())
        main.ClickControl(L"btnStop");
    ctx.PumpUntil([&] { return main.Idle() && !main.RunControl().Busy(); });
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
                  ctx.PumpUntil([&] { return main.DigitalWaitBox() && main.DigitalWaitBox()->IsWindowVisible(); }, std::chrono::seconds(2));
                  if (main.DigitalWaitBox())
                      ctx.Grab(*main.DigitalWaitBox());
                  return true;
              },
              AnswerConnect,
              [](TourContext& ctx) {
                  StopRun(ctx);
                  Main(ctx).ClickControl(L"btnScopeMode");
                  RunFrames(ctx, 2);
              },
              true});
    tour.Add({"wait-box",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  StopRun(ctx);
                  main.ShowWaitWindow(MODE_SCOPE, true);
                  ctx.PumpUntil([&] { return main.WaitBox()->IsWindowVisible(); }, std::chrono::seconds(2));
                  return ctx.Grab(*main.WaitBox());
              },
              {},
              [](TourContext& ctx) {
                  Main(ctx).ShowWaitWindow(MODE_SCOPE, false);
                  RunFrames(ctx, 1);
              },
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
                  TourLanguage::Use(main, 3);
                  main.ClickControl(L"btnfrequencyMode");
                  if (!main.AreaCollapsed())
                      main.ClickControl(L"btnDeploy");
                  return RunFrames(ctx, 2);
              },
              AnswerConnect,
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  if (main.AreaCollapsed())
                      main.ClickControl(L"btnDeploy");
                  main.ClickControl(L"btnScopeMode");
                  TourLanguage::Restore(main);
                  RunFrames(ctx, 1);
              },
              true});
    // Chinese texts (a CJK font) and the language list with its Chinese entry chosen.
    tour.Add({"preferences-chinese",
              [](TourContext& ctx) {
                  TourLanguage::Use(Main(ctx), 0);
                  Kit::TNotifyUI none;
                  Main(ctx).OnMenuPreferencesClicked(none);
                  return true;
              },
              {}, [](TourContext& ctx) { TourLanguage::Restore(Main(ctx)); }, true});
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
}

}  // namespace Tessaryn
