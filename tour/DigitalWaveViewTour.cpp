#include "tour/DigitalWaveViewTour.h"

#include "core/OscControl.h"
#include "core/OscMessage.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "mainwindow/DuiView.h"
#include "views/DigitalWaveView.h"
#include "views/ScopeView.h"
#include "tour/ScopeViewTour.h"
#include "views/ViewExports.h"

#include <cstdio>

namespace Tessaryn::UI {

namespace {

using QtKit::TourContext;

Kit::WindowImplBase* Main(TourContext& ctx) { return dynamic_cast<Kit::WindowImplBase*>(&ctx.MainWindow()); }

bool Running() { return !COscControl::Instance()->IsStopped(); }

// The newest logic view on screen.
CDigitalWaveView* ShownLogicView()
{
    const std::vector<CDigitalWaveView*> views = CMyView::LiveViews<CDigitalWaveView>();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->GetHWND() && (*it)->IsWindowVisible()) {
            return *it;
        }
    }
    return nullptr;
}

bool Failed(const char* step)
{
    std::fprintf(stderr, "tour: logic view entry stopped at: %s\n", step);
    return false;
}

// Level strings of the record for the channels that are on (square waves of different
// periods, one with short pulses), shown as a replay would show them.
void ShowDemoLevels(CDigitalWaveView& view)
{
    ScopeStateStore& store = GetScopeStateStore();
    const DigitalOptions options = store.GetSection<STORE_DIGITAL_OPTIONS>();
    const ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    const int n = std::max(options.sampleLimit, 0);
    std::array<std::string, 4> levels;
    for (int c = 0; c < 4; ++c) {
        const int code = channels[std::size_t(c)].rangeCode;
        if (code == 0 || code == 34) continue;
        std::string& s = levels[std::size_t(c)];
        s.assign(std::size_t(n), '0');
        const int period = n / (6 + 4 * c) + 1;
        for (int i = 0; i < n; ++i) {
            const bool high = c == 3 ? (i % period) < period / 20 : (i / (period / 2 + 1)) % 2 == 1;
            s[std::size_t(i)] = high ? '1' : '0';
        }
    }
    store.SetLevelStrings(std::move(levels));
    const OscMessage replay = MakeMessage(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
    view.OnMessage(&replay);
}

// The program's own print preview of the selected view (File, Print preview), grabbed by the
// tour once it has painted its page.
bool ShowPrintPreview(TourContext& ctx)
{
    auto* main = dynamic_cast<CDuiView*>(&ctx.MainWindow());
    if (!main) return false;
    Kit::TNotifyUI none;
    main->OnMenuPreViewClicked(none);
    return ctx.PumpUntil([&ctx] { return ctx.Pictures() > 0; });
}

// The run is stopped for good: the hub stopped with every answer in.
bool Idle()
{
    COscControl* hub = COscControl::Instance();
    return hub->IsStopped() && hub->AllAcknowledged();
}

// The mouse works on a stopped view only: stops the run and waits until the view has stopped.
bool StopLogicView(TourContext& ctx, CDigitalWaveView& view)
{
    // The start the mode button asked for runs first (the window hands its run commands to a
    // thread of their own, in order); a view that has not started yet would start after the
    // stop was seen.
    ctx.PumpUntil([&view] { return view.Started(); }, std::chrono::seconds(5));
    Main(ctx)->ClickControl(L"btnStop");
    if (!ctx.PumpUntil([&view] { return !view.Started() && Idle(); }, std::chrono::seconds(5))) {
        // A run that never got going leaves the view started: stop the view alone.
        std::fprintf(stderr, "tour: the logic view was still started (run %d)\n", int(Running()));
        const OscMessage stop = MakeMessage(MSG_CAT_UI, MSG_STOP);
        view.OnMessage(&stop);
        if (!ctx.PumpUntil([&view] { return !view.Started(); })) return Failed("the view stayed started");
    }
    return true;
}

// A dialog the entry did not ask for (the instrument's connection) is confirmed.
void Confirm(Kit::CWindowWnd& dialog, int)
{
    if (auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog); window && window->ClickControl(L"btnOK")) {
        return;
    }
    dialog.Close(Kit::IDCANCEL);
}

// The logic view of the digital mode, stopped, showing the demonstration levels.
CDigitalWaveView* OpenLogicView(TourContext& ctx)
{
    if (!Main(ctx) || !Main(ctx)->ClickControl(L"btnDigitalMode")) {
        Failed("mode button");
        return nullptr;
    }
    if (!ctx.PumpUntil([] { return ShownLogicView() != nullptr; })) {
        Failed("no logic view shown");
        return nullptr;
    }
    CDigitalWaveView* view = ShownLogicView();
    if (!StopLogicView(ctx, *view)) return nullptr;
    ShowDemoLevels(*view);
    if (view->DisplayString(0).empty()) {
        Failed("no display string");
        return nullptr;
    }
    return view;
}

// Two rulers dragged in from the plot's right edge: the readout shows.
bool DragRulers(CDigitalWaveView& view)
{
    GetScopeStateStore().SetMouseTool(TOOL_SELECT);
    const RectF plot = view.PlotRect();
    const int y = int(plot.y + plot.h * 0.5f);
    for (float to : {0.3f, 0.55f}) {
        view.OnLButtonDown(Kit::MK_LBUTTON, {int(plot.x + plot.w), y});
        view.OnMouseMove(Kit::MK_LBUTTON, {int(plot.x + plot.w * to), y});
        view.OnLButtonUp(0, {int(plot.x + plot.w * to), y});
    }
    return view.IsReadoutShown() || Failed("no readout");
}

// The logic view's rulers and zoom go when the entry ends (the mode goes with the next entry).
void TidyLogicView(TourContext& ctx)
{
    if (CDigitalWaveView* view = ShownLogicView()) {
        view->ZoomFull();
        ctx.PumpUntil([view] { return !view->IsZoomShown(); });
        view->OnHideScale();
    }
}

} // namespace

void AddLogicViewTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add({"print-preview-scope", ShowPrintPreview, Confirm, {}, false});

    tour.Add({"logic-view", [](TourContext& ctx) { return OpenLogicView(ctx) != nullptr; }, Confirm, {}, true});

    tour.Add({"logic-view-rulers-readout",
              [](TourContext& ctx) {
                  CDigitalWaveView* view = OpenLogicView(ctx);
                  return view && DragRulers(*view);
              },
              Confirm, TidyLogicView, true});

    tour.Add({"logic-view-zoom-window",
              [](TourContext& ctx) {
                  CDigitalWaveView* view = OpenLogicView(ctx);
                  if (!view) return false;
                  view->Zoom().ZoomInAt(0.4f, 0.5f);
                  return ctx.PumpUntil([view] { return view->IsZoomShown(); }) || Failed("no zoom window");
              },
              Confirm, TidyLogicView, true});

    tour.Add({"print-preview-logic",
              [](TourContext& ctx) { return OpenLogicView(ctx) && ShowPrintPreview(ctx); },
              Confirm, TidyLogicView, false});
}

} // namespace Tessaryn::UI
