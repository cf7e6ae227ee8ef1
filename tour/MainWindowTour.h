#pragma once
// The main window's entries of the screenshot tour.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddMainWindowTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
