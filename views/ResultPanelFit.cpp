#include "views/ResultPanelFit.h"

#include <algorithm>
#include <numeric>

namespace Tessaryn::UI {

namespace {

// Raises the heights towards their targets with the room given, evenly: a panel that needs
// less than its share leaves the rest to the others. Returns the room left.
int ShareOut(std::vector<int>& heights, const std::vector<int>& targets, int room)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (targets[i] > heights[i]) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return targets[a] - heights[a] < targets[b] - heights[b];
    });
    for (std::size_t k = 0; k < order.size() && room > 0; ++k) {
        const std::size_t i = order[k];
        const int give = std::min(targets[i] - heights[i], room / int(order.size() - k));
        heights[i] += give;
        room -= give;
    }
    return room;
}

} // namespace

std::vector<int> FitResultPanels(int viewHeight, const std::vector<int>& asked, int reserved, int captionHeight)
{
    const int plotLeast = (std::max(viewHeight, 0) + 2) / 3;
    const int room = std::max(0, viewHeight - plotLeast - std::max(reserved, 0));
    std::vector<int> wanted(asked.size(), 0);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        wanted[i] = std::max(asked[i], 0);
    }
    if (std::accumulate(wanted.begin(), wanted.end(), 0) <= room) {
        return wanted;
    }
    // First every shown panel's caption row (as far as the room goes), then the rest evenly.
    std::vector<int> captions(wanted.size(), 0);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        captions[i] = std::min(wanted[i], captionHeight);
    }
    std::vector<int> out(wanted.size(), 0);
    ShareOut(out, wanted, ShareOut(out, captions, room));
    return out;
}

} // namespace Tessaryn::UI
