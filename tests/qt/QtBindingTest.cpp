// The Qt binding on the offscreen platform: the mirror of a control tree, real input turned into
// notifications, modal dialogs in a nested loop, a view's front buffer and its mouse messages.
#include "core/DuiLibXMLWnd.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/KitStyle.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/WindowPicture.h"
#include "tests/qt/QtKitOverTempSkin.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>
#include <QScreen>
#include <QScrollBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Kit;
using Tessaryn::CDuiLib_XMLWnd;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// The hidden combo item sits between the two visible ones, so positions in the widget and in the
// control must agree even when an item cannot be chosen: Scope is 0, Hidden is 1, Logic is 2.
// Tests depend on these indexes, on the window size of 300 by 160 and on the initial texts.
const char* kLayout = R"(<Window size="300,160">
  <VerticalLayout>
    <Label name="lblStatus" text="idle"/>
    <Edit name="editLevel" text="1"/>
    <Combo name="comboMode"><ListLabelElement text="Scope"/><ListLabelElement text="Hidden" visible="false"/>
      <ListLabelElement text="Logic"/></Combo>
    <HorizontalLayout><Button name="btnOK" text="OK"/><Button name="btnHelp" text="Help"/></HorizontalLayout>
  </VerticalLayout>
</Window>)";

// Each handler appends one string to seen, so a test compares the whole vector and catches a
// notification that is lost, doubled or out of order. btnHelp has no entry in the map below; its
// click arrives through the base class, which calls the overridden OnBtnHelpClicked.
class Dialog : public CDuiLib_XMLWnd {
public:
    // The path stays the same for most tests. A test that needs another layout writes over that
    // file before Create, or names another file through SetSkinFileForTest.
    Dialog() : CDuiLib_XMLWnd(L"UIXml/Binding.xml") {}
    // Call this between construction and Create, as the tests do, so that the window is built from
    // the other layout.
    void SetSkinFileForTest(std::wstring file) { SetSkinFile(std::move(file)); }
    std::vector<std::wstring> seen;
    void OnBtnHelpClicked(TNotifyUI&) override { seen.push_back(L"help"); }
    // wParam carries the index of the chosen item, so choosing Logic in kLayout records
    // "itemselect:2".
    void OnMode(TNotifyUI& msg) { seen.push_back(L"itemselect:" + std::to_wstring(msg.wParam)); }
    // One handler serves both edit notifications, and sType tells them apart. The text is read
    // from the control rather than from the Qt widget, so the recorded string also shows that the
    // control already held the new text when the notification came.
    void OnEdit(TNotifyUI& msg) { seen.push_back(msg.sType + L":" + msg.pSender->GetText()); }
    DUI_DECLARE_MESSAGE_MAP(Dialog)
};

DUI_BEGIN_MESSAGE_MAP(Dialog, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_ITEMSELECT_CTRNAME(L"comboMode", OnMode)
DUI_ON_TEXTCHANGED_CTRNAME(L"editLevel", OnEdit)
DUI_ON_RETURN_CTRNAME(L"editLevel", OnEdit)
DUI_END_MESSAGE_MAP()

class QtBinding : public TestSupport::QtKitOverTempSkin {
protected:
    // The layout file has to exist before a test creates its window, so it is written here for
    // each test.
    void SetUp() override { SetUpWithLayout("Binding.xml", kLayout); }
    template <class T>
    T* Mirror(Dialog& d, const wchar_t* name)
    {
        // qobject_cast gives null when the widget is of another class as well as when there is
        // none, so a null result also means that a control was mirrored as the wrong kind of
        // widget.
        return qobject_cast<T*>(QtKitBackend::WidgetOf(d, d.FindControl(name)));
    }
};

TEST_F(QtBinding, MirrorsTheTreeAndFollowsChangesMadeOnWorkerThreads)
{
    Dialog dlg;
    dlg.Create(nullptr, L"Binding", UI_WNDSTYLE_FRAME, 0);
    // No turn of the event loop comes between Create and this lookup: the widgets must exist as
    // soon as Create returns.
    auto* label = Mirror<QLabel>(dlg, L"lblStatus");
    auto* ok = Mirror<QPushButton>(dlg, L"btnOK");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(label->text(), "idle");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(QtKitBackend::WidgetOf(dlg)->size(), QSize(300, 160));

    // Three kinds of change are made off the GUI thread: text, visibility and enabled state. The
    // join only proves that the calls returned; the widgets belong to the GUI thread and get the
    // changes there.
    std::thread worker([&] {
        dlg.FindControl(L"lblStatus")->SetText(L"running");
        dlg.FindControl(L"btnHelp")->SetVisible(false);
        dlg.FindControl(L"btnOK")->SetEnabled(false);
    });
    worker.join();
    // qWaitFor keeps the event loop running while it polls, which a plain sleep would not do. The
    // two checks after it have no wait of their own, so they also need the later changes to have
    // arrived by the time the label shows its new text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == "running"; }, 5000));
    // isHidden asks about the widget's own state. isVisible would also be false whenever the
    // window around it is off the screen, and would prove nothing here.
    EXPECT_TRUE(Mirror<QPushButton>(dlg, L"btnHelp")->isHidden());
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(QtBinding, RealInputRaisesTheKitsNotifications)
{
    Dialog dlg;
    dlg.Create(nullptr, L"Binding", UI_WNDSTYLE_FRAME, 0);
    QTest::mouseClick(Mirror<QPushButton>(dlg, L"btnHelp"), Qt::LeftButton);
    auto* combo = Mirror<QComboBox>(dlg, L"comboMode");
    ASSERT_NE(combo, nullptr);
    // The hidden item is counted too. Leaving it out of the box would shift Logic from 2 to 1 and
    // break the index passed in the notification.
    ASSERT_EQ(combo->count(), 3);
    // activated is the signal QComboBox sends for a choice by the user. Emitting it by hand does
    // not move the box's current index, so the index of 2 checked below has to be set by the
    // binding.
    emit combo->activated(2);
    emit combo->activated(2);  // already selected: nothing
    emit combo->activated(1);  // hidden: refused, the box goes back
    EXPECT_EQ(combo->currentIndex(), 2);
    // Three signals leave one itemselect: the second chooses what is already selected and the
    // third chooses the hidden item. The help click comes first because it was made first.
    EXPECT_EQ(dlg.seen, (std::vector<std::wstring>{L"help", L"itemselect:2"}));

    // Enter and Escape on the dialog close nothing.
    QWidget* window = QtKitBackend::WidgetOf(dlg);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Escape);
    // A close that was only posted would not show in IsClosed yet, so the loop gets a turn before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.IsClosed());
    window->resize(500, 400);
    // The count is still 0 after creation, input and a resize to 500 by 400: the paint manager has
    // run no layout of its own, and the widgets are placed on the Qt side.
    EXPECT_EQ(dlg.GetPaintManager().GetLayoutCount(), 0);
}

TEST_F(QtBinding, AListThatHoldsMoreThanItShowsHasAScrollBar)
{
    // A list as long as the time bases, opened on an item in its middle, and a short one.
    std::string items;
    // Gives items "0 s/div" to "30 s/div". The last index is therefore 30, and the selected 14
    // lies near the middle, which leaves items out of sight after it.
    for (int i = 0; i < 31; ++i)
        items += "<ListLabelElement text=\"" + std::to_string(i) + " s/div\"/>";
    folder_.Write("ZD350Skin/UIXml/Lists.xml",
                  "<Window size=\"300,200\"><VerticalLayout><Combo name=\"comboTime\" selectedid=\"14\">" + items +
                      "</Combo><Combo name=\"comboShort\" textcolor=\"#FF1F2933\"><ListLabelElement text=\"A\"/>"
                      "<ListLabelElement text=\"B\"/></Combo></VerticalLayout></Window>");
    Dialog dlg;
    // The file was written above under the skin folder, while the path given here starts below
    // that folder, as the one in the constructor does.
    dlg.SetSkinFileForTest(L"UIXml/Lists.xml");
    dlg.Create(nullptr, L"Lists", UI_WNDSTYLE_FRAME, 0);
    QtKitBackend::WidgetOf(dlg)->show();
    auto* combo = Mirror<QComboBox>(dlg, L"comboTime");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 31);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // The list is a window of its own that may need some turns of the loop to appear; geometry
    // read before that would not be the geometry the user sees.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    QScrollBar* bar = list->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible()) << "the items out of sight can be reached";
    // visualRect is in viewport coordinates, so a bottom edge beyond the viewport's height means
    // that item 30 is cut off or wholly below the view. This makes sure the scroll bar is really
    // needed before it is tested.
    EXPECT_LT(list->viewport()->height(), list->visualRect(list->model()->index(30, 0)).bottom());
    // Scrolling to the maximum must bring the whole last item in, not just its upper part, hence
    // contains rather than intersects below.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(30, 0))))
        << "the last item scrolls into sight";
    combo->hidePopup();

    auto* shortList = Mirror<QComboBox>(dlg, L"comboShort");
    ASSERT_NE(shortList, nullptr);
    shortList->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortList->view()->isVisible(); }, 5000));
    // The opposite case: two items fit, so a policy that shows the bar at all times would pass the
    // first half of this test and fail here.
    EXPECT_FALSE(shortList->view()->verticalScrollBar()->isVisible()) << "all of it shows";
    shortList->hidePopup();
}

