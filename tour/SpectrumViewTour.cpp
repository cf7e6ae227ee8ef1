/*
 * Adds the tour entries for spectra in two ways. Some build their own state: synthetic signals are
 * windowed, transformed into levels, put into a local store and shown by a view in a modal loop,
 * or a dialog is opened by itself. The others drive the running program: they stop the run, change
 * the shared store or the controls, and wait until the shown spectrum view has presented new
 * pictures. Changes to the store take effect after a message to the main window, so the order is
 * stop, write, notify, run. Their finish steps undo the changes, since later entries use the same
 * store and window.
 */
#include "tour/SpectrumViewTour.h"

#include "analysis/DlgMeasure.h"
#include "analysis/FFTOptionsDialog.h"
#include "analysis/FftCore.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "views/SpectrumView.h"
#include "core/ResourceConfig.h"
#include "core/OscMessage.h"
#include "platform/kit/Controls.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"
#include "tour/TourProgram.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace Tessaryn {

namespace SpectrumTour {

namespace {

constexpr int kLength = 256;

// Levels in dBV of a windowed real signal (one value per bin, all kLength).
std::vector<float> Spectrum(const std::vector<float>& x)
{
    std::vector<float> w(x);
    ApplyWindow(kLength, w.data(), FFT_WINDOW_HANNING);
    std::vector<float> out(kLength);
    for (int k = 0; k < kLength; ++k) {
        // A direct sum over the samples for each bin, 256 x 256 terms, which is cheap enough at
        // this length. The input is real, so bins k and 256 - k get the same level.
        std::complex<double> sum;
        for (int n = 0; n < kLength; ++n)
            sum += double(w[std::size_t(n)]) * std::polar(1.0, -2.0 * std::numbers::pi * k * n / kLength);
        // A sine of amplitude 1 on a whole bin sums to 128, and 2 / 256 brings that back to 1, or
        // 0 dB, before the window's effect. The floor of 1e-6 keeps the logarithm off zero and
        // gives -120 dB.
        const double amplitude = 2.0 * std::abs(sum) / kLength;
        out[std::size_t(k)] = float(20.0 * std::log10(std::max(amplitude, 1e-6)));
    }
    return out;
}

// A sine with its third harmonic and a little noise. Whole cycles over the length put the energy
// on exact bins: 16 cycles land on bin 16, the harmonic on bin 48. Equal seeds give equal noise,
// so the pictures can be compared between runs.
std::vector<float> Signal(double amplitude, int cycles, double harmonic, std::uint32_t seed)
{
    std::vector<float> v(kLength);
    std::uint32_t state = seed;
    for (int n = 0; n < kLength; ++n) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits become a fraction below 1, then a value within 0.0005 of zero. Seed 1
        // gives a first state of 1015568748 and noise of about -0.00026. The unsigned state wraps,
        // which the generator relies on.
        const double noise = (double(state >> 8) / double(1u << 24) - 0.5) * 1e-3;
        const double t = 2.0 * std::numbers::pi * cycles * n / kLength;
        v[std::size_t(n)] = float(amplitude * std::sin(t) + harmonic * std::sin(3.0 * t) + noise);
    }
    return v;
}

ChannelSource Source(const std::vector<float>& values)
{
    ChannelSource s;
    // The values get an array of their own because callers pass a temporary vector that is gone
    // after the call.
    s.samples = new float[values.size()];
    std::copy(values.begin(), values.end(), s.samples);
    s.count = s.capacity = int(values.size());
    s.filled = 1;
    return s;
}

}  // namespace

