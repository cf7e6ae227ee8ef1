#pragma once
// Screenshot tour entries of the file progress dialog.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddFileOpTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
