/*
 * Prepares the states of a screenshot tour: spectrum views fed with synthetic signals, and
 * measurement and FFT option dialogs opened with fixed settings. AddSpectrumTourEntries registers
 * an entry per name in StateNames; preparing an entry runs ShowState, which builds the window and
 * shows it modally. For the two views the demo data is in the store before the view is created.
 * The signals use fixed seeds, so repeated runs give the same curves.
 */
#include "views/SpectrumViewTour.h"

#include "analysis/DlgMeasure.h"
#include "analysis/FFTOptionsDialog.h"
#include "analysis/FftCore.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "views/SpectrumView.h"
#include "core/ResourceConfig.h"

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
    // A direct transform needs kLength squared steps, which is cheap at 256 points. It covers all
    // bins, so for a real signal the upper half mirrors the lower: a tone in bin 16 also appears
    // in bin 240.
    for (int k = 0; k < kLength; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < kLength; ++n)
            sum += double(w[std::size_t(n)]) * std::polar(1.0, -2.0 * std::numbers::pi * k * n / kLength);
        // A real sine splits its strength between a bin and its mirror, hence the factor 2. The
        // lower bound of 1e-6 keeps log10 away from zero and sets a floor of -120 dB, inside the
        // range down to -130 that StoreDemoSpectra gives.
        const double amplitude = 2.0 * std::abs(sum) / kLength;
        out[std::size_t(k)] = float(20.0 * std::log10(std::max(amplitude, 1e-6)));
    }
    return out;
}

// The sine has a whole number of cycles in the block, so its tone falls exactly on the bin of that
// number; the third harmonic of a 16-cycle tone lands in bin 48.
std::vector<float> Signal(double amplitude, int cycles, double harmonic, std::uint32_t seed)
{
    std::vector<float> v(kLength);
    std::uint32_t state = seed;
    for (int n = 0; n < kLength; ++n) {
        // Unsigned arithmetic wraps, which makes the sequence repeatable. The top 24 bits become a
        // fraction from 0 up to 1, so the noise stays within 0.0005 of zero.
        state = state * 1664525u + 1013904223u;
        const double noise = (double(state >> 8) / double(1u << 24) - 0.5) * 1e-3;
        const double t = 2.0 * std::numbers::pi * cycles * n / kLength;
        v[std::size_t(n)] = float(amplitude * std::sin(t) + harmonic * std::sin(3.0 * t) + noise);
    }
    return v;
}

ChannelSource Source(const std::vector<float>& values)
{
    ChannelSource s;
    // Copied to a new array because the calls below pass temporaries, whose own storage is gone
    // once the statement ends.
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
    // Added as samples and transformed afterwards, because levels in dB cannot be summed bin by
    // bin.
    std::vector<float> sum(kLength);
    for (int n = 0; n < kLength; ++n)
        sum[std::size_t(n)] = a[std::size_t(n)] + b[std::size_t(n)];
    SpectrumFrame frame;
    frame.channels[0] = Source(Spectrum(a));
    frame.channels[1] = Source(Spectrum(b));
    // Key 10 also appears in the math selection above and in the range keys below; change them
    // together.
    frame.mathSources[10] = Source(Spectrum(sum));
    for (int key : {0, 1, 10})
        frame.ranges[key] = SpectrumRange{10.0f, -130.0f};
    store.StoreMathFrames(frame);
}

std::unique_ptr<UI::CSpectrumView> MakeDemoView(ScopeStateStore& store, int displayMode, int width, int height)
{
    auto view = std::make_unique<UI::CSpectrumView>(1, displayMode, store, *COscControl::Instance());
    view->SetSurfaceFactory(UI::RasterSurfaceFactory());
    view->Create(nullptr, L"Spectrum", 0, 0, 40, 40, width, height);
    view->SendMessage(Kit::WM_SHOWWINDOW, 1, 0);
    view->SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(width, height));
    return view;
}

const std::vector<std::string>& StateNames()
{
    // A name added here also needs a branch in ShowState, which returns false for names it does
    // not know.
    static const std::vector<std::string> names = {"frequency-mode",  "scope-mode",      "add-measurement",
                                                   "add-spectrum-measurement", "edit-measurement",
                                                   "fft-options-dbm", "fft-options-dbref"};
    return names;
}

bool ShowState(const std::string& name)
{
    if (name == "frequency-mode" || name == "scope-mode") {
        // Declared before the view, so it is destroyed after the view built on it.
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
        dialog.Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        dialog.CenterWindow();
        dialog.ShowModal();
        dialog.DestroyWindow();
        return true;
    }
    return false;
}

}  // namespace SpectrumTour

void AddSpectrumTourEntries(QtKit::ScreenshotTour& tour)
{
    for (const std::string& name : SpectrumTour::StateNames()) {
        QtKit::TourEntry entry;
        entry.name = "spectrum-" + name;
        entry.prepare = [name](QtKit::TourContext&) { return SpectrumTour::ShowState(name); };
        entry.answer = [](Kit::CWindowWnd& dialog, int) { dialog.Close(Kit::IDCLOSE); };
        entry.grabMainWindow = false;
        tour.Add(std::move(entry));
    }
}

}  // namespace Tessaryn
