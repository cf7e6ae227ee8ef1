#pragma once
// The views and tab strips of one display mode, with the bookkeeping of view ids and display
// numbers: a freed id or number goes back to a sorted free list and is taken again (smallest
// first) before a counter is used. Views and strips that were closed wait in their closed
// lists until the run has stopped (DeleteClosed). Plain C++, no window.
#include "core/StoreSectionRecords.h"
#include "mainwindow/ViewHosting.h"

#include <list>
#include <memory>
#include <vector>

namespace Tessaryn {

// The geometry of the wave area: the main window's inner rectangle less the top band and
// the right panel.
inline constexpr int kTopBandHeight = 148;
inline constexpr int kRightPanelWidth = 280;
// The width of the panel shrunk to its "<" button.
inline constexpr int kShrunkPanelWidth = 30;
inline constexpr int kMaxStrips = 4;
inline constexpr int kMaxPagesPerStrip = 16;
// A strip's page area: its inner rectangle less the tab row and the borders.
inline constexpr int kTabRowHeight = 23;
inline constexpr int kStripBorder = 2;

// The rectangles (main window's client coordinates) of n tab strips (1-4) tiling the wave
// area of a window whose inner rectangle is {0, 0, width, height}. Nothing for other n.
std::vector<Kit::RECT> TileWaveStrips(int n, int width, int height, int topBand, int rightPanel);

// The page rectangle of a strip whose window is w x h (strip coordinates).
Kit::RECT StripPageRect(int w, int h);

struct ModeViewSet {
    explicit ModeViewSet(int mode = 0) : modeNumber(mode) {}

    int modeNumber = 0;
    std::vector<std::unique_ptr<IHostedStrip>> strips;
    std::vector<std::unique_ptr<IHostedView>> views;
    std::vector<std::unique_ptr<IHostedStrip>> closedStrips;
    std::vector<std::unique_ptr<IHostedView>> closedViews;
    int nextViewId = 0;
    int nextSpectrumNumber = 0;
    int nextScopeNumber = 0;
    int reservedCounter = 0;
    int nextDigitalNumber = 0;
    std::list<int> freeViewIds;
    std::list<int> freeSpectrumNumbers; // shared by spectrum and logic views
    std::list<int> freeScopeNumbers;
    std::list<int> reservedList;
    ViewStateRecord selected{};

    // The next view id: the smallest free one, else the counter (then increased).
    int TakeViewId();
    // The next display number of a view of the kind (see above; spectrum and logic views share
    // the free list, each kind has its own counter).
    int TakeDisplayNumber(int kind);
    // Gives a deleted view's id and number back.
    void Release(int viewId, int kind, int displayNumber);

    IHostedView* FindView(int viewId) const;
    // The first strip holding the page, or nullptr.
    IHostedStrip* StripOfPage(int pageId) const;
    int CountViews(int kind) const;
    // True when the mode holds spectrum views (counter and free list disagree).
    bool HoldsSpectrumViews() const;
    // Moves a view to the closed list; false when there is none with that id.
    std::unique_ptr<IHostedView> TakeView(int viewId);
    // Deletes the closed views (their ids and numbers go back) and strips.
    void DeleteClosed();
    // Deletes every view and strip, open or closed (counters and free lists stay).
    void DeleteAll();
};

}  // namespace Tessaryn
