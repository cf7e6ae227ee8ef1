#include "tour/TriggerDialogTour.h"

#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "device/DlgFilter.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/TriggerDialogModel.h"
#include "tour/TourProgram.h"

#include <memory>
#include <string>

namespace Tessaryn {
namespace {

using QtKit::TourContext;

using TourProgram::Main;
using TourProgram::StopRun;

// A trigger record of the kind with values on every row its page shows.
TriggerRecord TourTrigger(int kind)
{
    TriggerRecord r = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    r.sweepMode = SWEEP_AUTO;
    r.source = 0;
    r.kind = kind;
    r.direction = DirectionOffset(kind) < 0 ? r.direction : DirectionOffset(kind) + 1;
    r.level = 0.25f;
    r.windowLevel1 = 0.5f;
    r.windowLevel2 = -0.25f;
    r.hysteresis = 0.02f;
    r.timeCondition = 2;
    // Between 20 µs and 1.5 ms: the first time below the second, as the condition wants.
    r.time1 = 20.0f;
    r.time1Unit = TIME_UNIT_US;
    r.time2 = 1.5f;
    r.time2Unit = TIME_UNIT_MS;
    return r;
}

// The record reaches the window as after a restored layout.
void ShowTriggerRecord(const TriggerRecord& record)
{
    GetScopeStateStore().SetSection<STORE_TRIGGER>(record);
    const OscMessage restored = MakeMessage(MSG_CAT_VIEW, 9);
    COscControl::Instance()->OnMessage(&restored);
}

}  // namespace

void AddTriggerDialogTourEntries(QtKit::ScreenshotTour& tour)
{
    // Each entry shows its own record and gives the one it found back afterwards, so the
    // entries after it run with the trigger of the start state.
    auto saved = std::make_shared<TriggerRecord>();
    // The kinds with a page: a logic record opens the dialog on no page at all.
    for (int kind = TRIG_EDGE; kind <= TRIG_SHORT_PULSE; ++kind)
        tour.Add({"trigger-dialog-" + std::to_string(kind),
                  [kind, saved](TourContext& ctx) {
                      StopRun(ctx);
                      *saved = GetScopeStateStore().GetSection<STORE_TRIGGER>();
                      ShowTriggerRecord(TourTrigger(kind));
                      Kit::TNotifyUI none;
                      Main(ctx).OnBtnTriggerSettingClicked(none);
                      return true;
                  },
                  {}, [saved](TourContext&) { ShowTriggerRecord(*saved); }, false});
    // The filter dialog as it opens first; the answer switches channels A and C on with their
    // own cut-offs, which the second picture shows and its answer switches off again.
    const auto toggleAC = [](Kit::CWindowWnd& dialog, int) {
        auto* filter = dynamic_cast<CDlgFilter*>(&dialog);
        if (!filter) {
            dialog.Close(Kit::IDCANCEL);
            return;
        }
        for (const wchar_t* name : {L"CheckChannelA", L"BtnChannelAUp", L"CheckChannelC", L"BtnChannelCDown"})
            filter->ClickControl(name);
        filter->ClickControl(L"btnOK");
    };
    for (const char* name : {"filter-dialog", "filter-dialog-two-on"})
        tour.Add({name,
                  [](TourContext& ctx) {
                      StopRun(ctx);
                      Kit::TNotifyUI none;
                      Main(ctx).OnMenuFilterClicked(none);
                      return true;
                  },
                  toggleAC, {}, false});
}

}  // namespace Tessaryn
