#pragma once
// The view parts' entries of the screenshot tour, and the pictures they show: a plot with its
// axes, graticule and every ruler kind; every trigger marker kind; the value tooltip; the tab
// strip; and the readout, ruler edit box and over-range flag as the layouts build them.
#include "platform/Canvas.h"
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

void AddViewPartsTourEntries(QtKit::ScreenshotTour& tour);

namespace ViewParts {

ArgbImage RenderPlotWithRulers();
ArgbImage RenderTriggerKinds();
ArgbImage RenderTooltip();
ArgbImage RenderTabStrip();

// Opens each window of the named state modally (the tour grabs and answers it). Names:
// "readout", "readout-minimised", "ruler-edit", "over-range", "tooltip", "tab-strip",
// "plot-rulers", "trigger-kinds".
bool ShowState(const std::string& name);
const std::vector<std::string>& StateNames();

} // namespace ViewParts

} // namespace Tessaryn
