#pragma once
// The screenshot tour's entries of the export code's windows: the logic options dialog with two
// channels off. The tour program calls AddExportTourEntries with the other libraries'.
#include "tour/ScreenshotTour.h"

namespace Tessaryn::UI {

void AddExportTourEntries(QtKit::ScreenshotTour& tour);

} // namespace Tessaryn::UI
