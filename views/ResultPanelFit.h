#pragma once
// How much of a view's height its result panels may take. The plot keeps at least a third of
// the view (besides the room its axis labels need); panels that would take more give way,
// evenly, keeping their caption rows while there is room for them, and their lists scroll in
// the height left to them.
#include <vector>

namespace Tessaryn::UI {

// asked: each panel's own height (0 hidden, its caption row when minimised, its full height).
// reserved: the pixels the view needs besides the plot and the panels (the axis label strips).
// Returns the heights to place the panels with, in the order asked.
std::vector<int> FitResultPanels(int viewHeight, const std::vector<int>& asked, int reserved, int captionHeight);

} // namespace Tessaryn::UI
