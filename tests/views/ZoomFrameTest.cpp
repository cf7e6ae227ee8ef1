// Zoom frame and zoom undo: the documented steps, the clamps that keep the frame inside
// [0, 1], and readers on workers while the GUI thread zooms.
#include "views/ZoomFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

void ExpectFrame(const ZoomFrame& f, float x0, float x1, float y0, float y1)
{
    EXPECT_NEAR(f.x0, x0, 1e-6);
    EXPECT_NEAR(f.x1, x1, 1e-6);
    EXPECT_NEAR(f.y0, y0, 1e-6);
    EXPECT_NEAR(f.y1, y1, 1e-6);
}

void ExpectSane(const ZoomFrame& f)
{
    for (float v : {f.x0, f.x1, f.y0, f.y1}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_LE(f.x0, f.x1);
    EXPECT_LE(f.y0, f.y1);
}

const RectF kPlot{10, 20, 400, 300};

} // namespace

TEST(ZoomFrame, ZoomInAndOutAtAPoint)
{
    struct Case { ZoomFrame start; bool in; float px, py; ZoomFrame want; } cases[] = {
        {{0, 1, 0, 1}, true, 0.5f, 0.5f, {0.25f, 0.75f, 0.25f, 0.75f}},
        {{0, 1, 0, 1}, true, 0, 0, {0, 0.5f, 0, 0.5f}},
        {{0, 1, 0, 1}, true, 1, 1, {0.5f, 1, 0.5f, 1}},
        {{0.25f, 0.75f, 0.25f, 0.75f}, false, 0.5f, 0.5f, {0, 1, 0, 1}},
        {{0.4f, 0.5f, 0, 1}, false, 0.5f, 0.5f, {0.35f, 0.55f, 0, 1}},
        // A point outside the frame is held to its edge: no frame beyond the record.
        {{0.4f, 0.5f, 0, 1}, false, -10, 0.5f, {0.4f, 0.6f, 0, 1}},
        {{0.4f, 0.5f, 0, 1}, true, 7, 0.5f, {0.45f, 0.5f, 0.25f, 0.75f}},
        {{0.4f, 0.5f, 0, 1}, false, 10, 0.5f, {0.3f, 0.5f, 0, 1}},
    };
    for (const auto& c : cases) {
        CZoomFrame z;
        z.SetFrame(true, c.start.x0, c.start.x1, c.start.y0, c.start.y1);
        c.in ? z.ZoomInAt(c.px, c.py) : z.ZoomOutAt(c.px, c.py);
        ExpectFrame(z.Get(), c.want.x0, c.want.x1, c.want.y0, c.want.y1);
        ExpectSane(z.Get());
        EXPECT_EQ(z.UndoDepth(), 1u);
    }
}

TEST(ZoomFrame, RubberBandAndPan)
{
    CZoomFrame z;
    z.ZoomToRect(kPlot, {20, 30}, {22, 31}); // 2 pixels or less: ignored
    EXPECT_EQ(z.UndoDepth(), 0u);
    z.ZoomToRect(kPlot, {0, 0}, {5, 5}); // both outside
    EXPECT_EQ(z.UndoDepth(), 0u);
    z.ZoomToRect(kPlot, {110, 170}, {113, 170}); // a flat band gives a frame of zero height
    EXPECT_EQ(z.UndoDepth(), 1u);
    ExpectFrame(z.Get(), 0.25f, 0.2575f, 0.5f, 0.5f);

    CZoomFrame clamp;
    clamp.ZoomToRect(kPlot, {210, 170}, {900, 900}); // the outside point goes to the plot's corner
    ExpectFrame(clamp.Get(), 0.5f, 1, 0.5f, 1);

    // No plot area: nothing is zoomed or panned, nothing recorded.
    CZoomFrame flat;
    flat.ZoomToRect({0, 0, 0, 100}, {0, 0}, {50, 50});
    flat.PanFrame({0, 0, 100, 0}, {0, 0}, {50, 50});
    ExpectFrame(flat.Get(), 0, 1, 0, 1);
    EXPECT_EQ(flat.UndoDepth(), 0u);

    CZoomFrame pan;
    pan.SetFrame(true, 0.4f, 0.6f, 0.4f, 0.6f);
    pan.PanFrame(kPlot, {100, 100}, {80, 100}); // pointer left: the frame moves right
    ExpectFrame(pan.Get(), 0.41f, 0.61f, 0.4f, 0.6f);
    pan.PanFrame(kPlot, {100, 100}, {2000, 100}); // far to the right: snaps to x0 = 0
    ExpectFrame(pan.Get(), 0, 0.2f, 0.4f, 0.6f);
    pan.PanFrame(kPlot, {100, 100}, {100, -5000}); // far up: snaps to y1 = 1
    ExpectFrame(pan.Get(), 0, 0.2f, 0.8f, 1);
    EXPECT_EQ(pan.UndoDepth(), 0u);
}

