#include "tour/PanelsTour.h"

#include "mainwindow/DuiView.h"
#include "tour/TourProgram.h"

namespace Tessaryn {

namespace {

using QtKit::TourContext;

using TourProgram::AnswerConnect;
using TourProgram::RunFrames;
CDuiView& Window(TourContext& ctx) { return TourProgram::Main(ctx); }

bool Collapse(TourContext& ctx)
{
    CDuiView& main = Window(ctx);
    if (!main.AreaCollapsed())
        main.ClickControl(L"btnDeploy");
    // The clock has written its first texts.
    return ctx.PumpUntil([&] { return !main.FindControl(L"TextCatchTimeData")->GetText().empty(); });
}

}  // namespace

void AddPanelsTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add({"panels-collapsed-scope",
              [](TourContext& ctx) { return RunFrames(ctx, 2) && Collapse(ctx); }, AnswerConnect, {}, true});
    tour.Add({"panels-collapsed-frequency",
              [](TourContext& ctx) {
                  Window(ctx).ClickControl(L"btnfrequencyMode");
                  return RunFrames(ctx, 2) && Collapse(ctx);
              },
              AnswerConnect, {}, true});
    tour.Add({"panels-property-layout",
              [](TourContext& ctx) {
                  Window(ctx).ClickControl(L"btnShrink");
                  return RunFrames(ctx, 1);
              },
              AnswerConnect, [](TourContext& ctx) { Window(ctx).ClickControl(L"btnExpand"); }, true});
    tour.Add({"panels-channel-panel-restored",
              [](TourContext& ctx) {
                  Window(ctx).ClickControl(L"btnShrink");
                  RunFrames(ctx, 1);
                  Window(ctx).ClickControl(L"btnExpand");
                  return RunFrames(ctx, 1);
              },
              AnswerConnect, {}, true});
    tour.Add({"panels-user-probe",
              [](TourContext& ctx) {
                  CDuiView& main = Window(ctx);
                  // The probe list as a wave file brings it (nothing is written to the library).
                  ProbeList probes = main.UserProbes();
                  ProbeRecord shunt;
                  shunt.id = 90001;
                  shunt.kind = 3;
                  shunt.name = L"Pressure";
                  shunt.unit = L"Pa";
                  shunt.gradient = 250.0;
                  shunt.offset = 100.0;
                  probes.push_back(shunt);
                  TourProgram::StopRun(ctx);
                  main.ApplyLoadedSettings(probes);
                  if (auto* combo = main.FindControlAs<Kit::CComboUI>(L"comboVolageSpyA"))
                      combo->SelectItem(combo->GetCount() - 1);
                  // +-1V of the base kind: the label and the collapsed panel in pascal.
                  if (auto* combo = main.FindControlAs<Kit::CComboUI>(L"comboChannelA"))
                      combo->SelectItem(7);
                  return RunFrames(ctx, 2) && Collapse(ctx);
              },
              AnswerConnect,
              [](TourContext& ctx) {
                  // Back to the x1 probe and the automatic range as the user picks them, so the
                  // run takes them (a selection made by code is not committed).
                  CDuiView& main = Window(ctx);
                  if (auto* combo = main.FindControlAs<Kit::CComboUI>(L"comboVolageSpyA"))
                      combo->UserSelectItem(3);
                  if (auto* combo = main.FindControlAs<Kit::CComboUI>(L"comboChannelA"))
                      combo->UserSelectItem(1);
                  RunFrames(ctx, 2);
              },
              true});
}

}  // namespace Tessaryn
