#pragma once
// The panels' entries of the screenshot tour: the collapsed channel area with its readouts and
// clock (scope and frequency modes), the property layout, a channel on a user probe.
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddPanelsTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