void StoreDemoSpectra(ScopeStateStore& store)
{
    ChannelSettings ch = store.GetSection<STORE_CHANNELS>();
    for (auto& c : ch)
        c.rangeCode = 0;
    ch[0].rangeCode = 14;
    ch[1].rangeCode = 13;
    store.SetSection<STORE_CHANNELS>(ch);
    store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{10, 1, 1}});
    FftSettings fft;
    fft.yUnit = SPECTRUM_UNIT_DBV;
    store.SetSection<STORE_FFT_SETTINGS>(fft);
    const auto a = Signal(1.0, 16, 0.05, 1), b = Signal(0.4, 40, 0.0, 2);
    std::vector<float> sum(kLength);
    // Added as samples and transformed afterwards, since levels in decibels cannot be added bin by
    // bin.
    for (int n = 0; n < kLength; ++n)
        sum[std::size_t(n)] = a[std::size_t(n)] + b[std::size_t(n)];
    SpectrumFrame frame;
    frame.channels[0] = Source(Spectrum(a));
    frame.channels[1] = Source(Spectrum(b));
    frame.mathSources[10] = Source(Spectrum(sum));
    // The sources share one scale, and its lower end of -130 lies below the -120 floor of
    // Spectrum, so no level is cut off at the bottom.
    for (int key : {0, 1, 10})
        frame.ranges[key] = SpectrumRange{10.0f, -130.0f};
    store.StoreMathFrames(frame);
}

// Builds a view without a parent window. The caller owns it and destroys its window after the
// modal loop; the store is passed by reference and has to outlive the view.
std::unique_ptr<UI::CSpectrumView> MakeDemoView(ScopeStateStore& store, int displayMode, int width, int height)
{
    auto view = std::make_unique<UI::CSpectrumView>(1, displayMode, store, *COscControl::Instance());
    view->SetSurfaceFactory(UI::RasterSurfaceFactory());
    view->Create(nullptr, L"Spectrum", 0, 0, 40, 40, width, height);
    view->SendMessage(Kit::WM_SHOWWINDOW, 1, 0);
    view->SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(width, height));
    return view;
}

// The names select the branches of ShowState and also name the tour entries, so a new state needs
// a name here and a branch there.
const std::vector<std::string>& StateNames()
{
    static const std::vector<std::string> names = {"frequency-mode",  "scope-mode",      "add-measurement",
                                                   "add-spectrum-measurement", "edit-measurement",
                                                   "fft-options-dbm", "fft-options-dbref"};
    return names;
}

// Returns after the state's window was closed, so the tour's answer has to close it. A name
// without a branch gives false, which the tour reports as a failed entry.
bool ShowState(const std::string& name)
{
    if (name == "frequency-mode" || name == "scope-mode") {
        // Declared before the view, so it is destroyed after it. Being local, it keeps the demo
        // data out of the running program's store.
        ScopeStateStore store;
        store.SetSection<STORE_DISPLAY_MODE>(name == "scope-mode" ? MODE_SCOPE : MODE_FREQUENCY);
        StoreDemoSpectra(store);
        auto view = MakeDemoView(store, name == "scope-mode" ? MODE_SCOPE : MODE_FREQUENCY, 900, 520);
        view->ShowModal();
        view->DestroyWindow();
        return true;
    }
    if (name == "add-measurement" || name == "add-spectrum-measurement" || name == "edit-measurement") {
        auto dialog = name == "edit-measurement" ? std::make_unique<CDlgMeasure>(L"B", L"", L"")
                                                 : std::make_unique<CDlgMeasure>();
        dialog->mode = name == "add-spectrum-measurement" ? MODE_FREQUENCY : MODE_SCOPE;
        dialog->SetChannelList({0, 1, 3});
        if (name == "edit-measurement") {
            dialog->PreselectType(MEASURE_FREQUENCY);
            dialog->SetTitle(GetResourceConfig().GetPromptText(1331));
        }
        dialog->ShowModal(nullptr);
        return true;
    }
    if (name == "fft-options-dbm" || name == "fft-options-dbref") {
        CFFTOptionsDialog dialog;
        dialog.settings.points = 4096;
        dialog.settings.yUnit = name == "fft-options-dbm" ? SPECTRUM_UNIT_DBM : SPECTRUM_UNIT_DB_REF;
        dialog.settings.impedance = 50.0f;
        dialog.settings.window = FFT_WINDOW_HANNING;
        dialog.Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        dialog.CenterWindow();
        dialog.ShowModal();
        dialog.DestroyWindow();
        return true;
    }
    return false;
}

}  // namespace SpectrumTour

