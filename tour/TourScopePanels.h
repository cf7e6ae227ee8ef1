#pragma once
// Tour entries for the panels of the running program's time-domain view: the decode result
// window listing the simulated instrument's UART traffic, the measurement list with a
// measurement added through its dialog, and both panels minimised.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddScopePanelTourEntries(QtKit::ScreenshotTour& tour);
// Closes the entries' own view when a tour ended before the entry that closes it (a run of
// some entries only), so no view outlives the hub at the program's exit.
void EndScopePanelTour(QtKit::TourContext& ctx);

}  // namespace Tessaryn