TEST_F(QtBinding, EditBoxesReportTypingAndEnterWithoutClosingTheDialog)
{
    Dialog dlg;
    dlg.Create(nullptr, L"Binding", UI_WNDSTYLE_FRAME, 0);
    auto* edit = Mirror<QLineEdit>(dlg, L"editLevel");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "1");
    // The text typed goes after the existing "1", which gives "15". One key makes one textchanged,
    // and the text set from the layout at creation makes none, so seen holds exactly two entries.
    QTest::keyClicks(edit, "5");
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.seen, (std::vector<std::wstring>{L"textchanged:15", L"return:15"}));
    // The control is asked as well as the widget was: typing must flow back into the control,
    // because the program's code reads its text from there.
    EXPECT_EQ(dlg.FindControl(L"editLevel")->GetText(), L"15");
    EXPECT_FALSE(dlg.IsClosed());
}

TEST_F(QtBinding, ModalDialogRunsANestedLoopUntilAButtonClosesIt)
{
    Dialog owner;
    owner.Create(nullptr, L"Owner", UI_WNDSTYLE_FRAME, 0);
    Dialog dlg;
    dlg.Create(owner.GetHWND(), L"Dialog", UI_WNDSTYLE_DIALOG, 0);
    // The widget is fetched before ShowModal because the timer's lambda uses it while ShowModal is
    // still on the stack.
    QWidget* window = QtKitBackend::WidgetOf(dlg);
    // A dialog keeps its size: no maximise button, no resizing.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // ShowModal does not return until the dialog closes, so the input has to be queued beforehand.
    // The zero timer fires inside the nested loop. Escape is sent first and must leave the dialog
    // open; had it ended the loop, the result would not be the IDOK of the click that follows.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::mouseClick(Mirror<QPushButton>(dlg, L"btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.ShowModal(), IDOK);
}

// A window that draws itself, as a waveform view does.
class Surface : public CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"View"; }
    // Pairs of message number and LPARAM in order of arrival; the LPARAM is kept raw so that a
    // test can unpack the coordinates as a kit window would.
    std::vector<std::pair<UINT, LPARAM>> mouse;
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        // Mouse moves are left out on purpose of the count: a click may be accompanied by moves,
        // and the tests expect exactly one press and one release.
        if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEWHEEL)
            mouse.emplace_back(msg, l);
        // The message is passed on after being recorded, so the window behaves as it would without
        // the recording.
        return CWindowWnd::HandleMessage(msg, w, l);
    }
};

TEST_F(QtBinding, ViewsPresentFromAnyThreadAndGetMouseMessages)
{
    Dialog owner;
    owner.Create(nullptr, L"Owner", UI_WNDSTYLE_FRAME, 0);
    Surface view;
    view.Create(owner.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 64, 48);
    QWidget* w = QtKitBackend::WidgetOf(view);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(64, 48));
    // Present is called on a thread that may not touch widgets, so the picture has to be handed
    // over and drawn later in the GUI thread. The image has the view's own size, 64 by 48, so no
    // scaling comes into the check.
    std::thread worker([&] { view.Present(Tessaryn::ArgbImage(64, 48, 0xFF00FF00)); });
    worker.join();
    // grab renders the widget into an image even when it is not on the screen. It is repeated
    // inside the wait because the first tries may come before the picture has been taken over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->grab().toImage().pixel(10, 10) == 0xFF00FF00; }, 5000));
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(12, 34));
    ASSERT_EQ(view.mouse.size(), 2u);
    EXPECT_EQ(view.mouse[0].first, WM_LBUTTONDOWN);
    // The position is packed into one LPARAM, x in the low word and y in the high word: (12, 34)
    // is 34 * 65536 + 12 = 2228236. Values swapped or left in another window's coordinates would
    // fail these two checks.
    EXPECT_EQ(GET_X_LPARAM(view.mouse[0].second), 12);
    EXPECT_EQ(GET_Y_LPARAM(view.mouse[0].second), 34);
}

