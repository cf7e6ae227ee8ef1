#pragma once
// The update dialog in the screenshot tour: checking for offers, with offers, downloading,
// writing the USB controller's firmware, a failed firmware step and manual mode. Each state is
// reached as a user reaches it, against a stand-in update service on 127.0.0.1 and a simulated
// instrument of the entry's own, in a program folder of its own: the running program's
// instrument, cfg.ini and update folder stay untouched.
#include "tour/ScreenshotTour.h"

namespace Tessaryn::Update {

void AddUpdateDialogTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn::Update