namespace {

using QtKit::TourContext;

Kit::WindowImplBase* Main(TourContext& ctx) { return dynamic_cast<Kit::WindowImplBase*>(&ctx.MainWindow()); }

bool Running() { return !COscControl::Instance()->IsStopped(); }

// The spectrum view shown in the program's main window.
UI::CSpectrumView* ShownSpectrumView()
{
    for (UI::CSpectrumView* view : UI::CMyView::LiveViews<UI::CSpectrumView>())
        if (view->GetHWND() && view->IsWindowVisible() && view->IsShown())
            return view;
    return nullptr;
}

// Runs (started when stopped) until the shown spectrum view has presented n more pictures.
bool SpectrumFrames(TourContext& ctx, int n)
{
    // After a mode switch the view may not be there yet, so it is awaited first. It is looked up
    // again after the start click, and its counter is read then: from 40, n = 3 needs 43.
    if (!ctx.PumpUntil([] { return ShownSpectrumView() != nullptr; }))
        return false;
    if (!Running() && Main(ctx))
        Main(ctx)->ClickControl(L"btnStart");
    UI::CSpectrumView* view = ShownSpectrumView();
    const auto seen = view->GetFrontBuffer().Generation();
    return ctx.PumpUntil([&] { return view->GetFrontBuffer().Generation() >= seen + std::uint64_t(n); });
}

// Returns at once when already stopped. It gives no result, so callers go on even after a timeout.
void Stop(TourContext& ctx)
{
    if (Running() && Main(ctx))
        Main(ctx)->ClickControl(L"btnStop");
    ctx.PumpUntil([] { return !Running(); });
}

// Channel B's range before the entry turned it on.
int& SavedRangeB()
{
    static int range = 0;
    return range;
}

// The channel and math-channel sections were changed in the store: the main window takes
// them as it does after a restore from the history.
void SettingsRestored()
{
    // The message carries no data, so the changed sections must be in the store before it is sent.
    const OscMessage message = MakeMessage(MSG_CAT_VIEW, 9);
    COscControl::Instance()->OnMessage(&message);
}

// A request as the main window's measure menu sends it.
void RequestMeasure(int type, int viewId)
{
    const std::int32_t id = viewId;
    const OscMessage message = MakeMessage(MSG_CAT_UI, type, &id);
    COscControl::Instance()->OnMessage(&message);
}

// A press and release of the left button with a tool, with an optional drag between.
void Click(UI::CSpectrumView& view, int tool, Kit::POINT from, Kit::POINT to)
{
    GetScopeStateStore().SetMouseTool(tool);
    // Sent messages are handled before the call returns, so the tool set above holds for the whole
    // gesture and can be set back right after it. Equal points send no move, which makes a plain
    // click.
    view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(from.x, from.y));
    if (from.x != to.x || from.y != to.y)
        view.SendMessage(Kit::WM_MOUSEMOVE, Kit::MK_LBUTTON, Kit::MAKELPARAM(to.x, to.y));
    view.SendMessage(Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(to.x, to.y));
    GetScopeStateStore().SetMouseTool(TOOL_SELECT);
}

// The add-measurement dialog's answer: the first measurement as offered, the second one the
// next spectrum measurement on channel B.
void AnswerMeasure(Kit::CWindowWnd& dialog, int)
{
    static int answered = 0;
    auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog);
    if (!window) {
        dialog.Close(Kit::IDCANCEL);
        return;
    }
    // The counter outlives the entry: answers 0, 2, 4 keep the offer and 1, 3, 5 change it. With
    // two dialogs per run, a repeated entry starts in step again.
    if (answered++ % 2 == 1) {
        if (auto* channel = window->FindControlAs<Kit::CComboUI>(L"comboSelectChannel"); channel && channel->GetCount() > 1)
            channel->SelectItem(1);
        if (auto* type = window->FindControlAs<Kit::CComboUI>(L"comboSelectType"); type && type->GetCount() > 1)
            type->SelectItem(1);
    }
    if (!window->ClickControl(L"btnOK"))
        dialog.Close(Kit::IDCANCEL);
}

}  // namespace

