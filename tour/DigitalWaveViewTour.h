#pragma once
// The logic view's entries of the screenshot tour: the digital mode of the running program,
// its rulers with the readout, the zoom window, and the print previews of a time-domain and
// a logic view.
#include "tour/ScreenshotTour.h"

namespace Tessaryn::UI {

void AddLogicViewTourEntries(QtKit::ScreenshotTour& tour);

} // namespace Tessaryn::UI
