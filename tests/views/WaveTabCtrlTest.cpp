// Tab strip: page lists, tab layout, scrolling, selection, moving pages between strips and
// dragging a tab out; the kit alone, then once on real widgets.
#include "views/WaveTabCtrl.h"

#include "core/ScopeStateStore.h"
#include "platform/RecordingCanvas.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/support/KitWithoutDisplay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

class Page : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"Page"; }
};

// Stands for the main window and keeps each tab drop it receives, in order of arrival.
class Parent : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"Parent"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        // The page id travels in the first parameter and the point in the second. The coordinates
        // are read as signed values, so a point left of the strip stays negative.
        if (msg == WM_TAB_PAGE_DROPPED) drops.push_back({static_cast<int>(w), Kit::GET_X_LPARAM(l), Kit::GET_Y_LPARAM(l)});
        return CWindowWnd::HandleMessage(msg, w, l);
    }
    struct Drop { int id, x, y; };
    std::vector<Drop> drops;
};

std::vector<int> Ids(const std::deque<TabPage>& list)
{
    std::vector<int> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
}

// Runs the strip without real widgets. Strips made by a test are local to its body and are gone
// before TearDown destroys the pages and the parent.
class TabStrip : public Testing::KitWithoutDisplay {
protected:
    void SetUp() override
    {
        // The base class comes first here and last in TearDown, so windows are created and
        // destroyed only while its kit setup is in force.
        KitWithoutDisplay::SetUp();
        parent.Create(nullptr, L"main", 0, 0);
        for (int i = 0; i < 6; ++i) pages[i].Create(parent.GetHWND(), L"view", Kit::WS_CHILD, 0);
    }
    void TearDown() override
    {
        for (auto& p : pages) p.DestroyWindow();
        parent.DestroyWindow();
        KitWithoutDisplay::TearDown();
    }
    // Page id n always uses pages[n - 1], so firstId + pageCount - 1 must not exceed 6, and two
    // strips in one test need separate id ranges. Each added page becomes the selected one, which
    // leaves the last page selected.
    std::unique_ptr<CWaveTabCtrl> Strip(int width, int pageCount, int firstId = 1)
    {
        auto s = std::make_unique<CWaveTabCtrl>();
        s->SetStore(&store);
        EXPECT_TRUE(s->Create(parent.GetHWND(), Kit::RECT{0, 0, width, 200}));
        for (int i = 0; i < pageCount; ++i) {
            EXPECT_TRUE(s->AddPage(&pages[firstId - 1 + i], L"Page " + std::to_wstring(firstId + i), firstId + i));
            s->UpdateTabs();
        }
        return s;
    }
    // Also packs width and height for WM_SIZE, which uses the same layout of the parameter.
    Kit::LPARAM Point(int x, int y) { return Kit::MAKELPARAM(x, y); }

    ScopeStateStore store;
    Parent parent;
    Page pages[6];
};

} // namespace

TEST_F(TabStrip, LayoutAndCapacity)
{
    auto s = Strip(300, 4);
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{1, 2, 3, 4}));
    std::vector<int> lefts;
    for (const auto& p : s->Visible()) lefts.push_back(p.tab.left);
    // Tabs are 60 px wide with a gap of 1 px, starting at 2: 2, 63, 124, 185.
    EXPECT_EQ(lefts, (std::vector<int>{2, 63, 124, 185}));
    EXPECT_EQ(s->Visible()[0].tab, (Kit::RECT{2, 0, 62, 23}));
    EXPECT_FALSE(s->ScrollBarShown());
    s->AddPage(&pages[4], L"Page 5", 5);
    s->UpdateTabs();
    EXPECT_EQ(s->Visible().size(), 4u);
    // Width 300 has room for (300 - 38) / 60 = 4 tabs, so the fifth page pushes the first one out
    // to the left.
    EXPECT_EQ(Ids(s->HiddenLeft()), (std::vector<int>{1}));
    EXPECT_TRUE(s->ScrollBarShown());
    // The bar is 30 px wide and ends 8 px before the right edge; together these are the 38 px that
    // the layout holds back.
    EXPECT_EQ(s->ScrollBarRect(), (Kit::RECT{262, 0, 292, 23}));
    // The page area leaves 4 px at the left, right and bottom, and starts 2 px below the 23 px tab
    // row.
    EXPECT_EQ(s->PageArea(), (Kit::RECT{4, 25, 296, 196}));

    // Width 155: the page add keeps two tabs, the layout only one.
    auto narrow = Strip(155, 0);
    // The fixture's six pages are all in use by now, so the narrow strip needs one more.
    Page extra;
    extra.Create(parent.GetHWND(), L"view", Kit::WS_CHILD, 0);
    EXPECT_TRUE(narrow->AddPage(&pages[5], L"a", 6));
    EXPECT_EQ(narrow->Visible().size(), 1u);
    EXPECT_TRUE(narrow->AddPage(&extra, L"b", 7));
    EXPECT_EQ(narrow->Visible().size(), 2u); // (155 - 34) / 60 = 2
    narrow->LayoutTabs();
    EXPECT_EQ(narrow->Visible().size(), 1u); // (155 - 38) / 60 = 1

    // Null and destroyed windows are refused.
    EXPECT_FALSE(s->AddPage(nullptr, L"x", 9));
    Page gone;
    gone.Create(parent.GetHWND(), L"gone", Kit::WS_CHILD, 0);
    gone.DestroyWindow();
    // The Page object still exists, but its window does not, and that is enough for a refusal.
    EXPECT_FALSE(s->AddPage(&gone, L"x", 9));
}