void AddSpectrumTourEntries(QtKit::ScreenshotTour& tour)
{
    // The frequency mode of the running program on the simulator: channels A and B, the sum
    // A + B, a pair of frequency cursors with their readout, the zoom window and two
    // measurements with their results.
    tour.Add({"spectrum-frequency-mode-live",
              [](TourContext& ctx) {
                  if (!Main(ctx))
                      return false;
                  Stop(ctx);
                  ScopeStateStore& store = GetScopeStateStore();
                  ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
                  // Saved before it is overwritten. B then takes the range code of A, which turns
                  // it on with the same range.
                  SavedRangeB() = channels[1].rangeCode;
                  channels[1].rangeCode = channels[0].rangeCode;
                  store.SetSection<STORE_CHANNELS>(channels);
                  store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{10, 1, 1}});
                  SettingsRestored();
                  Main(ctx)->ClickControl(L"btnfrequencyMode");
                  if (!SpectrumFrames(ctx, 3))
                      return false;
                  UI::CSpectrumView* view = ShownSpectrumView();
                  RequestMeasure(MSG_MEASURE_ADD, view->GetViewId());
                  // The second request waits for the first measurement, because AnswerMeasure
                  // tells the dialogs apart by their order alone.
                  ctx.PumpUntil([&] { return view->MeasurementCount() >= 1; });
                  RequestMeasure(MSG_MEASURE_ADD, view->GetViewId());
                  ctx.PumpUntil([&] { return view->MeasurementCount() >= 2; });
                  const RectF plot = view->Layout().plot;
                  const int y = int(plot.y + plot.h / 2);
                  // Starts on the rounded right edge and pulls a cursor into the plot: with the
                  // plot at 50 and 1000 wide, the drag goes from 1050 to 400.
                  Click(*view, TOOL_SELECT, {int(std::lround(plot.x + plot.w)), y}, {int(plot.x + plot.w * 0.35f), y});
                  // The lowest fifth of the span over the plot's whole height.
                  Click(*view, TOOL_WINDOW_ZOOM, {int(plot.x + 1), int(plot.y + 1)},
                        {int(plot.x + plot.w * 0.2f), int(plot.y + plot.h - 1)});
                  ctx.PumpUntil([&] { return view->IsZoomShown() && view->IsReadoutShown(); });
                  auto* panel = view->MeasurePanel();
                  // Row 2 is the second measurement, whose column 3 reads --- until a result has
                  // come. A timeout here does not fail the entry; the last SpectrumFrames decides.
                  ctx.PumpUntil([&] { return panel && panel->GetCount() > 2 && panel->GetCellText(2, 3) != L"---"; });
                  return SpectrumFrames(ctx, 2);
              },
              AnswerMeasure,
              [](TourContext& ctx) {
                  if (UI::CSpectrumView* view = ShownSpectrumView()) {
                      view->SendMessage(WM_VIEW_HIDE_SCALE, 0, 0);
                      view->Overview().OnClose();
                      ctx.PumpUntil([&] { return !view->IsZoomShown(); }, std::chrono::seconds(2));
                      // Each pass removes row 1, as the next one moves up. With two measurements
                      // the waits are for fewer than 2, then fewer than 1. n counts down even
                      // after a timeout, so the loop ends.
                      for (int n = view->MeasurementCount(); n > 0; --n) {
                          if (auto* panel = view->MeasurePanel())
                              panel->SelectItem(1);
                          RequestMeasure(MSG_MEASURE_REMOVE, view->GetViewId());
                          ctx.PumpUntil([&] { return view->MeasurementCount() < n; }, std::chrono::seconds(2));
                      }
                  }
                  Stop(ctx);
                  ScopeStateStore& store = GetScopeStateStore();
                  store.SetSection<STORE_MATH_CHANNELS>({});
                  ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
                  channels[1].rangeCode = SavedRangeB();
                  store.SetSection<STORE_CHANNELS>(channels);
                  SettingsRestored();
              },
              true});

    // The frequency mode at a small span: the box's "10 kHz" is the axis's 0-10 kHz, with the
    // simulator's 1 kHz sine and 500 Hz square.
    tour.Add({"spectrum-small-span",
              [](TourContext& ctx) {
                  if (!Main(ctx))
                      return false;
                  Stop(ctx);
                  Main(ctx)->ClickControl(L"btnfrequencyMode");
                  auto* spans = Main(ctx)->FindControlAs<Kit::CComboUI>(L"comboFFTRange");
                  // Picked as the user does it, so that the new span is committed; a selection
                  // made by code is not.
                  if (!spans || !spans->UserSelectItem(10) || !SpectrumFrames(ctx, 1))
                      return false;
                  // Captures at 20 kSa/s take a while: wait for two spectra of the new span.
                  for (int n = 0; n < 2; ++n) {
                      // A pass ends on a frame other than the one seen at its start, with samples
                      // in channel A, so two passes need two new frames. 20 kSa/s is twice the 10
                      // kHz at the end of the span.
                      const auto seen = GetScopeStateStore().NewestMathFrame();
                      ctx.PumpUntil([&] {
                          const auto frame = GetScopeStateStore().NewestMathFrame();
                          return frame && frame != seen && frame->channels[0].count > 0;
                      });
                  }
                  return SpectrumFrames(ctx, 2);
              },
              {},
              [](TourContext& ctx) {
                  Stop(ctx);
                  if (auto* spans = Main(ctx) ? Main(ctx)->FindControlAs<Kit::CComboUI>(L"comboFFTRange") : nullptr)
                      spans->UserSelectItem(3);
              },
              true});

    // A spectrum view added to the scope mode beside the time-domain view.
    tour.Add({"spectrum-view-in-scope-mode",
              [](TourContext& ctx) {
                  // The request below has no arguments, so the kind of view to add is put into the
                  // store before it is sent.
                  GetScopeStateStore().SetSection<STORE_VIEW_RECORD>(
                      ViewStateRecord{UI::VIEW_KIND_SPECTRUM, 0, 0, {}, 0, 0, 0.0f, 1.0f});
                  ctx.MainWindow().SendMessage(WM_MAIN_VIEW_REQUEST, 0, 0);
                  // The new view presents its empty axes before the first capture reaches it:
                  // the captures are waited for, then a spectrum drawn from them.
                  return SpectrumFrames(ctx, 1) && TourProgram::RunFrames(ctx, 2) && SpectrumFrames(ctx, 1);
              },
              {},
              [](TourContext& ctx) {
                  if (UI::CSpectrumView* view = ShownSpectrumView())
                      view->OnCommand(UI::CMD_CLOSE_VIEW);
                  ctx.PumpUntil([] { return ShownSpectrumView() == nullptr; }, std::chrono::seconds(3));
              },
              true});

    for (const std::string& name : SpectrumTour::StateNames()) {
        QtKit::TourEntry entry;
        entry.name = "spectrum-" + name;
        // The name is captured by value, as the entry runs after the loop is over. ShowState
        // blocks in a modal loop, which the answer's IDCLOSE ends.
        entry.prepare = [name](QtKit::TourContext&) { return SpectrumTour::ShowState(name); };
        entry.answer = [](Kit::CWindowWnd& dialog, int) { dialog.Close(Kit::IDCLOSE); };
        entry.grabMainWindow = false;
        tour.Add(std::move(entry));
    }

    // OK in the FFT options with dBm over an impedance of 0: the message box refuses it.
    QtKit::TourEntry refused;
    refused.name = "message-fft-impedance";
    refused.grabMainWindow = false;
    refused.prepare = [](QtKit::TourContext& ctx) {
        CFFTOptionsDialog dialog;
        dialog.settings.points = 4096;
        dialog.settings.yUnit = SPECTRUM_UNIT_DBM;
        dialog.settings.impedance = 0.0f;
        dialog.Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        dialog.CenterWindow();
        dialog.ShowModal();
        dialog.DestroyWindow();
        // Needs two pictures, the dialog and the message box that OK brings up. A single one means
        // that no message box was shown for the impedance of 0.
        return ctx.Pictures() > 1;
    };
    refused.answer = [](Kit::CWindowWnd& dialog, int) {
        if (auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog))
            window->ClickControl(L"btnOK");
    };
    tour.Add(std::move(refused));
}

}  // namespace Tessaryn
