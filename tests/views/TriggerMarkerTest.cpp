// Trigger markers: placement of every kind, hit tests, drags and commits from pointer paths,
// drawing, and the cases that must commit nothing.
#include "views/TriggerMarker.h"

#include "core/ScopeStateStore.h"
#include "platform/RecordingCanvas.h"
#include "views/Axis.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

// Channel A at +-4 V, 0-50 ms time axis; plot at (100, 50), 500 x 400. The marker of level 1
// at position 0.5 sits at plot-relative (250, 150), view (350, 200).
struct MarkerFixture {
    // The channel settings go into the store here, but the trigger record stays in the fixture
    // until Place writes it. A test can therefore change rec freely between construction and
    // Place.
    MarkerFixture()
    {
        ChannelSettings ch = store.GetSection<STORE_CHANNELS>();
        ch[0].rangeCode = 14;
        ch[0].timeBaseIndex = 14;
        store.SetSection<STORE_CHANNELS>(ch);
        x.SetTimeBase(14);
        y.rangeMin = -4;
        y.rangeMax = 4;
        y.unit = L"V";
        rec.source = 0;
        rec.sweepMode = SWEEP_AUTO;
        rec.level = 1.0f;
        rec.windowLevel1 = 2.0f;
        rec.windowLevel2 = -1.0f;
        rec.hysteresis = 0.1f;
        rec.position = 0.5f;
    }
    // Writes the whole record before the layout, because UpdateGeometry takes the trigger from the
    // store and not from rec. Calling it again after a change to rec, plot or an axis lays the
    // same marker out anew.
    void Place(int kind)
    {
        rec.kind = kind;
        store.SetSection<STORE_TRIGGER>(rec);
        trig.UpdateGeometry(plot, xs, ys, store);
    }
    // Null when there is no marker or when the marker is the simple edge one, so call it only
    // after placing a kind that has caps.
    CBeamTrig* Beam() const { return dynamic_cast<CBeamTrig*>(trig.Marker()); }

    ScopeStateStore store;
    CXAxis x;
    CYAxis y{CH_A};
    // The arrays point at the fixture's own axes, so a change to x or y takes effect at the next
    // UpdateGeometry without touching them.
    CXAxis* xs[1] = {&x};
    CYAxis* ys[1] = {&y};
    RectF plot{100, 50, 500, 400};
    TriggerRecord rec;
    CTrig trig;
};

// One pointer gesture: setup may be empty and runs before placement, press must hit with the given
// shape, and check receives the record that Release returns, not the one in the store. All points
// are in view coordinates, so they include the plot's offset of (100, 50).
struct Path {
    const char* name;
    int kind;
    std::function<void(TriggerRecord&)> setup;
    Kit::POINT press;
    std::vector<Kit::POINT> moves;
    Kit::POINT release;
    CursorShape shape;
    std::function<void(const TriggerRecord&)> check;
};

} // namespace

TEST(TriggerMarker, PlacementOfEveryKind)
{
    for (int kind = 0; kind <= 8; ++kind) {
        MarkerFixture f;
        f.Place(kind);
        CTrig* m = f.trig.Marker();
        ASSERT_NE(m, nullptr) << kind;
        // These kinds sit midway between the two window levels: 2 V is at y 100 and -1 V at y 250,
        // which gives 175. The others sit at the level itself, (4 - 1) / 8 * 400 = 150.
        const bool window = kind == 2 || kind == 5 || kind == 7 || kind == 8;
        EXPECT_FLOAT_EQ(m->markerX, 250) << kind;
        EXPECT_FLOAT_EQ(m->markerY, window ? 175 : 150) << kind;
        EXPECT_TRUE(f.trig.IsShown());
    }
    MarkerFixture f;
    f.Place(TRIG_EDGE);
    auto* edge = dynamic_cast<CSimpleEdgeTrig*>(f.trig.Marker());
    // The hit box is in view coordinates, 5 px either side of (350, 200), while the diamond's
    // points are relative to the plot.
    EXPECT_EQ(edge->hitBox, (RectF{345, 195, 10, 10}));
    EXPECT_EQ(edge->diamond[0], (PointF{255, 150}));

    f.Place(TRIG_ADVANCED_EDGE); // hysteresis 0.1 of 8 V over an 8 V plot: 40 px
    EXPECT_EQ(f.Beam()->firstCap, (RectF{245, 110, 10, 4}));
    // The lower cap ends at the hysteresis edge instead of starting there: 150 + 40 - 4 = 186.
    EXPECT_EQ(f.Beam()->secondCap, (RectF{245, 186, 10, 4}));
    f.rec.hysteresis = 0;
    f.Place(TRIG_ADVANCED_EDGE); // still 4 px each way
    EXPECT_EQ(f.Beam()->firstCap, (RectF{245, 146, 10, 4}));
    // The minimum arm of 4 px is taken up entirely by the cap, so nothing is left for the bar.
    EXPECT_EQ(f.Beam()->secondBar.h, 0.0f);

    f.Place(TRIG_WINDOW); // levels 2 and -1 at y 100 and 250
    EXPECT_EQ(f.Beam()->firstCap, (RectF{245, 100, 10, 4}));
    EXPECT_EQ(f.Beam()->secondCap, (RectF{245, 246, 10, 4}));
    EXPECT_FLOAT_EQ(f.Beam()->firstBar.h, 175 - 100 - 4);

    // The marker follows the trace when the trace is moved down by its window.
    f.y.windowTop = 0.25f;
    f.Place(TRIG_EDGE);
    // A quarter of the 400 px plot is 100 px, added to the usual 150.
    EXPECT_FLOAT_EQ(f.trig.Marker()->markerY, 250);
}