TEST_F(QtBinding, WindowPicturesShowTheChildrenAndRefuseEmptyOnes)
{
    using Tessaryn::QtKit::SaveWindowPicture;
    using ::testing::HasSubstr;
    // Builds paths inside the test's temporary folder, where the saved pictures are read back or
    // looked for.
    const auto file = [&](const char* name) { return folder_.Path() / name; };
    {
        // A dialog never shown, with a view inside that has presented a green picture.
        Dialog owner;
        owner.Create(nullptr, L"Owner", UI_WNDSTYLE_FRAME, 0);
        Surface inner;
        inner.Create(owner.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 64, 48);
        // There is no turn of the loop between Present and the save, so the saved picture must
        // already contain what was just presented.
        inner.Present(Tessaryn::ArgbImage(64, 48, 0xFF00FF00));
        // SaveWindowPicture reports through its return value: an empty string for success,
        // otherwise a message whose wording the checks below look into.
        EXPECT_EQ(SaveWindowPicture(owner, file("owner.png")), "");
        const QImage back(QString::fromStdString(file("owner.png").string()));
        EXPECT_EQ(back.size(), QSize(300, 160));
        // The point (10, 10) lies inside the 64 by 48 child at the dialog's corner, so its green
        // shows that child windows are drawn into the picture and not just the dialog's own face.
        EXPECT_EQ(back.pixel(10, 10), 0xFF00FF00u);
        // Nothing creates the folder "missing", so the picture itself is fine and only the writing
        // fails. The error comes back as text, not as an exception.
        EXPECT_THAT(SaveWindowPicture(owner, folder_.Path() / "missing" / "owner.png"), HasSubstr("cannot write"));

        // A view with nothing to show is one colour: no picture.
        Surface blank;
        blank.Create(nullptr, L"", 0, 0, 0, 0, 64, 48);
        EXPECT_THAT(SaveWindowPicture(blank, file("blank.png")), HasSubstr("empty"));
        // A refusal must leave no file behind, since a file on disk could be taken for a good
        // picture.
        EXPECT_FALSE(std::filesystem::exists(file("blank.png")));
    }
    // A window without a widget.
    SetWindowBackend(nullptr);
    // The block above has ended, so its windows were destroyed while the Qt backend was still in
    // place. This one is created with no backend and therefore has no widget to draw.
    Surface bare;
    bare.Create(nullptr, L"", 0, 0);
    EXPECT_THAT(SaveWindowPicture(bare, file("bare.png")), HasSubstr("no widget"));
    EXPECT_FALSE(std::filesystem::exists(file("bare.png")));
}

// A panel inside a view whose owner sizes it to the rows in use and hides the others (the
// cursor readout does): whichever comes first, its rows stand from the top at their own
// heights, and below its title row a minimised panel shows nothing.
TEST_F(QtBinding, AChildWindowsRowsStayAtTheTopAsRowsComeAndGo)
{
    // Five rows of 20 fill the height of 100 exactly. The file replaces the one SetUp wrote, so
    // the ordinary Dialog class loads this layout.
    folder_.Write("ZD350Skin/UIXml/Binding.xml", R"(<Window size="200,100"><VerticalLayout bkcolor="#FFFFFFFF">
  <HorizontalLayout name="title" height="20"><Label text="Panel"/></HorizontalLayout>
  <HorizontalLayout name="heading" height="20"><Label text="Name"/></HorizontalLayout>
  <HorizontalLayout name="row0" height="20"><Label text="A"/></HorizontalLayout>
  <HorizontalLayout name="row1" height="20"><Label text="B"/></HorizontalLayout>
  <HorizontalLayout name="row2" height="20"><Label text="C"/></HorizontalLayout>
</VerticalLayout></Window>)");
    Surface owner;
    owner.Create(nullptr, L"", 0, 0, 0, 0, 400, 300);
    QtKitBackend::WidgetOf(owner)->show();
    Dialog panel;
    // The panel is created without WS_VISIBLE and shown by the next call, inside an owner that is
    // already on the screen.
    panel.Create(owner.GetHWND(), L"Panel", WS_CHILD, 0);
    panel.ShowWindow(true, false);
    QWidget* window = QtKitBackend::WidgetOf(panel);
    ASSERT_NE(window, nullptr);
    // The order is the order from top to bottom, which shownTops relies on. The value rows start
    // at index 2, so names[2 + r] is row r.
    const std::vector<std::wstring> names = {L"title", L"heading", L"row0", L"row1", L"row2"};
    const auto rowWidget = [&](const std::wstring& name) {
        return QtKitBackend::WidgetOf(panel, panel.FindControl(name.c_str()));
    };
    // The widgets show or hide as their controls do.
    const auto mirrored = [&] {
        // isVisibleTo(window) looks no further up than the panel, so the comparison with the
        // control does not depend on whether the panel or its owner is on the screen.
        return std::all_of(names.begin(), names.end(), [&](const std::wstring& name) {
            return rowWidget(name)->isVisibleTo(window) == panel.FindControl(name.c_str())->IsVisible();
        });
    };
    // The tops of the rows that show in the window, in order.
    const auto shownTops = [&] {
        // A row counts when it is visible and its top lies above the window's lower edge. The
        // comparison is strict: with a height of 20 the heading's top is 20 as well, so it is out
        // of sight and only the title's 0 remains.
        std::vector<int> tops;
        for (const std::wstring& name : names) {
            const QWidget* row = rowWidget(name);
            const int top = row->mapTo(window, QPoint(0, 0)).y();
            if (row->isVisibleTo(window) && top < window->height())
                tops.push_back(top);
        }
        return tops;
    };
    struct Step {
        const char* what;
        int rows;          // value rows in use
        bool sizeFirst;    // the owner sizes the window before it hides or shows rows
        int height;        // the window's height
        std::vector<int> tops;
    };
    // The steps run on one panel, each starting from the state the last one left, so their order
    // matters. Except when minimised, the height is 20 * (2 + rows): one row gives 60, two give
    // 80, three give 100. Between resizing and changing rows, the window is for a moment too small
    // or too large for them; that must neither squeeze the rows nor spread them out.
    const Step steps[] = {
        {"down to one row, sized first", 1, true, 60, {0, 20, 40}},
        {"up to three rows, rows first", 3, false, 100, {0, 20, 40, 60, 80}},
        {"down to two rows, rows first", 2, false, 80, {0, 20, 40, 60}},
        {"up to three rows, sized first", 3, true, 100, {0, 20, 40, 60, 80}},
        {"minimised to the title row", 3, true, 20, {0}},
    };
    for (const Step& step : steps) {
        // All three rows are set in every step, so a row hidden by an earlier step comes back when
        // it is needed again.
        const auto setRows = [&] {
            for (int r = 0; r < 3; ++r)
                panel.FindControl(names[2 + r].c_str())->SetVisible(r < step.rows);
        };
        if (!step.sizeFirst)
            setRows();
        // RECT holds edges, not a size: 210 - 10 keeps the width at 200, and the height is
        // step.height.
        panel.MoveWindow(RECT{10, 10, 210, 10 + step.height});
        if (step.sizeFirst)
            setRows();
        // In the last step the rows do not change, so this wait returns at once and the
        // processEvents call after it is what lets the resize settle. In the other steps the wait
        // covers the change of visibility, and the positions may still need that further turn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mirrored(); }, 2000)) << step.what;
        QCoreApplication::processEvents();  // the layouts the change asked for
        EXPECT_EQ(shownTops(), step.tops) << step.what;
        EXPECT_EQ(window->size(), QSize(200, step.height)) << step.what;
    }
}