TEST(ZoomFrame, SetFrameRefusesBrokenValuesAndClamps)
{
    CZoomFrame z;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(z.SetFrame(false, nan, 1, 0, 1));
    EXPECT_FALSE(z.SetFrame(false, 0, std::numeric_limits<float>::infinity(), 0, 1));
    EXPECT_EQ(z.UndoDepth(), 0u);
    EXPECT_TRUE(z.SetFrame(false, -0.5f, 1.5f, 0.8f, 0.2f));
    ExpectFrame(z.Get(), 0, 1, 0.8f, 0.8f);
    EXPECT_EQ(z.GetXRange(), (std::pair<float, float>{0, 1}));
}

TEST(ZoomFrame, UndoWalksBackAndNotifies)
{
    std::vector<bool> notes;
    CZoomFrame z([&](bool whole) { notes.push_back(whole); });
    z.ZoomInAt(0.5f, 0.5f);
    z.ZoomInAt(0.2f, 0.7f);
    z.ZoomToRect(kPlot, {50, 50}, {300, 200});
    EXPECT_TRUE(z.Undo());
    EXPECT_TRUE(z.Undo());
    EXPECT_TRUE(z.Undo());
    ExpectFrame(z.Get(), 0, 1, 0, 1);
    EXPECT_FALSE(z.Undo());
    EXPECT_EQ(notes, (std::vector<bool>{false, false, false, false, false, true}));

    notes.clear();
    z.ZoomInAt(0.5f, 0.5f);
    z.SetFrame(false, 0, 1, 0, 1);
    EXPECT_EQ(notes, (std::vector<bool>{false, true}));
    z.ClearCommands();
    EXPECT_FALSE(z.Undo());
}

TEST(ZoomFrame, WorkersReadWhileTheGuiThreadZooms)
{
    CZoomFrame z;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const auto [x0, x1] = z.GetXRange();
                const auto [y0, y1] = z.GetYRange();
                if (!(x0 >= 0 && x0 <= x1 && x1 <= 1 && y0 >= 0 && y0 <= y1 && y1 <= 1)) ++bad;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        const float p = static_cast<float>(i % 13) / 6.0f - 0.5f; // points inside and outside
        if (i % 3 == 0) z.ZoomInAt(p, 1 - p);
        else if (i % 3 == 1) z.ZoomOutAt(p, p);
        else z.PanFrame(kPlot, {100, 100}, {100 + i % 50, 90});
        if (i % 97 == 0) z.Undo();
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    ExpectSane(z.Get());
}

TEST(ZoomWindowPlace, OwnSizeAtThePlotsCornerSmallerInALowPlotNeverBelowItsCaption)
{
    struct Case {
        RectF plot;
        bool minimised;
        Kit::RECT place;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{50, 6, 700, 500}, false, {546, 318, 750, 506}},  // its own 204 x 188
        {{50, 6, 700, 500}, true, {546, 318, 750, 342}},   // minimised: the caption row on top
        {{50, 6, 700, 108}, false, {646, 6, 750, 114}},    // low: 100 x 80 overview, same proportions
        {{50, 6, 700, 10}, false, {650, 6, 750, 34}},      // lower than the caption: the caption stays
        {{50, 6, 154, 500}, false, {50, 358, 204, 506}},   // narrow: the width decides
        {{nan, 0, nan, nan}, false, {-4, 0, 0, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot.h);
        EXPECT_EQ(UI::ZoomWindowPlace(c.plot, c.minimised), c.place);
    }
}
