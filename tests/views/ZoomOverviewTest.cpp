// The zoom overview: frame geometry, dragging the frame and its edges, closing, and drawing
// only from the snapshot its host hands over.
#include "ScopeViewTestSupport.h"

#include "views/ZoomOverview.h"

namespace Tessaryn::UI::Testing {
namespace {

class ZoomOverviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        overview.SetSurfaceMaker(surfaces.Factory());
        overview.Layout(204, 164);
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        overview.OnMouseMove(x0, y0);
        overview.OnLButtonDown(x0, y0);
        overview.OnMouseMove(x1, y1);
        overview.OnLButtonUp(x1, y1);
    }
    RecordingSurfaces surfaces;
    CZoomWaveView overview;
};

TEST_F(ZoomOverviewTest, FrameRectangleFollowsTheFrame)
{
    EXPECT_EQ(overview.PlotRect(), (RectF{2, 2, 200, 160}));
    overview.Frame().SetFrame(true, 0.25f, 0.75f, 0.0f, 1.0f);
    const RectF r = overview.FrameRect();
    EXPECT_FLOAT_EQ(r.x, 51.75f);
    EXPECT_FLOAT_EQ(r.w, 99.5f);
    EXPECT_EQ(overview.HitTest(100, 80), CZoomWaveView::HIT_BODY);
    EXPECT_EQ(overview.HitTest(51, 80), CZoomWaveView::HIT_LEFT);
    EXPECT_EQ(overview.HitTest(151, 161), CZoomWaveView::HIT_BOTTOM_RIGHT);
    EXPECT_EQ(overview.HitTest(20, 80), CZoomWaveView::HIT_NONE);
    // The pointer's shape follows what is under it.
    overview.OnMouseMove(51, 80);
    EXPECT_EQ(overview.GetCursorShape(), Kit::CursorShape::SizeWE);
    overview.OnMouseMove(151, 161);
    EXPECT_EQ(overview.GetCursorShape(), Kit::CursorShape::SizeNWSE);
    overview.OnMouseMove(100, 80);
    EXPECT_EQ(overview.GetCursorShape(), Kit::CursorShape::SizeAll);

    CZoomWaveView logic(CZoomWaveView::kDigital);
    logic.SetSurfaceMaker(surfaces.Factory());
    logic.Layout(204, 164);
    logic.Frame().SetFrame(true, 0.25f, 0.75f, 0.4f, 0.5f);
    EXPECT_FLOAT_EQ(logic.FrameRect().y, 0.0f);
    EXPECT_FLOAT_EQ(logic.FrameRect().h, 159.0f) << "the logic frame spans the full height";
}

TEST_F(ZoomOverviewTest, DraggingTheFrameAndItsEdges)
{
    overview.Frame().SetFrame(true, 0.25f, 0.75f, 0.0f, 1.0f);
    // Press and release without moving: nothing changes, no undo step.
    Drag(100, 80, 100, 80);
    EXPECT_EQ(overview.Frame().Get(), (ZoomFrame{0.25f, 0.75f, 0.0f, 1.0f}));
    EXPECT_EQ(overview.Frame().UndoDepth(), 0u);
    // Pressing outside the frame starts no drag.
    overview.OnLButtonDown(20, 80);
    EXPECT_EQ(overview.DragMode(), CZoomWaveView::MODE_IDLE);

    // The left edge to the border snaps to 0; past the right edge it stops short of it.
    Drag(52, 80, 2, 80);
    EXPECT_EQ(overview.Frame().Get().x0, 0.0f);
    EXPECT_GE(overview.Frame().UndoDepth(), 1u);
    Drag(3, 80, 190, 80);
    EXPECT_NEAR(overview.Frame().Get().x0, 0.75f - 0.0001f, 1e-5f);

    // The whole frame against the right border keeps its width.
    overview.Frame().SetFrame(true, 0.25f, 0.5f, 0.0f, 1.0f);
    Drag(80, 80, 200, 80);
    const ZoomFrame f = overview.Frame().Get();
    EXPECT_FLOAT_EQ(f.x1, 1.0f);
    EXPECT_NEAR(f.x1 - f.x0, 0.25f, 1e-5f);
}

TEST_F(ZoomOverviewTest, ClosingReturnsToTheWholeRecordAsAnUndoStep)
{
    overview.Frame().SetFrame(false, 0.25f, 0.5f, 0.0f, 1.0f);
    overview.OnClose();
    EXPECT_TRUE(overview.Frame().Get().IsWhole());
    overview.Frame().Undo();
    EXPECT_EQ(overview.Frame().Get(), (ZoomFrame{0.25f, 0.5f, 0.0f, 1.0f}));
}

TEST_F(ZoomOverviewTest, AnOverviewWithoutAreaDragsNothing)
{
    CZoomWaveView tiny;
    tiny.SetSurfaceMaker(surfaces.Factory());
    tiny.Layout(4, 4);
    tiny.Frame().SetFrame(true, 0.25f, 0.5f, 0.0f, 1.0f);
    tiny.OnLButtonDown(1, 1);
    tiny.OnMouseMove(3, 3);
    tiny.OnLButtonUp(3, 3);
    EXPECT_EQ(tiny.Frame().Get(), (ZoomFrame{0.25f, 0.5f, 0.0f, 1.0f}));
}

class ZoomOverviewHostTest : public ScopeViewFixture {};

TEST_F(ZoomOverviewHostTest, MiniatureComesFromTheHostsSnapshotOnly)
{
    SwitchChannels({{0, 14}, {1, 14}});
    MakeView();
    PushFrame(0, Sine(1000, 1.0f, 2.0f));
    PushFrame(1, Sine(1000, 2.0f, 1.0f));
    const ArgbColor a = view->YAxes()[0]->Argb() | 0xFF000000u;
    const ArgbColor b = view->YAxes()[1]->Argb() | 0xFF000000u;
    {
        std::lock_guard lock(view->ViewLock());
        view->YAxes()[1]->visible = false;
    }
    view->Overview().Layout(204, 164);
    view->Zoom().SetFrame(false, 0.25f, 0.5f, 0.0f, 1.0f);
    view->OnOpenZoom(false);

    // The host lets go of its data and axes; the overview's own re-layout still draws the
    // miniature it was handed.
    {
        std::lock_guard lock(view->ViewLock());
        view->ResetChannelData();
        view->ClearAxes();
    }
    view->Overview().Layout(300, 200);
    std::size_t curvesA = 0, curvesB = 0;
    for (const auto& canvas : surfaces.All(300, 200)) {
        curvesA += ScopeViewFixture::Lines(*canvas, a).size();
        curvesB += ScopeViewFixture::Lines(*canvas, b).size();
    }
    EXPECT_EQ(curvesA, 1u);
    EXPECT_EQ(curvesB, 0u) << "a hidden axis has no curve";
}

} // namespace
} // namespace Tessaryn::UI::Testing
