#pragma once
// Tour entries for the dialogs the menu commands open: decoding, math channels, reference
// waves, probes and the update dialog, each opened on the running program's store over the
// main window.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddDialogTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
