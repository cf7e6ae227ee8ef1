// Virtual kit lists in the Qt binding: a model over the list's row source that asks only for the
// rows it paints, refills that keep the scroll position and the selection, and the left press
// an XML window hears over its controls.
#include "core/DuiLibXMLWnd.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/qt/QtKitOverTempSkin.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>

using namespace Kit;
using Tessaryn::CDuiLib_XMLWnd;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// The tests rely on these details: two header columns as in CountingSource, a list only 200 high
// so that few rows fit, and btnOff disabled for the mouse press test.
const char* kLayout = R"(<Window size="400,300">
  <VerticalLayout>
    <Button name="btnTop" height="40" text="top"/>
    <List name="listRows" virtual="true" height="200">
      <ListHeader><ListHeaderItem text="#"/><ListHeaderItem text="Data"/></ListHeader>
    </List>
    <Button name="btnOff" height="40" text="off" enabled="false"/>
  </VerticalLayout>
</Window>)";

// Rows numbered from a base; counts the cells asked for and the highest row.
class CountingSource : public IListRowSource {
public:
    // The base shows up in column 0, so a cell tells which source it came from: row 3000 over base
    // 7 reads "3007".
    CountingSource(int rows, int base) : rows_(rows), base_(base) {}
    int RowCount() const override { return rows_; }
    int ColumnCount() const override { return 2; }
    std::wstring CellText(int row, int column) const override
    {
        ++calls;
        // Raises the maximum without a lock. When the exchange fails, seen is reloaded, and the
        // loop ends once the row is stored or a value at least as high is there. With 5 stored,
        // row 9 makes it 9, and a later row 7 changes nothing.
        int seen = highest.load();
        while (row > seen && !highest.compare_exchange_weak(seen, row)) {
        }
        return column == 0 ? std::to_wstring(base_ + row) : L"0x55";
    }
    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> highest{-1};

private:
    int rows_, base_;
};

// Records what reaches the window: row notifications as texts like "itemclick:12", and the points
// of left presses. Presses are passed on to the base class, so the window behaves as usual.
class ListDialog : public CDuiLib_XMLWnd {
public:
    ListDialog() : CDuiLib_XMLWnd(L"UIXml/Virtual.xml") {}
    std::vector<std::wstring> seen;
    std::vector<POINT> presses;
    void OnRow(TNotifyUI& msg) { seen.push_back(msg.sType + L":" + std::to_wstring(msg.wParam)); }
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_LBUTTONDOWN)
            presses.push_back(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        return CDuiLib_XMLWnd::HandleMessage(msg, w, l);
    }
    DUI_DECLARE_MESSAGE_MAP(ListDialog)
};

// Both notifications of the list go to one handler, so seen also keeps the order in which they
// came.
DUI_BEGIN_MESSAGE_MAP(ListDialog, CDuiLib_XMLWnd)
DUI_ON_ITEMCLICK_CTRNAME(L"listRows", OnRow)
DUI_ON_ITEMSELECT_CTRNAME(L"listRows", OnRow)
DUI_END_MESSAGE_MAP()

class VirtualList : public TestSupport::QtKitOverTempSkin {
protected:
    // The layout must be on disk and the backend in force before Create, and the controls and
    // widgets can be looked up only after it. The window is shown because the tests need painting
    // and mouse input.
    void SetUp() override
    {
        SetUpWithLayout("Virtual.xml", kLayout);
        dlg_.Create(nullptr, L"Virtual", UI_WNDSTYLE_FRAME, 0);
        list_ = dlg_.FindControlAs<CListUI>(L"listRows");
        view_ = qobject_cast<QTreeView*>(QtKitBackend::WidgetOf(dlg_, list_));
        QtKitBackend::WidgetOf(dlg_)->show();
    }
    // The window goes first, while the backend that made its widgets is still in force; the base
    // class then puts the previous one back.
    void TearDown() override
    {
        dlg_.DestroyWindow();
        QtKitOverTempSkin::TearDown();
    }
    // Call after a change to the list and before looking at view_, so that the backend's pending
    // work and Qt's queued events are done.
    void Settle()
    {
        backend_->FlushAll();
        QCoreApplication::processEvents();
    }