TEST_F(QtBinding, PostedMessagesRunInQtsLoop)
{
    Surface view;
    view.Create(nullptr, L"", 0, 0);
    struct Counter : CWindowWnd {
        std::wstring GetWindowClassName() const override { return L"Counter"; }
        int count = 0;
        // The reply is the number of messages handled so far, so the value that SendMessage
        // returns tells its place in the order. count has no lock: the wait below reads it in the
        // GUI thread, where the handler must run too.
        LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
        {
            if (msg == WM_USER + 7)
                return ++count;
            return CWindowWnd::HandleMessage(msg, w, l);
        }
    } counter;
    counter.Create(nullptr, L"", 0, 0);
    LRESULT sent = 0;
    std::thread worker([&] {
        // The worker posts first and sends second, and the order must hold: the posted message
        // makes the count 1, the sent one 2. PostMessage does not wait, while SendMessage returns
        // only with the reply.
        Kit::PostMessage(counter.GetHWND(), WM_USER + 7, 0, 0);
        sent = Kit::SendMessage(counter.GetHWND(), WM_USER + 7, 0, 0);
    });
    // The wait has to come before the join. The worker is held in SendMessage until the loop
    // answers it, so joining first would stop the very thread that has to answer. sent is read
    // only after the join, when the worker can no longer write it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.count == 2; }, 5000));
    worker.join();
    EXPECT_EQ(sent, 2);
}

}  // namespace

namespace {

// The list has header items, so its columns come from them; the test of the titled list covers one
// without a header.
const char* kHostLayout = R"(<Window size="320,240"><VerticalLayout>
  <List name="listRows" height="80"><ListHeader><ListHeaderItem text="No."/><ListHeaderItem text="Data"/></ListHeader></List>
  <WndHost name="viewHost"/>
</VerticalLayout></Window>)";

class HostDialog : public CDuiLib_XMLWnd {
public:
    HostDialog() : CDuiLib_XMLWnd(L"UIXml/Host.xml") {}
    std::vector<std::wstring> seen;
    // Both list notifications are recorded by this handler, with the row's index from wParam, so
    // seen shows their order too.
    void OnRow(TNotifyUI& msg) { seen.push_back(msg.sType + L":" + std::to_wstring(msg.wParam)); }
    DUI_DECLARE_MESSAGE_MAP(HostDialog)
};

DUI_BEGIN_MESSAGE_MAP(HostDialog, CDuiLib_XMLWnd)
DUI_ON_ITEMCLICK_CTRNAME(L"listRows", OnRow)
DUI_ON_ITEMSELECT_CTRNAME(L"listRows", OnRow)
DUI_END_MESSAGE_MAP()

class MovedView : public CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"View"; }
    // Counts the notices that the hosted window was moved. A test waits for it to rise above 0 to
    // know that the hosting control has placed the view.
    int moved = 0;
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == Tessaryn::WM_HOSTED_WINDOW_MOVED)
            ++moved;
        return CWindowWnd::HandleMessage(msg, w, l);
    }
};

TEST_F(QtBinding, ListRowsFromAWorkerAndClicksOnThem)
{
    folder_.Write("ZD350Skin/UIXml/Host.xml", kHostLayout);
    HostDialog dlg;
    dlg.Create(nullptr, L"Host", UI_WNDSTYLE_FRAME, 0);
    auto* list = dlg.FindControlAs<CListUI>(L"listRows");
    // Rows are added and filled off the GUI thread. The second text puts decimal digits behind the
    // prefix, so i = 2 gives "0x12".
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            CListTextElementUI* row = list->AddRow();
            row->SetText(0, std::to_wstring(i + 1));
            row->SetText(1, L"0x" + std::to_wstring(10 + i));
        }
    });
    worker.join();
    auto* tree = qobject_cast<QTreeWidget*>(QtKitBackend::WidgetOf(dlg, list));
    ASSERT_NE(tree, nullptr);
    // Once the third item is there its texts are checked without another wait, so rows must arrive
    // with their texts already in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 3; }, 5000));
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "0x12");
    EXPECT_EQ(tree->headerItem()->text(0), "No.");
    // The signal is emitted directly with the second item. The index reported is 1, counted from
    // 0, although that row's first cell reads "2"; itemclick must come before itemselect.
    emit tree->itemClicked(tree->topLevelItem(1), 0);
    EXPECT_EQ(dlg.seen, (std::vector<std::wstring>{L"itemclick:1", L"itemselect:1"}));
    EXPECT_EQ(list->GetCurSel(), 1);
}

// A list without header items whose first row is made of labels (a title row): each label
// and each text of the rows below takes its own column, the labels' widths the columns'.
TEST_F(QtBinding, ListRowsOfLabelsAndTextsFillEveryColumn)
{
    // Only t0 and t1 have a width. The third column has none in the layout, so its width is left
    // unchecked below.
    folder_.Write("ZD350Skin/UIXml/Binding.xml", R"(<Window size="400,200"><VerticalLayout>
  <List name="listTitled"><ListContainerElement><HorizontalLayout>
    <Label name="t0" width="40" text="Ch"/><Label name="t1" width="120" text="Kind"/><Label name="t2" text="Value"/>
  </HorizontalLayout></ListContainerElement></List>
</VerticalLayout></Window>)");
    Dialog dlg;
    dlg.Create(nullptr, L"Titled", UI_WNDSTYLE_FRAME, 0);
    auto* list = dlg.FindControlAs<CListUI>(L"listTitled");
    ASSERT_NE(list, nullptr);
    // The title row from the layout already takes index 0, so the row added here becomes item 1
    // and the tree ends up with two items.
    CListTextElementUI* row = list->AddRow();
    row->SetText(0, L"A");
    row->SetText(2, L"1.5V");  // column 1 left empty
    auto* tree = Mirror<QTreeWidget>(dlg, L"listTitled");
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 2; }, 5000));
    // There is no ListHeader to count, so the three columns can come only from the three labels of
    // the first row.
    ASSERT_EQ(tree->columnCount(), 3);
    const QStringList title = {"Ch", "Kind", "Value"};
    const QStringList values = {"A", "", "1.5V"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tree->topLevelItem(0)->text(k), title[k]) << k;
        // Column 1 was never set and must read as empty. If empty texts were skipped, "1.5V" would
        // slide from column 2 into column 1.
        EXPECT_EQ(tree->topLevelItem(1)->text(k), values[k]) << k;
    }
    EXPECT_EQ(tree->columnWidth(0), 40);
    EXPECT_EQ(tree->columnWidth(1), 120);
    // A title changed later (a new language) reaches the list.
    dlg.FindControl(L"t1")->SetText(L"Art");
    // The text to watch is a cell of the tree, not a label widget, so a change to the control t1
    // must find its way to item 0, column 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItem(0)->text(1) == "Art"; }, 5000));
}