TEST(TriggerMarker, KindsWithoutMarkerAndHiddenMarkers)
{
    for (int kind : {TRIG_LOGIC, TRIG_NONE}) {
        MarkerFixture f;
        f.Place(kind);
        EXPECT_EQ(f.trig.Marker(), nullptr);
        EXPECT_EQ(f.trig.HitTest(350, 200), CursorShape::None);
        RecordingCanvas c(600, 500);
        f.trig.Draw(&c);
        EXPECT_TRUE(c.Calls().empty());
    }
    MarkerFixture off;
    ChannelSettings ch = off.store.GetSection<STORE_CHANNELS>();
    // The axis still spans +-4 V, so it is the range code in the store alone that hides the marker
    // here.
    ch[0].rangeCode = 34;
    off.store.SetSection<STORE_CHANNELS>(ch);
    off.Place(TRIG_EDGE);
    EXPECT_FALSE(off.trig.IsShown());
    EXPECT_EQ(off.trig.HitTest(350, 200), CursorShape::None);

    MarkerFixture xy;
    // An x axis fed by a channel has no time position to put a marker at.
    xy.x.sourceId = CH_B;
    xy.Place(TRIG_EDGE);
    EXPECT_FALSE(xy.trig.IsShown());

    // Same kind keeps the object (and its drag state); another kind replaces it.
    MarkerFixture f;
    f.Place(TRIG_WINDOW);
    CTrig* first = f.trig.Marker();
    f.Place(TRIG_WINDOW);
    EXPECT_EQ(f.trig.Marker(), first);
    f.Place(TRIG_WINDOW_DROPOUT);
    // The kind is compared, not the address, since a new object may reuse the address of the one
    // it replaced.
    EXPECT_EQ(dynamic_cast<CBeamTrig*>(f.trig.Marker())->Kind(), TRIG_WINDOW_DROPOUT);
}