    ListDialog dlg_;
    CListUI* list_ = nullptr;
    QTreeView* view_ = nullptr;
};

}  // namespace

TEST_F(VirtualList, AMillionRowsAskOnlyForThePaintedOnes)
{
    ASSERT_NE(view_, nullptr);
    auto source = std::make_shared<CountingSource>(1000000, 0);
    list_->SetRowSource(source);
    EXPECT_EQ(list_->GetCount(), 0);  // no row controls
    EXPECT_EQ(list_->GetRowCount(), 1000000);
    Settle();
    ASSERT_EQ(view_->model()->rowCount(), 1000000);
    EXPECT_EQ(view_->model()->headerData(1, Qt::Horizontal).toString(), "Data");
    static_cast<void>(QTest::qWaitFor([&] { return source->calls > 0; }, 2000));  // the repaint below asks at the latest
    view_->viewport()->repaint();
    EXPECT_GT(source->calls.load(), 0);
    // Both limits are generous: 100 rows of two columns are 200 cells, so 2000 calls leave room
    // for about ten such paints, yet asking for the whole model would break them at once.
    EXPECT_LT(source->highest.load(), 100);
    EXPECT_LT(source->calls.load(), 2000);
}

TEST_F(VirtualList, RefillKeepsScrollAndSelectionAndClicksGoByRowIndex)
{
    list_->SetRowSource(std::make_shared<CountingSource>(5000, 0));
    Settle();
    view_->scrollTo(view_->model()->index(3000, 0), QAbstractItemView::PositionAtTop);
    const int scroll = view_->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    // The row now at the top of the view. It is clicked at its centre, and the tests below compare
    // with its index instead of assuming 3000.
    const QModelIndex shown = view_->indexAt(QPoint(5, 5));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, view_->visualRect(shown).center());
    EXPECT_EQ(dlg_.seen, (std::vector<std::wstring>{L"itemclick:" + std::to_wstring(shown.row()),
                                                     L"itemselect:" + std::to_wstring(shown.row())}));
    dlg_.seen.clear();

    // More rows and another base: the same row must stay selected and in place, but its text must
    // come from the new source, its index plus 7.
    list_->SetRowSource(std::make_shared<CountingSource>(6000, 7));  // the next results
    Settle();
    EXPECT_EQ(view_->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(list_->GetCurSel(), shown.row());
    EXPECT_EQ(view_->selectionModel()->currentIndex().row(), shown.row());
    EXPECT_EQ(view_->model()->data(view_->model()->index(shown.row(), 0)).toString(),
              QString::number(shown.row() + 7));
    EXPECT_TRUE(dlg_.seen.empty());  // a refill raises nothing

    list_->SetRowSource(std::make_shared<CountingSource>(10, 0));  // the selected row is gone
    Settle();
    EXPECT_EQ(list_->GetCurSel(), -1);
    EXPECT_FALSE(view_->selectionModel()->hasSelection());
}

// Qt does not hand mouse presses to a disabled widget, yet the window must hear this one, exactly
// once and in its own coordinates, not the button's. The click on the enabled list then adds one
// more press, for a total of two.
TEST_F(VirtualList, LeftPressOverAnyControlReachesTheWindowOnce)
{
    auto* off = qobject_cast<QPushButton*>(QtKitBackend::WidgetOf(dlg_, dlg_.FindControl(L"btnOff")));
    ASSERT_NE(off, nullptr);
    ASSERT_FALSE(off->isEnabled());
    QWidget* window = QtKitBackend::WidgetOf(dlg_);
    const QPoint at = off->mapTo(window, QPoint(10, 5));
    QTest::mousePress(off, Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseRelease(off, Qt::LeftButton, {}, QPoint(10, 5));
    ASSERT_EQ(dlg_.presses.size(), 1u);
    EXPECT_EQ(dlg_.presses[0].x, at.x());
    EXPECT_EQ(dlg_.presses[0].y, at.y());
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(dlg_.presses.size(), 2u);
}