TEST_F(QtBinding, AHostedViewFollowsItsControl)
{
    folder_.Write("ZD350Skin/UIXml/Host.xml", kHostLayout);
    HostDialog dlg;
    dlg.Create(nullptr, L"Host", UI_WNDSTYLE_FRAME, 0);
    auto* host = dynamic_cast<Tessaryn::CDuiLib_WndUI*>(dlg.FindControl(L"viewHost"));
    ASSERT_NE(host, nullptr);
    MovedView view;
    // The view is first created as a child of the dialog itself; it is Attach on the next line
    // that puts it under the hosting control.
    view.Create(dlg.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0);
    host->Attach(view.GetHWND());
    QWidget* holder = QtKitBackend::WidgetOf(dlg, host);
    QWidget* viewWidget = QtKitBackend::WidgetOf(view);
    // The parent must become the control's own widget, not just the dialog's. From then on Qt
    // moves, clips and hides the view together with that holder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewWidget->parentWidget() == holder; }, 5000));
    QtKitBackend::WidgetOf(dlg)->show();
    // Sizes mean little until the window has been shown and laid out. Both conditions are needed:
    // the view has been told of a move, and the control has a height above 0. Without them the
    // size comparison could pass on two widgets that were never placed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.moved > 0 && host->GetPos().Height() > 0; }, 5000));
    EXPECT_EQ(viewWidget->size(), holder->size());
    host->SetVisible(false);
    // Only the control is hidden, not the view. As a child of the holder, the view leaves the
    // screen with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder->isHidden(); }, 5000));
}

// Closing a window takes the windows it hosts out of its widget before deleting it; a window
// hosted inside one of them stays where it is. (Moving every widget of the main window out one
// by one restyled each: most of the program's exit time.)
TEST_F(QtBinding, AClosedWindowLetsGoOfItsHostedWindowsWithWhatTheyHost)
{
    folder_.Write("ZD350Skin/UIXml/Host.xml", kHostLayout);
    HostDialog dlg;
    dlg.Create(nullptr, L"Host", UI_WNDSTYLE_FRAME, 0);
    auto* host = dynamic_cast<Tessaryn::CDuiLib_WndUI*>(dlg.FindControl(L"viewHost"));
    ASSERT_NE(host, nullptr);
    MovedView view, inner;
    view.Create(dlg.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0);
    host->Attach(view.GetHWND());
    // inner belongs to view by its parent handle alone, without a hosting control, which makes two
    // levels: the dialog hosts view, and view contains inner.
    inner.Create(view.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0);
    // The widgets are remembered now, because the checks after DestroyWindow compare the old
    // widgets with what the windows still have.
    QWidget* dlgWidget = QtKitBackend::WidgetOf(dlg);
    QWidget* viewWidget = QtKitBackend::WidgetOf(view);
    QWidget* innerWidget = QtKitBackend::WidgetOf(inner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewWidget->parentWidget() == QtKitBackend::WidgetOf(dlg, host); }, 5000));
    ASSERT_EQ(innerWidget->parentWidget(), viewWidget);

    dlg.DestroyWindow();  // its widget goes at the next turn of the loop
    EXPECT_EQ(QtKitBackend::WidgetOf(view), viewWidget);
    // No event may be processed between DestroyWindow and this line: the dialog's widget is
    // deleted at the next turn of the loop, and dlgWidget would then dangle. The same holds for
    // viewWidget after view is destroyed below.
    EXPECT_FALSE(dlgWidget->isAncestorOf(viewWidget));
    EXPECT_EQ(innerWidget->parentWidget(), viewWidget) << "the nested window goes with its host";
    view.DestroyWindow();
    // The second level goes the same way: Qt deletes children with their parent, so inner's widget
    // has to leave view's widget before that is deleted.
    EXPECT_EQ(QtKitBackend::WidgetOf(inner), innerWidget);
    EXPECT_FALSE(viewWidget->isAncestorOf(innerWidget));
    inner.DestroyWindow();
}

class MenuOwner : public CDuiLib_XMLWnd {
public:
    MenuOwner() : CDuiLib_XMLWnd(L"UIXml/Binding.xml") {}
    // Not owned. It must be set before an item is clicked, since OnOpen dereferences it without a
    // check.
    Tessaryn::CDuiLib_MenuWnd* menu = nullptr;
    std::vector<bool> visibleAtClick;
    // Visibility is sampled inside the handler, because after the click the menu is hidden in any
    // case and a later check could not tell which came first.
    void OnOpen(TNotifyUI&) { visibleAtClick.push_back(QtKitBackend::WidgetOf(*menu)->isVisible()); }
    DUI_DECLARE_MESSAGE_MAP(MenuOwner)
};

DUI_BEGIN_MESSAGE_MAP(MenuOwner, CDuiLib_XMLWnd)
DUI_ON_ITEMCLICK_CTRNAME(L"menuOpen", OnOpen)
DUI_END_MESSAGE_MAP()

TEST_F(QtBinding, PopupMenuHidesBeforeTheOwnerHandlesTheItem)
{
    folder_.Write("ZD350Skin/UIXml/File.xml", R"(<Window size="160,60"><VerticalLayout>
      <Button name="menuOpen" text="Open"/><Button name="menuExit" text="Exit"/></VerticalLayout></Window>)");
    MenuOwner owner;
    owner.Create(nullptr, L"Owner", UI_WNDSTYLE_FRAME, 0);
    QtKitBackend::WidgetOf(owner)->show();
    // The menu takes the owner's paint manager, and its item's click reaches the owner as an
    // itemclick. The doubled slash must still lead to the file written above as UIXml/File.xml.
    Tessaryn::CDuiLib_MenuWnd menu(L"UIXml//File.xml", &owner.GetPaintManager());
    owner.menu = &menu;
    // Without a control to open under, the menu is placed by the point alone.
    menu.Popup(POINT{5, 5}, nullptr, owner.GetHWND());
    QWidget* popup = QtKitBackend::WidgetOf(menu);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->windowFlags() & Qt::Popup);
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseClick(qobject_cast<QPushButton*>(QtKitBackend::WidgetOf(menu, menu.FindControl(L"menuOpen"))),
                      Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !owner.visibleAtClick.empty(); }, 5000));
    // One entry, and it is false: the handler ran once, with the menu already off the screen. A
    // handler that opens a modal dialog would otherwise leave the menu standing over it.
    EXPECT_EQ(owner.visibleAtClick, std::vector<bool>{false});
}

}  // namespace