TEST_F(TabStrip, WideningBringsPagesBackLeftFirst)
{
    auto s = Strip(180, 5); // two tabs: 1, 2, 3 hidden to the left
    EXPECT_EQ(Ids(s->HiddenLeft()), (std::vector<int>{1, 2, 3}));
    // Scrolling left brings back the nearest hidden page, 3, and pushes 5 out on the right, so the
    // count of visible tabs stays at two.
    s->Scroll(CWaveTabCtrl::SB_LINELEFT);
    EXPECT_EQ(Ids(s->HiddenLeft()), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{3, 4}));
    EXPECT_EQ(Ids(s->HiddenRight()), (std::vector<int>{5}));
    TabStripRecord rec;
    s->GetLayout(rec);
    // The saved order runs through hidden left, visible and hidden right, so it does not depend on
    // the scroll position.
    EXPECT_EQ(rec.pageIds, (std::vector<int>{1, 2, 3, 4, 5}));
    // The selection may be a page that is scrolled out of view.
    EXPECT_EQ(rec.selectedPageId, 5);

    // Pages hidden on the left fill the new room before those on the right, so 1 and 2 return and
    // 5 still waits.
    s->SendMessage(Kit::WM_SIZE, 0, Point(300, 200)); // room for four
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Ids(s->HiddenRight()), (std::vector<int>{5}));
    s->SendMessage(Kit::WM_SIZE, 0, Point(400, 200));
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(s->ScrollBarShown());
}

TEST_F(TabStrip, ScrollArrows)
{
    auto s = Strip(180, 3); // 1 hidden left, 2 and 3 shown
    const Kit::RECT bar = s->ScrollBarRect();
    // Points 5 px inside each end of the 30 px bar, one on each arrow. The strip's width does not
    // change in this test, so the rectangle stays valid.
    const int leftArrow = bar.left + 5, rightArrow = bar.right - 5;
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(rightArrow, 10)); // nothing hidden to the right
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{2, 3}));
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(leftArrow, 10));
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(s->HiddenRight()), (std::vector<int>{3}));
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(leftArrow, 10)); // hidden-left empty: nothing
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{1, 2}));
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(rightArrow, 10)); // exactly one page each way
    EXPECT_EQ(Ids(s->HiddenLeft()), (std::vector<int>{1}));
    EXPECT_EQ(Ids(s->Visible()), (std::vector<int>{2, 3}));
    EXPECT_TRUE(s->HiddenRight().empty());
}

TEST_F(TabStrip, SelectionShowsOnePage)
{
    auto s = Strip(300, 3);
    EXPECT_EQ(s->SelectedId(), 3);
    // The second tab covers x 63 to 123.
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(70, 10)); // second tab
    EXPECT_EQ(s->SelectedId(), 2);
    EXPECT_TRUE(pages[1].IsWindowVisible());
    EXPECT_FALSE(pages[0].IsWindowVisible());
    EXPECT_FALSE(pages[2].IsWindowVisible());
    // An unknown id hides the page that was showing, yet the strip still reports 2 as selected.
    s->SelectPage(42); // not shown: everything hidden, selection kept
    EXPECT_EQ(s->SelectedId(), 2);
    EXPECT_FALSE(pages[1].IsWindowVisible());
}

