/*
 * Drives the main window through its own buttons: each helper reads the window's state, clicks
 * only where that state differs from the one wanted, and where the effect takes time pumps events
 * through the tour context until it shows. ResetToStartState builds on the same pieces and gives
 * up with false at the first mode switch or view closing that fails, leaving the later steps
 * undone.
 */
#include "tour/TourProgram.h"

#include "core/ChannelRangeTable.h"
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "platform/qt/QtKitBackend.h"
#include "simulator/SimulatedInstrument.h"

#include <QWidget>

namespace Tessaryn::TourProgram {

using QtKit::TourContext;

// Throws std::bad_cast when the context's main window is not a CDuiView.
CDuiView& Main(TourContext& ctx) { return dynamic_cast<CDuiView&>(ctx.MainWindow()); }

bool WaitOnScreen(TourContext& ctx, const std::function<const Kit::CWindowWnd*()>& window,
                  std::chrono::milliseconds timeout)
{
    return ctx.PumpUntil(
        [&] {
            // Asked anew on every pass, so a window created during the wait is found too.
            const Kit::CWindowWnd* w = window();
            const QWidget* widget = w ? QtKit::QtKitBackend::WidgetOf(*w) : nullptr;
            return widget && widget->isVisible();
        },
        timeout);
}

bool RunFrames(TourContext& ctx, int n)
{
    CDuiView& main = Main(ctx);
    if (main.Stopped())
        main.ClickControl(L"btnStart");
    // The count is relative to the frames already seen: with 7 seen and n = 2, the wait ends at 9.
    const int seen = main.FramesSeen();
    return ctx.PumpUntil([&] { return main.FramesSeen() >= seen + n; });
}

bool StopRun(TourContext& ctx)
{
    CDuiView& main = Main(ctx);
    if (!main.Stopped())
        main.ClickControl(L"btnStop");
    return ctx.PumpUntil([&] { return main.Idle() && !main.RunControl().Busy(); });
}

void SetChannelOn(TourContext& ctx, int channel, bool on)
{
    CDuiView& main = Main(ctx);
    // Equal flags mean the channel is in the other state: off (true) and wanted on (true) clicks,
    // on (false) and wanted on (true) does not. Channel 1 gives "btnB".
    if (IsRangeOff(main.Channels()[std::size_t(channel)].rangeCode) == on)
        main.ClickControl(std::wstring(L"btn") + wchar_t(L'A' + channel));
}

void AnswerConnect(Kit::CWindowWnd& dialog, int)
{
    if (auto* d = dynamic_cast<CDlgDevice*>(&dialog))
        d->ClickControl(L"btnOK");
    else
        dialog.Close(Kit::IDCANCEL);
}

bool ResetToStartState(TourContext& ctx)
{
    CDuiView& main = Main(ctx);
    if (CDuiLib_MenuWnd* menu = main.OpenMenu(); menu && !menu->IsClosed())
        menu->Close(Kit::IDCANCEL);
    auto instrument = Simulator::RegisterSimulatedInstrument();
    if (!instrument->IsPlugged())
        instrument->Replug();
    // Kept from before the switch, because the return at the end still needs it once the mode
    // reads MODE_SCOPE.
    const bool otherMode = main.DisplayModeValue() != MODE_SCOPE;
    if (otherMode) {
        main.ClickControl(L"btnScopeMode");
        if (!ctx.PumpUntil([&] { return main.DisplayModeValue() == MODE_SCOPE; }))
            return false;
    }
    // Views beyond the first time-domain view close as their own menu closes them.
    ModeViewSet& views = main.CurrentViews();
    while (views.views.size() > 1) {
        const IHostedView& last = *views.views.back();
        // The message below carries only zeros, so the view to close is named in the store before
        // it is sent.
        GetScopeStateStore().SetSection<STORE_VIEW_RECORD>(
            ViewStateRecord{last.GetViewKind(), 1, 0, {}, last.GetViewId(), last.GetDisplayNumber(), 0.0f, 1.0f});
        const std::size_t before = views.views.size();
        main.SendMessage(WM_MAIN_VIEW_REQUEST, 0, 0);
        // Without a view fewer after the request, the loop would never end.
        if (views.views.size() >= before)
            return false;
    }
    if (main.AreaCollapsed())
        main.ClickControl(L"btnDeploy");
    // A layout that needed more room widened the window; it goes back to the screen's size.
    if (const Kit::RECT rc = main.GetWindowRect(); rc.Width() > kScreenWidth || rc.Height() > kScreenHeight)
        main.MoveWindow(Kit::RECT{rc.left, rc.top, rc.left + kScreenWidth, rc.top + kScreenHeight});
    if (main.TriggerOn())
        main.ClickControl(L"btnT");
    if (GetScopeStateStore().GetMouseTool() != TOOL_SELECT)
        main.ClickControl(L"btnSelect");
    // A switch of mode during a run restarts it: its frames are waited for as a start's are
    // (the automatic range of channel A settles over them).
    return (!otherMode && !main.Stopped()) || RunFrames(ctx, 2);
}

}  // namespace Tessaryn::TourProgram