namespace {

// A window with its own caption row (title, a menu button, a close button) and a body.
const char* kChromeLayout = R"(<Window size="360,200" caption="0,0,0,30"><VerticalLayout>
  <HorizontalLayout name="captionRow" height="30"><Label name="lblCaption" text="Connect"/>
    <Button name="btnFile" text="File" width="60"/><Button name="btnCancel" text="x" width="30"/></HorizontalLayout>
  <Combo name="comboMode"><ListLabelElement text="Scope"/><ListLabelElement text="Logic"/></Combo>
  <Label name="lblBody" text="body"/>
  <HorizontalLayout height="30"><Button name="btnOK" text="OK"/></HorizontalLayout>
</VerticalLayout></Window>)";

// Beside the button clicks it records a double click on the caption, which arrives as a window
// message and not as a notification of a control. Its map also ties btnOK and btnCancel to the
// base class's handlers, which end a modal run with IDOK or IDCANCEL.
class ChromeWindow : public CDuiLib_XMLWnd {
public:
    ChromeWindow() : CDuiLib_XMLWnd(L"UIXml/Chrome.xml") {}
    std::vector<std::wstring> seen;
    void OnFile(TNotifyUI&) { seen.push_back(L"file"); }
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        // The message is noted before the base class sees it, so the record does not depend on
        // what the base class does with it.
        if (msg == WM_NCLBUTTONDBLCLK)
            seen.push_back(L"caption double click");
        return CDuiLib_XMLWnd::HandleMessage(msg, w, l);
    }
    DUI_DECLARE_MESSAGE_MAP(ChromeWindow)
};

DUI_BEGIN_MESSAGE_MAP(ChromeWindow, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnFile", OnFile)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_END_MESSAGE_MAP()

class QtChrome : public TestSupport::QtKitOverTempSkin {
protected:
    void SetUp() override { SetUpWithLayout("Chrome.xml", kChromeLayout); }
    // Returns a plain QWidget, since these tests deal with labels, buttons and combos alike and
    // need only position, state and input.
    static QWidget* Mirror(ChromeWindow& w, const wchar_t* name) { return QtKitBackend::WidgetOf(w, w.FindControl(name)); }
};

TEST_F(QtChrome, TheCaptionRowIsTheOnlyTitleBarAndTheTitleIsItsText)
{
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    ChromeWindow dialog;
    dialog.Create(main.GetHWND(), L"DUIDiaalogConnect", UI_WNDSTYLE_FRAME, 0);
    QWidget* mainWidget = QtKitBackend::WidgetOf(main);
    QWidget* dialogWidget = QtKitBackend::WidgetOf(dialog);
    for (QWidget* w : {mainWidget, dialogWidget}) {
        // In Qt a widget with a parent is normally drawn inside it. The dialog has one and must
        // still be a window of its own.
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);  // no manager's title bar
    }
    // The dialog is kept above the window that owns it.
    EXPECT_EQ(dialogWidget->parentWidget(), mainWidget);
    EXPECT_EQ(dialogWidget->windowType(), Qt::Dialog);

    // The title is the caption's text in the current language, never the internal name.
    EXPECT_EQ(dialogWidget->windowTitle(), "Connect");
    // Only the caption's label is changed, as a change of language would do. The window's title
    // follows it, while GetWindowText keeps the name given to Create.
    dialog.FindControl(L"lblCaption")->SetText(L"Verbinden");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogWidget->windowTitle() == "Verbinden"; }, 5000));
    EXPECT_EQ(dialog.GetWindowText(), L"DUIDiaalogConnect");

    // Dragging the caption row moves the window; a double click there goes to the window,
    // elsewhere it does not.
    mainWidget->move(100, 100);
    mainWidget->show();
    QWidget* caption = Mirror(main, L"lblCaption");
    // The drag goes from (5, 5) to (25, 15), a step of (20, 10), so the window moves from (100,
    // 100) to (120, 110). The label has moved along by the time of the release, so the same local
    // point now lies (20, 10) further on the screen; the release must not be taken for a second
    // step.
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(caption, QPoint(25, 15));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(25, 15));
    EXPECT_EQ(mainWidget->pos(), QPoint(120, 110));
    QTest::mouseDClick(Mirror(main, L"lblBody"), Qt::LeftButton);
    EXPECT_TRUE(main.seen.empty());
    QTest::mouseDClick(caption, Qt::LeftButton);
    EXPECT_EQ(main.seen, std::vector<std::wstring>{L"caption double click"});
    // The caption's buttons stay buttons.
    QTest::mouseClick(Mirror(main, L"btnFile"), Qt::LeftButton);
    EXPECT_EQ(main.seen.back(), L"file");
    EXPECT_EQ(mainWidget->pos(), QPoint(120, 110));
}

// A dialog whose owner goes first stays a dialog on the screen: hidden, it could not be
// answered, and a modal one would hold the program.
TEST_F(QtChrome, AnOwnedDialogOutlivesItsOwnerOnTheScreen)
{
    // Held by pointer so that the owner can be destroyed in the middle of the test, while the
    // dialog on the stack lives on.
    auto main = std::make_unique<ChromeWindow>();
    main->Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    ChromeWindow dialog;
    dialog.Create(main->GetHWND(), L"DUIDiaalogConnect", UI_WNDSTYLE_FRAME, 0);
    QWidget* dialogWidget = QtKitBackend::WidgetOf(dialog);
    ASSERT_EQ(dialogWidget->parentWidget(), QtKitBackend::WidgetOf(*main));
    QtKitBackend::WidgetOf(*main)->show();
    dialogWidget->show();
    // Qt deletes child widgets with their parent, and setParent hides a widget and resets its
    // window flags. The dialog must therefore be detached before the owner's widget goes, keep its
    // dialog type and be shown again.
    main.reset();
    EXPECT_EQ(dialogWidget->parentWidget(), nullptr);
    EXPECT_EQ(dialogWidget->windowType(), Qt::Dialog);
    EXPECT_TRUE(dialogWidget->isVisible());
}