TEST_F(TabStrip, DraggingATabOut)
{
    auto s = Strip(300, 2);
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(10, 10)); // press on tab 1
    s->SendMessage(Kit::WM_LBUTTONUP, 0, Point(100, 100)); // released over the strip
    // A drop is posted, not sent, so the queue must be emptied before looking. Without this the
    // check for no drops would pass even if one were waiting.
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_TRUE(parent.drops.empty());
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(10, 10));
    s->SendMessage(Kit::WM_LBUTTONUP, 0, Point(-40, 250)); // left of and below the strip
    // The first release ends the capture, so a repeated one has no tab to drop.
    s->SendMessage(Kit::WM_LBUTTONUP, 0, Point(-40, 250)); // no second drop without a press
    Kit::MessageDispatcher::Instance().ProcessPending();
    ASSERT_EQ(parent.drops.size(), 1u);
    EXPECT_EQ(parent.drops[0].id, 1);
    // The point arrives as the strip received it, in the strip's own coordinates.
    EXPECT_EQ(parent.drops[0].x, -40);
    EXPECT_EQ(parent.drops[0].y, 250);
    // The point is inside the strip but below the 23 px tab row.
    s->SendMessage(Kit::WM_LBUTTONDOWN, 0, Point(250, 100)); // not on a tab: no capture
    s->SendMessage(Kit::WM_LBUTTONUP, 0, Point(-40, 250));
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(parent.drops.size(), 1u);
}

TEST_F(TabStrip, MovePageBetweenStrips)
{
    auto source = Strip(300, 3, 1);
    auto target = Strip(300, 1, 4);
    EXPECT_FALSE(target->MovePage(*source, std::nullopt)); // missing position: nothing moves
    // Positions count from 0 among the source's three tabs, so 7 is out of range.
    EXPECT_FALSE(target->MovePage(*source, 7));
    EXPECT_EQ(source->Visible().size(), 3u);

    ASSERT_TRUE(target->MovePage(*source, 1)); // page 2
    EXPECT_EQ(Ids(source->Visible()), (std::vector<int>{1, 3}));
    EXPECT_EQ(Ids(target->Visible()), (std::vector<int>{4, 2}));
    // The moved page becomes the target's selection, while the source keeps its own because page 3
    // did not move.
    EXPECT_EQ(target->SelectedId(), 2);
    EXPECT_EQ(source->SelectedId(), 3);
    // The page's window must become a child of the target; otherwise it would still be shown
    // inside the source strip.
    EXPECT_EQ(pages[1].GetParentHWND(), target->GetHWND());
    EXPECT_TRUE(pages[1].IsWindowVisible());
    EXPECT_TRUE(pages[2].IsWindowVisible());
    // Each strip shows one page, so the target's former page 4 gives way to the new one.
    EXPECT_FALSE(pages[3].IsWindowVisible());
}

// A title wider than its tab is written smaller to fit, a short one at the usual size.
TEST_F(TabStrip, ATitleWiderThanItsTabIsWrittenSmallerNotCut)
{
    auto s = Strip(300, 1);
    ASSERT_TRUE(s->AddPage(&pages[1], L"Spectrum", 2));
    s->UpdateTabs();
    RecordingCanvas c(300, 200);
    s->Render(c, 1);
    const auto texts = c.CallsOf("DrawText");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].fontPixels, 12.0f);  // "Page 1"
    const CanvasCall& wide = texts[1];
    ASSERT_EQ(wide.text, L"Spectrum");
    EXPECT_LT(wide.fontPixels, 12.0f);
    // The title is measured again at the recorded size, so the check holds whatever size the strip
    // chose.
    Font font;
    font.pixelSize = wide.fontPixels;
    EXPECT_LE(c.MeasureText(wide.text, font).w, wide.numbers[2]);  // within its box
}