TEST(TriggerMarker, PointerPaths)
{
    // The release point decides the result, not the last move. For the first path, x 400 gives
    // (400 - 100) / 500 = 0.6 and y 250 gives 4 - (250 - 50) / 400 * 8 = 0 V. Points outside the
    // plot are held to its edge. For the hysteresis cap, y 130 is 70 px above the marker, and 70 /
    // 400 = 0.175.
    const Path paths[] = {
        {"edge diamond", TRIG_EDGE, nullptr, {350, 200}, {{380, 230}}, {400, 250}, CursorShape::Arrow,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.position, 0.6f); EXPECT_FLOAT_EQ(r.level, 0.0f); }},
        {"edge released outside", TRIG_EDGE, nullptr, {350, 200}, {{700, 10}}, {900, -40}, CursorShape::Arrow,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.position, 1.0f); EXPECT_FLOAT_EQ(r.level, 4.0f); }},
        {"edge click", TRIG_EDGE, nullptr, {353, 203}, {}, {353, 203}, CursorShape::Arrow,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.position, 0.5f); EXPECT_FLOAT_EQ(r.level, 1.0f); }},
        {"advanced edge diamond", TRIG_ADVANCED_EDGE, nullptr, {350, 200}, {{300, 300}}, {300, 250}, CursorShape::Hand,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.position, 0.4f); EXPECT_FLOAT_EQ(r.level, 0.0f); EXPECT_FLOAT_EQ(r.hysteresis, 0.1f); }},
        {"hysteresis cap", TRIG_ADVANCED_EDGE, nullptr, {350, 162}, {{350, 140}}, {350, 130}, CursorShape::SizeNS,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.hysteresis, 0.175f); EXPECT_FLOAT_EQ(r.level, 1.0f); }},
        {"hysteresis cap past half the range", TRIG_ADVANCED_EDGE, [](TriggerRecord& r) { r.level = -2; },
         {350, 312}, {{350, 0}}, {350, 0}, CursorShape::SizeNS,
         [](const TriggerRecord& r) { EXPECT_EQ(r.hysteresis, 0.5f); }},
        {"lower cap dragged upwards", TRIG_LEVEL_DROPOUT, nullptr, {350, 238}, {{350, 180}}, {350, 180}, CursorShape::SizeNS,
         [](const TriggerRecord& r) { EXPECT_EQ(r.hysteresis, 0.0f); }},
        {"click on a cap", TRIG_INTERVAL, nullptr, {350, 162}, {}, {350, 100}, CursorShape::SizeNS,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.hysteresis, 0.1f); }},
        {"window diamond to the top", TRIG_WINDOW, nullptr, {350, 225}, {{350, 60}}, {350, 50}, CursorShape::Hand,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.windowLevel1, 4.0f); EXPECT_FLOAT_EQ(r.windowLevel2, 1.0f); }},
        {"window diamond to the bottom", TRIG_SHORT_PULSE, nullptr, {350, 225}, {{350, 440}}, {350, 500}, CursorShape::Hand,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.windowLevel2, -4.0f); EXPECT_FLOAT_EQ(r.windowLevel1, -1.0f); }},
        {"window first cap", TRIG_WINDOW_PULSE_WIDTH, nullptr, {350, 151}, {{350, 120}}, {350, 100}, CursorShape::SizeNS,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.windowLevel1, 3.0f); EXPECT_FLOAT_EQ(r.windowLevel2, -1.0f); }},
        {"window second cap below the plot", TRIG_WINDOW_DROPOUT, nullptr, {350, 298}, {{350, 600}}, {350, 700}, CursorShape::SizeNS,
         [](const TriggerRecord& r) { EXPECT_FLOAT_EQ(r.windowLevel2, -4.0f); EXPECT_EQ(r.endLevelUnit, LEVEL_UNIT_VOLT); }},
    };
    // Hysteresis is held between 0 and 0.5: a cap 350 px from its marker would give 0.875, and one
    // dragged across the marker gives 0. A press without a Drag keeps the old values wherever it
    // is released. Dragging a window's diamond keeps its levels 3 V apart, so the whole window
    // stops when one level reaches the edge of the range.
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        MarkerFixture f;
        if (p.setup) p.setup(f.rec);
        f.Place(p.kind);
        // A successful hit test is also the press: it chooses the part that the following Drag and
        // Release act on.
        ASSERT_EQ(f.trig.HitTest(p.press.x, p.press.y), p.shape);
        for (const auto& m : p.moves) {
            // A layout arrives before every move while the store still holds the old record, as it
            // would during live repainting. The drag has to survive it.
            f.trig.UpdateGeometry(f.plot, f.xs, f.ys, f.store);
            f.trig.Drag(m.x, m.y);
        }
        const auto committed = f.trig.Release(p.release.x, p.release.y);
        ASSERT_TRUE(committed.has_value());
        p.check(*committed);
        // A second release without a press commits nothing.
        EXPECT_FALSE(f.trig.Release(p.release.x, p.release.y).has_value());
    }
}

TEST(TriggerMarker, MirroredCapsAndDragOutline)
{
    MarkerFixture f;
    f.rec.direction = 2; // advanced edge: both halves, mirrored
    f.Place(TRIG_ADVANCED_EDGE);
    // The upper cap covers view y 160 to 164, so this press takes hold of it and starts the drag.
    ASSERT_EQ(f.trig.HitTest(350, 162), CursorShape::SizeNS);
    f.trig.Drag(350, 140); // 60 px above the marker
    CBeamTrig* b = f.Beam();
    EXPECT_FLOAT_EQ(b->firstCap.y, 90);
    EXPECT_FLOAT_EQ(b->secondCap.y, 150 + 60 - 4);

    MarkerFixture once;
    once.rec.direction = 1; // upper half only, not mirrored
    once.Place(TRIG_ADVANCED_EDGE);
    // The result is not needed, but without this call there would be no pressed cap for Drag to
    // move.
    once.trig.HitTest(350, 162);
    once.trig.Drag(350, 140);
    // The lower cap keeps its place from the stored hysteresis, 150 + 40 - 4, although the upper
    // one has moved.
    EXPECT_FLOAT_EQ(once.Beam()->secondCap.y, 186);
}

