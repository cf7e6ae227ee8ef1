#include "tour/MainWindowTour.h"

#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"

#include <memory>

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