TEST_F(TabStrip, FrameOfTheSelectedView)
{
    auto s = Strip(300, 2);
    RecordingCanvas c(300, 200);
    s->Render(c, 2); // page 2 is the strip's selection and the selected view
    auto rects = c.CallsOf("DrawRectangle");
    ASSERT_EQ(rects.size(), 1u);
    // One pixel less than 300 x 200, so that the outline falls inside the strip.
    EXPECT_EQ(rects[0].numbers, (std::vector<float>{0, 0, 299, 199}));
    // The selected tab (page 2) stands out from the others: its own face and a mark.
    std::vector<std::uint32_t> faces;
    for (const auto& call : c.CallsOf("FillRectangle"))
        faces.push_back(call.color);
    EXPECT_EQ(std::count(faces.begin(), faces.end(), CWaveTabCtrl::kSelectedFace), 1);
    EXPECT_EQ(std::count(faces.begin(), faces.end(), CWaveTabCtrl::kSelectedMark), 1);
    EXPECT_NE(CWaveTabCtrl::kSelectedFace, CWaveTabCtrl::kFace);
    c.ClearCalls();
    // Page 1 is in this strip but is not its selected tab, so the strip draws no frame.
    s->Render(c, 1);
    EXPECT_TRUE(c.CallsOf("DrawRectangle").empty());
    EXPECT_EQ(c.Texts(), (std::vector<std::wstring>{L"Page 1", L"Page 2"}));

    // The strip that now frames the selected view takes the frame from the other one.
    auto other = Strip(300, 1, 3);
    ViewStateRecord rec;
    rec.viewId = 2;
    store.SetSection<STORE_VIEW_RECORD>(rec);
    // The framed strip is worked out on repaint, so storing the view id alone would not change it.
    s->Repaint();
    EXPECT_EQ(CWaveTabCtrl::FramedStrip(), s.get());
    rec.viewId = 3;
    store.SetSection<STORE_VIEW_RECORD>(rec);
    other->Repaint();
    EXPECT_EQ(CWaveTabCtrl::FramedStrip(), other.get());
    other.reset();
    // The framed strip is shared by all strips, so a destroyed one must take itself out or a
    // dangling pointer would remain.
    EXPECT_EQ(CWaveTabCtrl::FramedStrip(), nullptr);
}

// On real widgets: the moved page's widget changes its parent, and a tab dragged out of the
// strip posts one drop to the parent window.
TEST(TabStripOnQt, ReparentsAPageAndPostsADrop)
{
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::IWindowBackend* previous = Kit::GetWindowBackend();
    Kit::SetWindowBackend(&backend);
    {
        // The windows live in a block of their own, so they are gone before the previous backend
        // is put back.
        Parent parent;
        parent.Create(nullptr, L"main", 0, 0, 0, 0, 800, 400);
        ScopeStateStore store;
        CWaveTabCtrl left, right;
        left.SetStore(&store);
        right.SetStore(&store);
        ASSERT_TRUE(left.Create(parent.GetHWND(), Kit::RECT{0, 0, 400, 300}));
        ASSERT_TRUE(right.Create(parent.GetHWND(), Kit::RECT{400, 0, 800, 300}));
        Page a, b;
        a.Create(left.GetHWND(), L"a", Kit::WS_CHILD, 0);
        b.Create(left.GetHWND(), L"b", Kit::WS_CHILD, 0);
        left.AddPage(&a, L"A", 1);
        left.AddPage(&b, L"B", 2);
        left.UpdateTabs();
        // Fetched before the move, so the later checks show that the same widget was given a new
        // parent and not replaced by another.
        QWidget* aWidget = QtKit::QtKitBackend::WidgetOf(a);
        ASSERT_NE(aWidget, nullptr);
        EXPECT_EQ(aWidget->parentWidget(), QtKit::QtKitBackend::WidgetOf(left));

        ASSERT_TRUE(right.MovePage(left, left.FindPage(1)));
        EXPECT_EQ(aWidget->parentWidget(), QtKit::QtKitBackend::WidgetOf(right));
        EXPECT_EQ(a.GetParentHWND(), right.GetHWND());

        QWidget* strip = QtKit::QtKitBackend::WidgetOf(left);
        // Page 1 has moved away, so page 2 now has the first tab and its id is the one expected in
        // the drop.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
        // The strip is 400 px wide, so x 500 is outside it even though it lies over the other
        // strip.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 20), strip->mapToGlobal(QPointF(500, 20)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &release);
        // The posted drop may need several rounds of events. The loop stops as soon as it arrives
        // and gives up after 20 rounds, so a missing drop fails the test instead of hanging it.
        for (int i = 0; i < 20 && parent.drops.empty(); ++i) QApplication::processEvents();
        ASSERT_EQ(parent.drops.size(), 1u);
        EXPECT_EQ(parent.drops[0].id, 2);
        EXPECT_EQ(left.FramedStrip(), nullptr);
        // Children go before their parents: the pages, then the strips, then the main window.
        a.DestroyWindow();
        b.DestroyWindow();
        left.DestroyWindow();
        right.DestroyWindow();
        parent.DestroyWindow();
    }
    QApplication::processEvents();
    Kit::SetWindowBackend(previous);
}
