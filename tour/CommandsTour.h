#pragma once
// The screenshot tour's entries of the main window's drop-down menus.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddCommandsTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
