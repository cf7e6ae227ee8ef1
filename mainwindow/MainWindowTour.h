#pragma once
// The main window's entries of the screenshot tour.
#include "platform/qt/ScreenshotTour.h"

namespace Tessaryn {

void AddMainWindowTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
