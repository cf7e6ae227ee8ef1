/*
 * Registers the tour entries that bring the shown time-domain view into a given state, using the
 * buttons, combos and mouse calls of a user together with direct writes to the scope store. Most
 * prepare steps change something, let the run go on and wait until the view has presented new
 * pictures; the finish steps undo the change for the entries that follow. The store, the run state
 * in COscControl, the mouse tool and the saved simulator signals are shared. Settings that shape
 * the axes must be in place before Restart, since that makes the new axes.
 */
#include "tour/ScopeViewTour.h"

#include "core/ChannelRangeTable.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "mainwindow/DuiView.h"
#include "simulator/SimulatedInstrument.h"
#include "tour/TourProgram.h"
#include "views/ScopeView.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace Tessaryn::UI {

namespace {

using QtKit::TourContext;

// The first live view that has a window and is visible, or null when there is none, which callers
// test before use. The handle is checked first, so a view whose window does not exist yet is
// skipped.
CScopeView* ShownView()
{
    for (CScopeView* view : CMyView::LiveViews<CScopeView>()) {
        if (view->GetHWND() && view->IsWindowVisible()) {
            return view;
        }
    }
    return nullptr;
}

Kit::WindowImplBase* Main(TourContext& ctx)
{
    return dynamic_cast<Kit::WindowImplBase*>(&ctx.MainWindow());
}

bool Running()
{
    return !COscControl::Instance()->IsStopped();
}

// Runs until the shown view has presented n more pictures.
bool Frames(TourContext& ctx, int n)
{
    // A stopped run is started here, so an entry that must stay stopped cannot wait with this. The
    // picture counter is read after the click: from a generation of 40, n = 3 waits for 43 or
    // later.
    if (!Running() && Main(ctx)) {
        Main(ctx)->ClickControl(L"btnStart");
    }
    CScopeView* view = ShownView();
    if (!view) {
        return false;
    }
    const auto seen = view->GetFrontBuffer().Generation();
    return ctx.PumpUntil([&] { return view->GetFrontBuffer().Generation() >= seen + std::uint64_t(n); });
}

// Succeeds at once when the run is already stopped. After a click it waits for the control's own
// state, so that settings changed next do not meet a run still in progress.
bool Stop(TourContext& ctx)
{
    if (Running() && Main(ctx)) {
        Main(ctx)->ClickControl(L"btnStop");
        return ctx.PumpUntil([] { return !Running(); });
    }
    return true;
}

// Stops and starts again, so that changed settings make new axes.
bool Restart(TourContext& ctx) { return Stop(ctx) && Frames(ctx, 3); }

// Presses OK in a dialog of any depth. One without a working OK button is closed as cancelled, so
// that its modal loop ends and the tour can go on.
void Confirm(Kit::CWindowWnd& dialog, int)
{
    if (auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog); window && window->ClickControl(L"btnOK")) {
        return;
    }
    dialog.Close(Kit::IDCANCEL);
}

// Key of the tour's own reference trace. Storing, selecting, the axis message and the erase in
// finish must use the same value, or the trace stays behind.
constexpr int kTourReference = 10999;

CDuiView* MainWindow(TourContext& ctx) { return dynamic_cast<CDuiView*>(&ctx.MainWindow()); }

// Picks a channel's range in its range combo, as the user does (position 1: automatic).
void SelectRangePosition(TourContext& ctx, int channel, int position)
{
    // The combo's name comes from the channel index: 0 gives comboChannelA, 1 gives comboChannelB.
    // A missing combo or a position past its end leaves the range as it was, without telling the
    // caller.
    CDuiView* main = MainWindow(ctx);
    auto* combo = main ? main->FindControlAs<Kit::CComboUI>(std::wstring(L"comboChannel") + wchar_t(L'A' + channel))
                       : nullptr;
    if (combo && position < combo->GetCount())
        combo->SelectItem(position);
}

// The simulated instrument's signals before an entry changed them.
std::optional<Simulator::InstrumentConfig>& SavedSignals()
{
    // Static because prepare fills it and finish, a separate callback, reads it. Empty means that
    // there is nothing to put back.
    static std::optional<Simulator::InstrumentConfig> saved;
    return saved;
}

