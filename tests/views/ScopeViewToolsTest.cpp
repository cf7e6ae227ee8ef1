// The time-domain view's mouse tools, context menu and zoom messages, driven as the window
// messages and the dialog runner deliver them.
#include "ScopeViewTestSupport.h"

#include "platform/kit/PopupMenu.h"
#include "views/ZoomOverview.h"

#include <future>

namespace Tessaryn::UI::Testing {
namespace {

// Picks a command from every popup menu and remembers the menu.
class MenuRunner : public Kit::IDialogRunner {
public:
    // Modal windows close at once as cancelled, so a test cannot get stuck in one.
    void RunModal(Kit::CWindowWnd& window) override { window.Close(Kit::IDCANCEL); }
    int MessageBox(Kit::HWND, const std::wstring&, const std::wstring&, Kit::UINT) override { return Kit::IDOK; }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }
    Kit::UINT TrackPopupMenu(const Kit::CMenu& menu, Kit::POINT, Kit::HWND) override
    {
        // A copy, so the items can be examined after the view's own menu is gone.
        shown = menu;
        return pick;
    }
    // Stays in force until a test changes it, so showing the menu twice gives the same command
    // twice; 0 picks nothing.
    Kit::UINT pick = 0;
    Kit::CMenu shown;
};

class ScopeViewToolsTest : public ScopeViewFixture {
protected:
    void SetUp() override
    {
        ScopeViewFixture::SetUp();
        runner = std::make_shared<MenuRunner>();
        // The runner is set for the whole process; the former one is kept so that TearDown can put
        // it back for other tests.
        previous = Kit::SetDialogRunner(runner);
    }
    void TearDown() override
    {
        Kit::SetDialogRunner(previous);
        ScopeViewFixture::TearDown();
    }
    // There is no move between press and release, which is what tells a click from a drag. The
    // release carries no key flags because the button is already up.
    void Click(Kit::POINT p)
    {
        view->OnLButtonDown(Kit::MK_LBUTTON, p);
        view->OnLButtonUp(0, p);
    }
    // The keys apply to the move alone; the press is a plain left button in each case.
    void Drag(Kit::POINT from, Kit::POINT to, Kit::WPARAM keys = Kit::MK_LBUTTON)
    {
        view->OnLButtonDown(Kit::MK_LBUTTON, from);
        view->OnMouseMove(keys, to);
        view->OnLButtonUp(0, to);
    }
    Kit::POINT PlotPoint(float fx, float fy) const
    {
        const RectF p = view->PlotRect();
        // Fractions of the plot become whole pixels by truncation, which is why the tests allow
        // 0.01 when they compare zoom limits.
        return {int(p.x + fx * p.w), int(p.y + fy * p.h)};
    }
    std::shared_ptr<MenuRunner> runner;
    std::shared_ptr<Kit::IDialogRunner> previous;
};

TEST_F(ScopeViewToolsTest, DraggingALabelStripMovesTheTraceWithinItsLimits)
{
    MakeView();
    store.SetMouseTool(TOOL_SELECT);
    const RectF strip = view->YAxes().front()->labelStrip;
    const Kit::POINT on{int(strip.x + 5), int(strip.y + 20)};
    view->OnLButtonDown(Kit::MK_LBUTTON, on);
    EXPECT_EQ(view->GetCursorShape(), Kit::CursorShape::SizeNS);
    view->OnLButtonUp(0, on);
    // A quarter of the strip's height downwards moves the window top from 0 to about 0.25; the
    // lost part of a pixel is covered by the tolerance.
    Drag(on, {on.x, on.y + int(strip.h / 4)});
    CYAxis& a = *view->YAxes().front();
    EXPECT_NEAR(a.windowTop, 0.25f, 0.01f);
    // The height stays 1: the trace is moved, not stretched.
    EXPECT_NEAR(a.windowBottom - a.windowTop, 1.0f, 1e-5f);
    EXPECT_FALSE(a.selected) << "the release clears the selection";
    EXPECT_EQ(store.GetMouseTool(), TOOL_SELECT + kMouseToolReleased);

    // Three strip heights would go far past the limit. The top stops at 0.9 and the bottom at 1.9,
    // so the limit does not squeeze the height either.
    Drag(on, {on.x, on.y + 3 * int(strip.h)});
    EXPECT_FLOAT_EQ(a.windowTop, 0.9f);
    EXPECT_FLOAT_EQ(a.windowBottom, 1.9f);
    // With the right button or Shift held, a move changes nothing.
    Drag(on, {on.x, on.y - int(strip.h)}, Kit::MK_LBUTTON | Kit::MK_SHIFT);
    // Without the Shift rule the full strip upwards would have brought the top to about -0.1.
    EXPECT_FLOAT_EQ(a.windowTop, 0.9f);
}

TEST_F(ScopeViewToolsTest, ZoomToolsClickZoomAndDragPans)
{
    MakeView();
    store.SetMouseTool(TOOL_ZOOM_IN);
    // A click halves the visible width around the point: at the centre of the whole frame this
    // leaves 0.25 to 0.75.
    Click(PlotPoint(0.5f, 0.5f));
    ZoomFrame f = view->Zoom().Get();
    EXPECT_NEAR(f.x0, 0.25f, 0.01f);
    EXPECT_NEAR(f.x1, 0.75f, 0.01f);
    EXPECT_EQ(store.GetMouseTool(), 18);

    // The overview's message opens the zoom window and publishes the frame.
    view->OnOpenZoom(false);
    EXPECT_TRUE(view->IsZoomShown());
    EXPECT_NEAR(store.GetSection<STORE_VIEW_RECORD>().x0, f.x0, 1e-6f);
    // Opening the zoom window freezes the axes; closing it further down has to release every one
    // of them.
    for (auto& axis : view->YAxes()) EXPECT_TRUE(axis->frozen);

    // Press, move, release: a pan, not a zoom.
    Drag(PlotPoint(0.5f, 0.5f), PlotPoint(0.4f, 0.5f));
    const ZoomFrame panned = view->Zoom().Get();
    // The width of the frame is kept, and dragging to the left brings later data into view, so x0
    // grows.
    EXPECT_NEAR(panned.x1 - panned.x0, f.x1 - f.x0, 1e-4f);
    EXPECT_GT(panned.x0, f.x0);

    store.SetMouseTool(TOOL_ZOOM_OUT);
    Click(PlotPoint(0.5f, 0.5f));
    // The frame was half the whole wide, so a zoom out must make it wider than 0.5.
    EXPECT_GT(view->Zoom().Get().x1 - view->Zoom().Get().x0, 0.5f);
    view->ZoomFull();
    // Required before closing, because the record published then is expected to end at exactly 1.
    ASSERT_TRUE(view->Zoom().Get().IsWhole());
    view->OnOpenZoom(true);
    EXPECT_FALSE(view->IsZoomShown());
    EXPECT_EQ(store.GetSection<STORE_VIEW_RECORD>().x1, 1.0f);
    for (auto& axis : view->YAxes()) EXPECT_FALSE(axis->frozen);
}

TEST_F(ScopeViewToolsTest, WindowZoomDrawsItsRectangleThenZooms)
{
    MakeView();
    store.SetMouseTool(TOOL_WINDOW_ZOOM);
    const Kit::POINT a = PlotPoint(0.2f, 0.2f), b = PlotPoint(0.6f, 0.7f);
    view->OnLButtonDown(Kit::MK_LBUTTON, a);
    view->OnMouseMove(Kit::MK_LBUTTON, b);
    // Read before the release, while the rectangle is still being dragged; 800 by 400 is the
    // default size of MakeView.
    auto canvas = surfaces.Last(800, 400);
    bool dashed = false;
    for (const auto& call : canvas->CallsOf("DrawRectangle")) {
        // Entry 0 is the left edge and entry 2 the width. Other rectangles are recorded too, so
        // one match is enough; the dash style itself is not compared.
        dashed = dashed || (call.color == 0xFF808080 && call.numbers[0] == float(a.x) && call.numbers[2] == float(b.x - a.x));
    }
    EXPECT_TRUE(dashed);
    view->OnLButtonUp(0, b);
    const ZoomFrame f = view->Zoom().Get();
    EXPECT_NEAR(f.x0, 0.2f, 0.01f);
    EXPECT_NEAR(f.x1, 0.6f, 0.01f);
    EXPECT_EQ(store.GetMouseTool(), 20);
}

TEST_F(ScopeViewToolsTest, ContextMenuThroughTheDialogRunner)
{
    // Done before the view is made, so that it starts with an axis for each of the two channels, B
    // at index 1.
    SwitchChannels({{0, 14}, {1, 14}});
    MakeView();
    store.SetSection<STORE_VIEW_COUNTS>(ViewCounts{0, 1, 0});
    view->ShowContextMenu(0, {10, 10});
    const auto& items = runner->shown.Items();
    ASSERT_EQ(items.size(), 4u) << "the last scope view has no close item";
    store.SetSection<STORE_VIEW_COUNTS>(ViewCounts{0, 2, 0});
    view->ShowContextMenu(0, {10, 10});
    // The items are fetched again because the second menu has replaced the copy in the runner.
    ASSERT_EQ(runner->shown.Items().size(), 5u);
    EXPECT_EQ(runner->shown.Items().back().id, Kit::UINT(CScopeView::kCloseView));

    // X source B: B's axis hides and lends the X axis its colour and range.
    runner->pick = CScopeView::kXSourceBase + 2;
    view->ShowContextMenu(0, {10, 10});
    // Both references are used across later menus, so the view has to change these axes in place
    // and not rebuild them.
    CXAxis& x = *view->XAxes().front();
    CYAxis& b = *view->YAxes()[1];
    EXPECT_EQ(x.sourceId, CH_B);
    EXPECT_EQ(x.colour, b.colour);
    EXPECT_EQ(x.rangeMax, b.GetVisibleRange().hi);
    EXPECT_FALSE(b.visible);
    // The ticks are refreshed before reading. Menu keys equal the offsets from kXSourceBase, so
    // offset 2 for B shows up as a tick on key 2.
    view->FillXSourceMenu();
    EXPECT_EQ(view->XSourceMenu().at(0).flags, 0u);
    EXPECT_EQ(view->XSourceMenu().at(2).flags, Kit::MF_CHECKED);
    // B again (now ticked) goes back to time.
    view->ShowContextMenu(0, {10, 10});
    EXPECT_EQ(x.sourceId, CH_TIME);
    EXPECT_TRUE(b.visible);

    // The channel that feeds the X axis cannot be shown from the axis list.
    runner->pick = CScopeView::kXSourceBase + 1;
    // Now A feeds the X axis and is hidden; the axis command that follows would show it if it were
    // a plain toggle.
    view->ShowContextMenu(0, {10, 10});
    runner->pick = CScopeView::kAxisListBase + 0;
    view->ShowContextMenu(0, {10, 10});
    EXPECT_FALSE(view->YAxes()[0]->visible);
    // Another one toggles.
    runner->pick = CScopeView::kAxisListBase + 1;
    view->ShowContextMenu(0, {10, 10});
    // B became visible again when the X axis went back to time, so a single toggle hides it.
    EXPECT_FALSE(view->YAxes()[1]->visible);

    // Sub-markers "3": only the third entry is ticked.
    runner->pick = CScopeView::kSubMarkerBase + 2;
    view->ShowContextMenu(0, {10, 10});
    for (const auto& [key, entry] : view->SubMarkerMenu()) {
        EXPECT_EQ(entry.flags, key == 2 ? Kit::MF_CHECKED : 0u) << key;
    }

    // 323 and 324 do nothing; close removes this view's measurements and asks to go.
    view->OnCommand(323);
    view->OnCommand(324);
    // The first number is the view id: two entries belong to view 1 and one to view 2, which alone
    // must survive the close.
    store.SetSection<STORE_MEASURE_LIST>({MeasureItem{1, 1, 0, 3, 0}, MeasureItem{2, 1, 0, 3, 0}, MeasureItem{1, 2, 1, 4, 0}});
    runner->pick = CScopeView::kCloseView;
    view->ShowContextMenu(0, {10, 10});
    const auto items2 = store.GetSection<STORE_MEASURE_LIST>();
    ASSERT_EQ(items2.size(), 1u);
    EXPECT_EQ(items2[0].viewId, 2);
    EXPECT_EQ(store.GetSection<STORE_VIEW_RECORD>().requestFlag, 1);
}

TEST_F(ScopeViewToolsTest, AskingForAViewOfAnotherKindKeepsThisViewsOwnKind)
{
    MakeView();
    runner->pick = CScopeView::kNewSpectrumView;
    view->ShowContextMenu(0, {10, 10});
    const ViewStateRecord request = store.GetSection<STORE_VIEW_RECORD>();
    EXPECT_EQ(request.viewKind, VIEW_KIND_SPECTRUM);
    // Asking for a new view leaves the flag at 0, whereas closing a view sets it to 1.
    EXPECT_EQ(request.requestFlag, 0);
    EXPECT_EQ(request.viewId, 1);
    // What the view publishes next still describes a time-domain view.
    EXPECT_EQ(view->ViewRecord().viewKind, VIEW_KIND_SCOPE);
    // The store still holds the requested spectrum kind; publishing overwrites it with the view's
    // own record.
    view->PublishViewState();
    EXPECT_EQ(store.GetSection<STORE_VIEW_RECORD>().viewKind, VIEW_KIND_SCOPE);
}

TEST_F(ScopeViewToolsTest, FreshViewHasTenSubMarkerEntriesAndDefaultAutoRange)
{
    MakeView();
    // Asserted first, since the lookups below would throw on a missing key.
    ASSERT_EQ(view->SubMarkerMenu().size(), 10u);
    EXPECT_EQ(view->SubMarkerMenu().at(0).flags, Kit::MF_CHECKED);
    // The text is one more than the key, so key 9 reads "10".
    EXPECT_EQ(view->SubMarkerMenu().at(9).text, L"10");
    EXPECT_EQ(view->ReferenceAxisId(), -1);
}

// A subscriber that, when the view publishes, needs the view lock on another thread (as a
// replay or a range change delivered elsewhere would).
class LockProbe : public CSubscriber {
public:
    explicit LockProbe(CScopeView& view) : view_(view) {}
    int OnMessage(const OscMessage* message) override
    {
        if (IsMessage(*message, MSG_CAT_VIEW, MSG_VIEW_RECORD_SAVED) ||
            IsMessage(*message, MSG_CAT_VIEW, MSG_VIEW_TRIGGER_DRAGGED)) {
            // The attempt needs a thread of its own: the publishing thread may be the one that
            // holds the lock, and trying again from there would prove nothing.
            auto other = std::async(std::launch::async, [this] {
                std::unique_lock lock(view_.ViewLock(), std::defer_lock);
                // Returns at once, so a held lock is reported as false and does not hang the test;
                // a lock that was gained is released when the task ends.
                return lock.try_lock();
            });
            ++published;
            // Waiting for the result keeps the publisher inside this call, so the attempt falls
            // within the publication.
            if (!other.get()) ++heldWhilePublishing;
        }
        return 0;
    }
    int published = 0;
    int heldWhilePublishing = 0;

private:
    CScopeView& view_;
};

TEST_F(ScopeViewToolsTest, PublishesOnlyAfterReleasingTheViewLock)
{
    MakeView();
    LockProbe probe(*view);
    hub.Subscribe(&probe, true);
    store.SetMouseTool(TOOL_SELECT);
    Click(PlotPoint(0.5f, 0.5f));
    view->OnShowWindow(true);
    // Guards against an empty pass: with nothing published, the count of held locks would be zero
    // as well.
    EXPECT_GE(probe.published, 2);
    EXPECT_EQ(probe.heldWhilePublishing, 0);
    // The probe is a local and the hub outlives it, so it must be removed before the test returns.
    hub.Unsubscribe(&probe, true);
}

} // namespace
} // namespace Tessaryn::UI::Testing