TEST(TriggerMarker, Drawing)
{
    MarkerFixture f;
    f.rec.direction = 2;
    f.Place(TRIG_INTERVAL); // direction 2: no beam drawn, but the caps still answer
    RecordingCanvas c(600, 500);
    f.trig.Draw(&c);
    EXPECT_TRUE(c.CallsOf("DrawRectangle").empty());
    ASSERT_EQ(c.CallsOf("FillPolygon").size(), 1u);
    EXPECT_EQ(c.CallsOf("FillPolygon")[0].color, CTrig::kFillColour);
    EXPECT_EQ(f.trig.HitTest(350, 162), CursorShape::SizeNS);

    c.ClearCalls();
    f.Place(TRIG_WINDOW);
    f.trig.SetHighlight(true);
    f.trig.Draw(&c);
    // Two caps and two bars.
    EXPECT_EQ(c.CallsOf("DrawRectangle").size(), 4u);
    ASSERT_EQ(c.CallsOf("FillPolygon").size(), 2u); // drag outline under the diamond
    EXPECT_EQ(c.CallsOf("FillPolygon")[0].color, CTrig::kDragColour);

    // Trigger off: nothing drawn, still draggable.
    c.ClearCalls();
    f.rec.sweepMode = SWEEP_OFF;
    f.Place(TRIG_EDGE);
    f.trig.Draw(&c);
    EXPECT_TRUE(c.Calls().empty());
    EXPECT_NE(f.trig.HitTest(350, 200), CursorShape::None);
}

// A highlighted marker's grey outline lies under its diamond wherever a new layout puts it:
// no grey copy stays behind at an earlier place (or at the plot's corner before any drag).
TEST(TriggerMarker, HighlightOutlineFollowsThePlacement)
{
    for (int kind : {TRIG_EDGE, TRIG_ADVANCED_EDGE}) {
        MarkerFixture f;
        f.Place(kind);
        f.trig.SetHighlight(true);
        f.plot = RectF{100, 50, 250, 200};  // the view is split: a smaller plot
        // The layout is called directly, with the record unchanged, so only the plot's size can
        // move the marker.
        f.trig.UpdateGeometry(f.plot, f.xs, f.ys, f.store);
        RecordingCanvas c(600, 500);
        f.trig.Draw(&c);
        const auto fills = c.CallsOf("FillPolygon");
        ASSERT_EQ(fills.size(), 2u) << kind;
        EXPECT_EQ(fills[0].color, CTrig::kDragColour) << kind;
        // Equal coordinates in both fills mean that the outline lies exactly under the diamond.
        EXPECT_EQ(fills[0].numbers, fills[1].numbers) << kind;
    }
}

TEST(TriggerMarker, NoAreaOrNoSpanCommitsNothing)
{
    // One kind for each form of marker: the simple edge, the caps set by hysteresis and the caps
    // set by window levels.
    for (int kind : {TRIG_EDGE, TRIG_ADVANCED_EDGE, TRIG_WINDOW}) {
        MarkerFixture f;
        f.plot = {100, 50, 0, 400};
        f.Place(kind);
        RecordingCanvas c(600, 500);
        f.trig.Draw(&c);
        EXPECT_TRUE(c.Calls().empty()) << kind;
        EXPECT_EQ(f.trig.HitTest(100, 200), CursorShape::None) << kind;
        // Drag and Release follow a press that hit nothing, so they must neither divide by the
        // zero width nor return a record.
        f.trig.Drag(100, 300);
        EXPECT_FALSE(f.trig.Release(100, 300).has_value()) << kind;

        MarkerFixture span;
        // With equal ends a level has no height on the plot, since the conversion would divide by
        // zero.
        span.y.rangeMin = span.y.rangeMax = 0; // a channel axis without span
        span.Place(kind);
        span.trig.Draw(&c);
        EXPECT_TRUE(c.Calls().empty()) << kind;
        EXPECT_EQ(span.trig.HitTest(350, 200), CursorShape::None) << kind;
    }
}