TEST_F(QtChrome, AMenuOpensUnderItsButtonAndStaysOnTheScreen)
{
    folder_.Write("ZD350Skin/UIXml/File.xml", R"(<Window size="160,60"><VerticalLayout>
      <Button name="menuOpen" text="Open"/><Button name="menuExit" text="Exit"/></VerticalLayout></Window>)");
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    QWidget* mainWidget = QtKitBackend::WidgetOf(main);
    QWidget* button = Mirror(main, L"btnFile");
    // The available area leaves out space the desktop keeps for itself, such as a task bar, so a
    // menu inside it is not covered.
    const QRect screen = mainWidget->screen()->availableGeometry();
    // Room below the button, and a window at the bottom-right corner of the screen.
    for (const QPoint at : {screen.topLeft() + QPoint(40, 40), screen.bottomRight() - QPoint(150, 60)}) {
        // In the second case the window is 360 wide but starts about 150 from the right edge, so
        // the button, which follows the stretching label, lies off the screen. Its lower edge is
        // about 30 above the bottom, too little for a menu 60 high, so the menu must move left and
        // open upwards.
        SCOPED_TRACE(testing::Message() << "window at " << at.x() << "," << at.y());
        mainWidget->move(at);
        mainWidget->show();
        Tessaryn::CDuiLib_MenuWnd menu(L"UIXml//File.xml", &main.GetPaintManager());
        menu.Popup(POINT{}, main.FindControl(L"btnFile"), main.GetHWND());
        const QRect placed = QtKitBackend::WidgetOf(menu)->geometry();
        EXPECT_TRUE(screen.contains(placed));
        // QRect::bottom() is top + height - 1, the last row inside, so one is added to get the
        // edge that touches the button. Only the vertical place is checked in the lower case,
        // because the menu is also shifted sideways there.
        if (at.y() < screen.center().y())
            EXPECT_EQ(placed.topLeft(), button->mapToGlobal(QPoint(0, button->height())));
        else
            EXPECT_EQ(placed.bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y());  // above it
        menu.DestroyWindow();
    }
}

TEST_F(QtChrome, AModalDialogBlocksItsOwnerAndAnswersEnterAndEscape)
{
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    QtKitBackend::WidgetOf(main)->show();
    struct Case {
        Qt::Key key;
        int result;
    };
    // Enter must act as OK and Escape as Cancel. Each case gets a new dialog, so the result of the
    // first cannot leak into the second.
    for (const Case c : {Case{Qt::Key_Return, IDOK}, Case{Qt::Key_Escape, IDCANCEL}}) {
        ChromeWindow dialog;
        // Shown when it is made, as the program's dialogs are, and only then run modally.
        dialog.Create(main.GetHWND(), L"DUIDiaalogpAbout", UI_WNDSTYLE_FRAME, 0);
        QWidget* dialogWidget = QtKitBackend::WidgetOf(dialog);
        bool blocked = false;
        QTimer::singleShot(0, [&] {
            blocked = QApplication::activeModalWidget() == dialogWidget;
            // A real click (through the window system) on the owner's button is refused.
            QWidget* mainWidget = QtKitBackend::WidgetOf(main);
            QWidget* file = Mirror(main, L"btnFile");
            // Sending the click to the native window matters: QTest's click on a widget is
            // delivered to it directly and would skip the check for a modal window. The button's
            // centre is mapped into the main window's coordinates, as a native click needs.
            QTest::mouseClick(mainWidget->windowHandle(), Qt::LeftButton, {},
                              file->mapTo(mainWidget, file->rect().center()));
            // The key goes to a combo, not to the dialog's own widget: a user's focus is normally
            // on a child, and the dialog must still get the key from there.
            QTest::keyClick(Mirror(dialog, L"comboMode"), c.key);
        });
        EXPECT_EQ(dialog.ShowModal(), c.result);
        EXPECT_TRUE(blocked);
        dialog.DestroyWindow();
    }
    // Checked after both rounds: a click that got through in either one would have left "file"
    // here.
    EXPECT_TRUE(main.seen.empty());
}

// What the window system is asked to do with the windows of our own (not the owner): each
// show, with the modality the window has at that moment, and each hide.
class ShowRecorder : public QObject {
public:
    // A filter on the application object sees the events of its widgets before they do, so windows
    // need not exist yet when the recorder is made. The destructor takes it out again, so no later
    // event reaches a dead recorder.
    explicit ShowRecorder(QWidget* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }
    std::vector<std::string> seen;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        // Child widgets get show and hide events as well, so only top-level windows count; the
        // owner is left out because its own events say nothing about the dialog.
        if (w && w != owner_ && w->isWindow() && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            seen.push_back(e->type() == QEvent::Hide ? "hide" : w->isModal() ? "show modal" : "show");
        // False lets the event go on to its widget; the recorder must not change what it watches.
        return false;
    }

private:
    // Only compared, never dereferenced, and not owned.
    QWidget* owner_;
};

