#pragma once
// The screenshot tour's entries of the math-channel dialogs: the selection dialog over user
// formulas, and the formula editor collapsed, with its keypad and function panel (both pages),
// and with a formula that does not compile.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddMathTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
