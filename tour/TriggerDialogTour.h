#pragma once
// The screenshot tour's entries of the trigger dialog (each kind page and a logic-kind record)
// and of the low-pass filter dialog.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddTriggerDialogTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