// A dialog made visible and run modally at once, as every dialog of the program is, is put on
// the screen once, already modal: hidden and shown again, a window manager still withdrawing
// it could leave it off the screen while it holds every click of the program.
TEST_F(QtChrome, AModalDialogIsModalAtItsFirstShowAndNeverHiddenBeforeItCloses)
{
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    QtKitBackend::WidgetOf(main)->show();
    // Repeated because the fault this guards against depends on a window just closed and a new one
    // opened straight after it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Made before the dialog, so that a show during Create would be recorded too, with the
        // modality of that moment.
        ShowRecorder recorder(QtKitBackend::WidgetOf(main));
        ChromeWindow dialog;
        dialog.Create(main.GetHWND(), L"DUIDialogMeasure", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
        dialog.CenterWindow();
        QWidget* widget = QtKitBackend::WidgetOf(dialog);
        bool onScreen = false;
        QTimer::singleShot(0, [&] {
            onScreen = widget->isVisible() && QApplication::activeModalWidget() == widget;
            QTest::keyClick(Mirror(dialog, L"comboMode"), Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
        EXPECT_TRUE(onScreen);
        dialog.DestroyWindow();
        // A show or hide that is still queued gets its chance to be recorded before the exact
        // comparison; an extra "show" or "hide" would fail it.
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.seen, (std::vector<std::string>{"show modal", "hide"}));
    }
}

// A dialog made visible shows by itself; run modally once it is on the screen, it is shown
// modal in a new native window rather than hidden and shown again in the same one.
TEST_F(QtChrome, ADialogAlreadyOnTheScreenIsRunModallyInANewNativeWindow)
{
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    QtKitBackend::WidgetOf(main)->show();
    ChromeWindow dialog;
    dialog.Create(main.GetHWND(), L"DUIDiaalogpAbout", UI_WNDSTYLE_FRAME, 0);
    QWidget* widget = QtKitBackend::WidgetOf(dialog);
    // Letting the loop run here is the difference from the test before: the dialog reaches the
    // screen, not modal, before ShowModal is called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->isVisible(); }, 5000));
    EXPECT_FALSE(widget->isModal());
    // The native window's id is the evidence: the QWidget stays the same object throughout, so
    // only a changed id shows that a new native window was made.
    const WId before = widget->winId();
    bool modalInNewWindow = false;
    QTimer::singleShot(0, [&] {
        modalInNewWindow = widget->isVisible() && QApplication::activeModalWidget() == widget &&
                           widget->winId() != before;
        QTest::keyClick(Mirror(dialog, L"comboMode"), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.ShowModal(), IDOK);
    EXPECT_TRUE(modalInNewWindow);
}

TEST_F(QtChrome, ADisabledWindowTakesNoInputButTheWindowsItOwnsDo)
{
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    ChromeWindow box;  // a wait box with a button of its own
    box.Create(main.GetHWND(), L"DigitalWait", UI_WNDSTYLE_FRAME, 0);
    QtKitBackend::WidgetOf(main)->show();
    // Disabled before the whole window is, to check at the end that enabling the window again does
    // not enable this button with it.
    main.FindControl(L"btnOK")->SetEnabled(false);  // the window's own rule
    QTest::qWaitFor([&] { return !Mirror(main, L"btnOK")->isEnabled(); }, 5000);

    // Disabling a Qt widget also disables its children, and an owned window's widget is a child of
    // its owner's. The wait box must be kept out of this, or its own button could not be pressed.
    main.EnableWindow(false);
    EXPECT_FALSE(main.IsWindowEnabled());
    QTest::mouseClick(Mirror(main, L"btnFile"), Qt::LeftButton);
    EXPECT_TRUE(main.seen.empty());
    QTest::mouseClick(Mirror(box, L"btnFile"), Qt::LeftButton);
    EXPECT_EQ(box.seen, std::vector<std::wstring>{L"file"});

    main.EnableWindow(true);
    QTest::mouseClick(Mirror(main, L"btnFile"), Qt::LeftButton);
    EXPECT_EQ(main.seen, std::vector<std::wstring>{L"file"});
    EXPECT_FALSE(Mirror(main, L"btnOK")->isEnabled());  // what the window disabled stays so
}

TEST_F(QtChrome, ButtonsAndHighlightedItemsAreReadable)
{
    using namespace Tessaryn::QtKit;
    // The two ends of the scale pin the formula: with relative luminance 1 for white and 0 for
    // black, (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // Every text colour of the style on every background it is drawn on.
    const std::pair<QRgb, QRgb> pairs[] = {
        {KitPalette::text, KitPalette::buttonFace},       {KitPalette::text, KitPalette::buttonHover},
        {KitPalette::text, KitPalette::buttonPressed},    {KitPalette::accentText, KitPalette::accent},
        {KitPalette::accentText, KitPalette::accentHover},
    };
    // 4.5 is the usual lower limit for text of normal size. A new text or face colour in the
    // palette needs a pair in the table above to be checked.
    for (const auto& [text, back] : pairs)
        EXPECT_GE(ContrastRatio(QColor::fromRgb(text), QColor::fromRgb(back)), 4.5)
            << std::hex << text << " on " << back;

    // A button in the layout's colours really has that face (not the toolkit's own, light one,
    // under the layout's light text).
    folder_.Write("ZD350Skin/UIXml/Buttons.xml", R"(<Window size="200,80"><HorizontalLayout>
      <Button name="btnDark" text="File" bkcolor="#FF1F2933" textcolor="#FFF5F7FA"/>
      <Combo name="comboRange"><ListLabelElement text="1 V"/><ListLabelElement text="2 V"/></Combo>
    </HorizontalLayout></Window>)");
    Dialog window;
    window.SetSkinFileForTest(L"UIXml/Buttons.xml");
    window.Create(nullptr, L"Buttons", UI_WNDSTYLE_FRAME, 0);
    QWidget* button = QtKitBackend::WidgetOf(window, window.FindControl(L"btnDark"));
    ASSERT_NE(button, nullptr);
    QtKitBackend::WidgetOf(window)->show();
    const QImage whole = GrabWindow(window);
    // Four pixels in from the left and halfway down lies on the button's face, beside the centred
    // text, so the colour read is not that of a letter.
    const QPoint side = button->mapTo(QtKitBackend::WidgetOf(window), QPoint(4, button->height() / 2));
    EXPECT_EQ(QColor(whole.pixel(side)), QColor(0x1F, 0x29, 0x33));

    // The highlighted item of a combo's list is white on the accent colour.
    auto* combo = qobject_cast<QComboBox*>(QtKitBackend::WidgetOf(window, window.FindControl(L"comboRange")));
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // Making item 1 current highlights it without a mouse, so the result does not depend on where
    // the pointer happens to be.
    list->setCurrentIndex(list->model()->index(1, 0));
    const QRect item = list->visualRect(list->currentIndex());
    const QImage shown = list->viewport()->grab().toImage();
    // (The list's own style may shade the face by a step or two.)
    const QColor face(shown.pixel(shown.width() * 3 / 4, item.center().y()));
    const QColor accent = QColor::fromRgb(KitPalette::accent);
    // The differences of the three channels are added: 3 + 2 + 3 = 8 still passes, while another
    // colour altogether is far beyond it.
    EXPECT_LE(std::abs(face.red() - accent.red()) + std::abs(face.green() - accent.green()) +
                  std::abs(face.blue() - accent.blue()),
              8)
        << face.name().toStdString();
    combo->hidePopup();
}

}  // namespace

namespace {

TEST_F(QtChrome, ABoxsLoneTextKeepsItsColoursWhileACaptionRowTakesTheDialogLook)
{
    // The root has a dark background and no caption attribute, and its one label brings its own
    // light colour. Giving that label the style's dark text would make it hard to read on this
    // box.
    folder_.Write("ZD350Skin/UIXml/Wait.xml", R"(<Window size="300,120" bkcolor="#FF1F2933">
  <VerticalLayout inset="12,10,12,10"><Label name="WaitText" height="24" textcolor="#FFF5F7FA" text="Please wait"/>
  </VerticalLayout></Window>)");
    ChromeWindow main;
    main.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    Dialog box;
    box.SetSkinFileForTest(L"UIXml/Wait.xml");
    box.Create(main.GetHWND(), L"DigitalWait", UI_WNDSTYLE_FRAME, 0);
    QWidget* text = QtKitBackend::WidgetOf(box, box.FindControl(L"WaitText"));
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0xF5, 0xF7, 0xFA));  // light on the dark box
    ChromeWindow dialog;
    // The Chrome layout has a caption row and gives its label no colour, so here the text colour
    // must come from the style's palette.
    dialog.Create(main.GetHWND(), L"DUIDiaalogConnect", UI_WNDSTYLE_FRAME, 0);
    EXPECT_EQ(Mirror(dialog, L"lblCaption")->palette().color(QPalette::WindowText),
              QColor::fromRgb(Tessaryn::QtKit::KitPalette::text));
}

}  // namespace
