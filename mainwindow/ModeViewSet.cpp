/*
 * Keeps a display mode's views and strips, hands out view ids and display numbers, and works out
 * where the strips lie. Numbers come from TakeViewId and TakeDisplayNumber and return through
 * Release, which DeleteClosed calls while the view can still tell its id, kind and number.
 * TakeView passes ownership to the caller and leaves the numbers taken. The lookups search the
 * open lists, not the closed ones.
 */
#include "mainwindow/ModeViewSet.h"

#include <algorithm>

namespace Tessaryn {

namespace {

int TakeFront(std::list<int>& free, int& counter)
{
    // InsertSorted keeps the list ascending, so the front is the smallest: with {1, 4} free and
    // the counter at 6, three calls give 1, 4 and 6.
    if (!free.empty()) {
        const int value = free.front();
        free.pop_front();
        return value;
    }
    return counter++;
}

void InsertSorted(std::list<int>& free, int value)
{
    free.push_back(value);
    free.sort();
}

}  // namespace

std::vector<Kit::RECT> TileWaveStrips(int n, int width, int height, int topBand, int rightPanel)
{
    std::vector<Kit::RECT> rects;
    if (n >= 1 && n <= 3) {
        // The division's remainder stays unused at the bottom: height 800, band 148 and three
        // strips give h = 217, and the last strip ends at 799.
        const int h = (height - topBand) / n;
        for (int i = 0; i < n; ++i) {
            const int y = topBand + i * h;
            rects.push_back(Kit::RECT{1, y, 1 + width - rightPanel, y + h});
        }
    } else if (n == 4) {
        const int w2 = (width - rightPanel) / 2;
        const int h2 = (height - topBand) / 2;
        const int w = width - w2 - rightPanel;
        const int xs[4] = {1, w2 + 1, 1, w2 + 1};
        const int ys[4] = {topBand, topBand, topBand + h2, topBand + h2};
        for (int i = 0; i < 4; ++i)
            rects.push_back(Kit::RECT{xs[i], ys[i], xs[i] + w, ys[i] + h2});
    }
    return rects;
}

Kit::RECT StripPageRect(int w, int h)
{
    // The max calls turn a strip smaller than its borders into an empty page instead of an
    // inverted rectangle.
    return Kit::RECT{kStripBorder, kTabRowHeight, std::max(kStripBorder, w - kStripBorder),
                     std::max(kTabRowHeight, h - kStripBorder)};
}

int ModeViewSet::TakeViewId() { return TakeFront(freeViewIds, nextViewId); }

int ModeViewSet::TakeDisplayNumber(int kind)
{
    switch (kind) {
    case VIEW_KIND_SPECTRUM:
        return TakeFront(freeSpectrumNumbers, nextSpectrumNumber);
    case VIEW_KIND_DIGITAL:
        return TakeFront(freeSpectrumNumbers, nextDigitalNumber);
    default:
        return TakeFront(freeScopeNumbers, nextScopeNumber);
    }
}

void ModeViewSet::Release(int viewId, int kind, int displayNumber)
{
    InsertSorted(freeViewIds, viewId);
    if (kind == VIEW_KIND_SPECTRUM || kind == VIEW_KIND_DIGITAL)
        InsertSorted(freeSpectrumNumbers, displayNumber);
    else
        InsertSorted(freeScopeNumbers, displayNumber);
}

IHostedView* ModeViewSet::FindView(int viewId) const
{
    for (const auto& v : views)
        if (v->GetViewId() == viewId)
            return v.get();
    return nullptr;
}

IHostedStrip* ModeViewSet::StripOfPage(int pageId) const
{
    for (const auto& s : strips)
        if (s->HasPage(pageId))
            return s.get();
    return nullptr;
}

int ModeViewSet::CountViews(int kind) const
{
    return int(std::count_if(views.begin(), views.end(), [kind](const auto& v) { return v->GetViewKind() == kind; }));
}

bool ModeViewSet::HoldsSpectrumViews() const
{
    // Compares numbers handed out with numbers returned, without looking at the views, so a closed
    // view's number counts as held until DeleteClosed releases it.
    return nextSpectrumNumber != 0 && nextSpectrumNumber != int(freeSpectrumNumbers.size());
}

std::unique_ptr<IHostedView> ModeViewSet::TakeView(int viewId)
{
    for (auto it = views.begin(); it != views.end(); ++it)
        if ((*it)->GetViewId() == viewId) {
            auto view = std::move(*it);
            views.erase(it);
            return view;
        }
    return nullptr;
}

void ModeViewSet::DeleteClosed()
{
    while (!closedViews.empty()) {
        // The view leaves the list before PrepareDelete, so code reached from there no longer
        // finds it in closedViews.
        auto view = std::move(closedViews.front());
        closedViews.erase(closedViews.begin());
        Release(view->GetViewId(), view->GetViewKind(), view->GetDisplayNumber());
        view->PrepareDelete();
        view.reset();
    }
    closedStrips.clear();
}

void ModeViewSet::DeleteAll()
{
    // Open and closed views are all prepared before the first one is destroyed, and the strips go
    // last.
    for (auto* list : {&views, &closedViews})
        for (auto& v : *list)
            v->PrepareDelete();
    views.clear();
    closedViews.clear();
    strips.clear();
    closedStrips.clear();
}

}  // namespace Tessaryn
