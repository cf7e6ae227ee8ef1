#pragma once
// The spectrum view's and the measurement dialogs' entries of the screenshot tour, and the
// scene they show: a spectrum view on its own store holding computed spectra of channels A
// and B and of the sum A + B.
#include "tour/ScreenshotTour.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessaryn {

class ScopeStateStore;
namespace UI {
class CSpectrumView;
}

void AddSpectrumTourEntries(QtKit::ScreenshotTour& tour);

namespace SpectrumTour {

// Stores one frame of spectra in dBV (256-point transforms of known sines, Hanning window):
// A peaks at bin 16, B at bin 40, the sum A + B (id 10) at both.
void StoreDemoSpectra(ScopeStateStore& store);

// A spectrum view of the given display mode on the store, its window created and sized, on
// raster surfaces.
std::unique_ptr<UI::CSpectrumView> MakeDemoView(ScopeStateStore& store, int displayMode, int width, int height);

// Names: "frequency-mode", "scope-mode", "add-measurement", "add-spectrum-measurement",
// "edit-measurement", "fft-options-dbm", "fft-options-dbref".
bool ShowState(const std::string& name);
const std::vector<std::string>& StateNames();

}  // namespace SpectrumTour

}  // namespace Tessaryn
