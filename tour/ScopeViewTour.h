#pragma once
// The time-domain view's entries of the screenshot tour: the view of the running program with
// plain traces, math and reference traces, an X-Y display, the zoom window, the window-zoom
// rectangle and over-range flags. Each entry works on the first shown time-domain view.
#include "tour/ScreenshotTour.h"

namespace Tessaryn::UI {

class CScopeView;

void AddScopeViewTourEntries(QtKit::ScreenshotTour& tour);

} // namespace Tessaryn::UI