void RestoreSignals()
{
    if (SavedSignals()) {
        Simulator::RegisterSimulatedInstrument()->SetConfig(*SavedSignals());
        // Emptied after use, so a further call does not overwrite signals set since.
        SavedSignals().reset();
    }
}

// A press, a drag and a release of the left button with the select tool.
void Drag(CScopeView& view, Kit::POINT from, Kit::POINT to)
{
    // The handlers are called directly and not through the message queue, so the whole drag is
    // done when this returns. The release passes no button flag, since the button is up by then.
    view.OnLButtonDown(Kit::MK_LBUTTON, from);
    view.OnMouseMove(Kit::MK_LBUTTON, to);
    view.OnLButtonUp(0, to);
}

// The add-measurement dialog's answer: the frequency of the offered channel.
void AnswerFrequency(Kit::CWindowWnd& dialog, int)
{
    auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog);
    if (!window) {
        dialog.Close(Kit::IDCANCEL);
        return;
    }
    // Position 9 needs a list of at least ten types; with a shorter one the type the dialog
    // offered is kept.
    if (auto* type = window->FindControlAs<Kit::CComboUI>(L"comboSelectType"); type && type->GetCount() > 9) {
        type->SelectItem(9);  // frequency, in the list's display order
    }
    if (!window->ClickControl(L"btnOK")) {
        dialog.Close(Kit::IDCANCEL);
    }
}

} // namespace

void AddScopeViewTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add({"scope-view-plain", [](TourContext& ctx) { return Frames(ctx, 3); }, Confirm, {}, true});

    tour.Add({"scope-view-math-reference",
              [](TourContext& ctx) {
                  CScopeView* view = ShownView();
                  if (!view) return false;
                  ScopeStateStore& store = GetScopeStateStore();
                  store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{10}, MathChannelSelection{15}});
                  // A + B needs channel B: switched on as its button does, while stopped.
                  if (!Stop(ctx)) return false;
                  TourProgram::SetChannelOn(ctx, 1, true);
                  // A stored trace: one cycle of a ramp, as the reference-wave dialog leaves it.
                  store.WriteChannelFrames([&](ChannelFrameQueues&) {
                      ReferenceWave wave;
                      wave.name = L"Ref";
                      wave.number = 2;
                      wave.colour = 0xFF8040C0;
                      wave.timeBaseIndex = store.GetSection<STORE_CHANNELS>()[0].timeBaseIndex;
                      wave.rangeCode = 14;
                      store.ReferenceWaves()[kTourReference] = wave;
                      WaveBlock samples = WaveBlock::Allocate(2000);
                      samples.filled = 2000;
                      // The ramp starts over after 1000 samples: sample 0 is -2.0, 500 is 0.0, 999
                      // is 1.996 and 1000 is -2.0 again, so the block holds two rises.
                      for (int i = 0; i < 2000; ++i) samples.samples[i] = -2.0f + 4.0f * float(i % 1000) / 1000.0f;
                      // Set in the same callback as the list entry, because the list, the samples
                      // and the selected id belong together; finish clears them together too.
                      store.SelectedReferenceBlock() = samples;
                      store.SetSelectedReferenceId(kTourReference);
                  });
                  if (!Restart(ctx)) return false;
                  // Posted messages are handled when the event loop runs, which happens during the
                  // wait in Frames, so the pictures counted there can include the new axes.
                  view->PostMessage(WM_VIEW_AXIS_CHANGED, Kit::WPARAM(-1), view->GetViewId());
                  view->PostMessage(WM_VIEW_AXIS_CHANGED, Kit::WPARAM(kTourReference), view->GetViewId());
                  return Frames(ctx, 3);
              },
              Confirm,
              [](TourContext& ctx) {
                  ScopeStateStore& store = GetScopeStateStore();
                  store.SetSection<STORE_MATH_CHANNELS>({});
                  store.WriteChannelFrames([&](ChannelFrameQueues&) {
                      store.SetSelectedReferenceId(ScopeStateStore::kNoReference);
                      store.SelectedReferenceBlock() = WaveBlock{};
                      store.ReferenceWaves().erase(kTourReference);
                  });
                  if (CScopeView* view = ShownView()) view->PostMessage(WM_VIEW_AXIS_CHANGED, Kit::WPARAM(-1), 0);
                  Stop(ctx);
                  TourProgram::SetChannelOn(ctx, 1, false);
                  Restart(ctx);
              },
              true});

    tour.Add({"scope-view-context-menu",
              [](TourContext& ctx) {
                  CScopeView* view = ShownView();
                  if (!view || !Frames(ctx, 2)) return false;
                  const RectF plot = view->PlotRect();
                  view->ShowContextMenu(0, {int(plot.x + plot.w * 0.4f), int(plot.y + plot.h * 0.3f)});
                  // The main window is not grabbed for this entry, so it counts as failed unless a
                  // picture was taken while the menu was up.
                  return ctx.Pictures() > 0;
              },
              Confirm, {}, false});

    tour.Add({"scope-view-xy",
              [](TourContext& ctx) {
                  // Channel B on, carrying a sine of twice channel A's frequency: channel A feeds
                  // X, and B against A draws a figure of eight.
                  auto instrument = Simulator::RegisterSimulatedInstrument();
                  SavedSignals() = instrument->Config();
                  Simulator::ChannelSetup b = SavedSignals()->channels[1];
                  // Starts from defaults so that nothing of B's former signal remains, while B's
                  // other settings are kept. With A at 1000 Hz, B gets 2000 Hz.
                  b.signal = Simulator::SignalSpec{};
                  b.signal.amplitude = 1.5;
                  b.signal.frequency = 2 * SavedSignals()->channels[0].signal.frequency;
                  instrument->SetChannel(1, b);
                  if (!Stop(ctx)) return false;
                  TourProgram::SetChannelOn(ctx, 1, true);
                  if (!Restart(ctx)) return false;
                  CScopeView* view = ShownView();
                  if (!view) return false;
                  view->FillXSourceMenu();
                  view->OnCommand(CScopeView::kXSourceBase + 1); // the first channel feeds X
                  return Frames(ctx, 3);
              },
              Confirm,
              [](TourContext& ctx) {
                  if (CScopeView* view = ShownView()) {
                      view->FillXSourceMenu();
                      view->OnCommand(CScopeView::kXSourceBase); // back to time
                  }
                  Stop(ctx);
                  TourProgram::SetChannelOn(ctx, 1, false);
                  // Put back while the run is stopped, so the restart below captures the restored
                  // signals.
                  RestoreSignals();
                  Restart(ctx);
              },
              true});

    tour.Add({"scope-view-zoom-window",
              [](TourContext& ctx) {
                  CScopeView* view = ShownView();
                  if (!view) return false;
                  view->Zoom().ZoomInAt(0.4f, 0.5f);
                  // The zoom window has to be up before the two pictures are counted, or they
                  // might not show it.
                  return ctx.PumpUntil([view] { return view->IsZoomShown(); }) && Frames(ctx, 2);
              },
              Confirm,
              [](TourContext& ctx) {
                  if (CScopeView* view = ShownView()) {
                      view->ZoomFull();
                      ctx.PumpUntil([view] { return !view->IsZoomShown(); });
                  }
              },
              true});

    tour.Add({"scope-view-window-zoom-rectangle",
              [](TourContext& ctx) {
                  CScopeView* view = ShownView();
                  if (!view || !Main(ctx)) return false;
                  if (Running()) Main(ctx)->ClickControl(L"btnStop");
                  ctx.PumpUntil([] { return !Running(); });
                  GetScopeStateStore().SetMouseTool(TOOL_WINDOW_ZOOM);
                  const RectF plot = view->PlotRect();
                  // The tool is set before the press because it decides what the drag does. No
                  // release follows, so the rectangle is still open when the main window is
                  // grabbed. Frames is not used to wait, as it would start the run again.
                  view->OnLButtonDown(Kit::MK_LBUTTON, {int(plot.x + plot.w * 0.2f), int(plot.y + plot.h * 0.2f)});
                  view->OnMouseMove(Kit::MK_LBUTTON, {int(plot.x + plot.w * 0.6f), int(plot.y + plot.h * 0.7f)});
                  return true;
              },
              Confirm,
              [](TourContext&) {
                  if (CScopeView* view = ShownView()) {
                      const RectF plot = view->PlotRect();
                      const Kit::POINT press{int(plot.x + plot.w * 0.2f), int(plot.y + plot.h * 0.2f)};
                      view->OnLButtonUp(0, press); // back where it started: no zoom
                  }
                  // Set back after the release, which still belongs to the zoom tool. The run
                  // stays stopped until a later call of Frames starts it.
                  GetScopeStateStore().SetMouseTool(TOOL_SELECT);
              },
              true});

    // Two time rulers and two value rulers placed by dragging them off their edges, the readout
    // with its headings, and a measurement with its results in the table.
    tour.Add({"scope-view-rulers-and-measurement",
              [](TourContext& ctx) {
                  CScopeView* view = ShownView();
                  if (!view || view->YAxes().empty() || !Frames(ctx, 2)) return false;
                  const std::int32_t id = view->GetViewId();
                  const OscMessage add = MakeMessage(MSG_CAT_UI, MSG_MEASURE_ADD, &id);
                  COscControl::Instance()->OnMessage(&add);
                  // AnswerFrequency answers the dialog of this request. A timeout here is not a
                  // failure yet; the wait on the panel below decides.
                  ctx.PumpUntil([view] { return view->MeasurementCount() >= 1; });
                  const RectF plot = view->PlotRect();
                  const RectF strip = view->YAxes().front()->labelStrip;
                  // Rounding reaches the edge pixel where truncation could fall one short: 60.4 +
                  // 800.3 is 860.7, which gives 861 and not 860.
                  const int right = int(std::lround(plot.x + plot.w)), middle = int(plot.y + plot.h / 2);
                  const int column = int(strip.x + strip.w / 2), top = int(std::lround(plot.y));
                  Drag(*view, {right, middle}, {int(plot.x + plot.w * 0.3f), middle});
                  Drag(*view, {right, middle}, {int(plot.x + plot.w * 0.7f), middle});
                  Drag(*view, {column, top}, {column, int(plot.y + plot.h * 0.25f)});
                  Drag(*view, {column, top}, {column, int(plot.y + plot.h * 0.6f)});
                  IMeasureResultPanel* panel = view->MeasurePanel();
                  // Row 1 is the first measurement, and its column 3 reads --- until a result has
                  // come. Without a panel the condition cannot hold, so the entry fails when the
                  // time runs out.
                  return ctx.PumpUntil([&] {
                             return view->IsReadoutShown() && panel && panel->GetCount() > 1 &&
                                    panel->GetCellText(1, 3) != L"---";
                         }) &&
                         Frames(ctx, 2);
              },
              AnswerFrequency,
              [](TourContext& ctx) {
                  if (CScopeView* view = ShownView()) {
                      view->SendMessage(WM_VIEW_HIDE_SCALE, 0, 0);
                      // The removal message names just the view, so the row to remove is selected
                      // first.
                      if (IMeasureResultPanel* panel = view->MeasurePanel()) panel->SelectItem(1);
                      const std::int32_t id = view->GetViewId();
                      const OscMessage remove = MakeMessage(MSG_CAT_UI, MSG_MEASURE_REMOVE, &id);
                      COscControl::Instance()->OnMessage(&remove);
                      ctx.PumpUntil([view] { return view->MeasurementCount() == 0; }, std::chrono::seconds(2));
                  }
              },
              true});

    tour.Add({"scope-view-over-range",
              [](TourContext& ctx) {
                  // Channel A on its smallest range in the range combo: its signal leaves it.
                  const std::vector<int>& codes = ProbeRangeCodes(0);
                  const auto smallest = std::find(codes.begin(), codes.end(), 2);
                  // The index in the code list serves as the combo position. If code 2 is not in
                  // the list, position 2 is taken instead.
                  SelectRangePosition(ctx, 0, smallest != codes.end() ? int(smallest - codes.begin()) : 2);
                  CScopeView* view = ShownView();
                  return Restart(ctx) && view && ctx.PumpUntil([view] { return view->OverRangeFlags()[0]; }) &&
                         Frames(ctx, 2);
              },
              Confirm,
              [](TourContext& ctx) {
                  SelectRangePosition(ctx, 0, 1);
                  Restart(ctx);
              },
              true});
}

} // namespace Tessaryn::UI
