// The math-channel dialogs on the Qt binding (offscreen): real typing drives the compile
// indicator, the function panel resizes the window, and the dialogs' tour states are rendered
// to build/tour for a look.
#include "core/ResourceConfig.h"
#include "math/FormulaBuiltins.h"
#include "tour/MathDialogTour.h"
#include "platform/kit/CaretEdit.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/WindowPicture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace Kit;
using namespace Tessaryn;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// Opens the math-channel dialogs through the tour functions on Qt widgets and checks them from
// both sides: input goes into the Qt widget that mirrors a kit control, and results are read from
// that widget or from the kit control itself. The fixture installs the Qt backend and dialog
// runner around each test and then puts the earlier ones back. Widget changes may need turns of
// the event loop, so the tests poll with qWaitFor for up to five seconds instead of checking at
// once. The last test renders dialog states to PNG files.
class MathDialogsQt : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBuiltins();
        // The backend and the runner are process-wide, so the earlier ones are kept before the
        // swap for TearDown to restore.
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(&QtKitBackend::Install());
        previousRunner_ = SetDialogRunner(std::make_shared<QtKit::QtDialogRunner>());
        SetResourcePath(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin");
    }
    void TearDown() override
    {
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
        // Handles events still queued by this test's windows, so that they do not run in the
        // middle of the next test.
        QCoreApplication::processEvents();
    }
    // Finds the kit control by name, then casts its Qt widget. The result is null when the widget
    // is not a T, so a control mirrored by another widget class shows up as a null pointer.
    template <class T>
    static T* Mirror(const WindowImplBase& w, const wchar_t* name)
    {
        return qobject_cast<T*>(QtKitBackend::WidgetOf(w, w.FindControl(name)));
    }
    static void Save(const CWindowWnd& window, const char* name)
    {
        const auto folder = std::filesystem::path(TESSARYN_BINARY_DIR) / "tour";
        std::filesystem::create_directories(folder);
        // Control changes and the layout requests they raise are handled first.
        for (int i = 0; i < (std::getenv("NOPE") ? 0 : 3); ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        // The picture function answers with a text that is empty on success, so a failed
        // expectation prints that text along with the file name.
        EXPECT_EQ(QtKit::SaveWindowPicture(window, folder / name), "") << name;
    }

    // The dialogs receive the address of this table. As a fixture member it outlives them, since
    // each dialog is a local of a test body.
    CResourceConfig texts_{std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin"};
    IWindowBackend* previousBackend_ = nullptr;
    std::shared_ptr<IDialogRunner> previousRunner_;
};

} // namespace

TEST_F(MathDialogsQt, TypingShowsAndHidesTheErrorIndicator)
{
    auto dlg = TourFormulaEditor(nullptr, FormulaEditorTourState::Collapsed, &texts_);
    auto* edit = Mirror<QLineEdit>(*dlg, L"EditFormulaContr");
    auto* err = Mirror<QPushButton>(*dlg, L"ButErr");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(edit->text(), "A*B");
    EXPECT_TRUE(err->isHidden());
    edit->setFocus();
    // Position 3 is the end of "A*B", so the typed "+" gives "A*B+", which lacks an operand and
    // cannot compile. The later "C" completes it to "A*B+C".
    edit->setCursorPosition(3);
    QTest::keyClicks(edit, "+");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !err->isHidden(); }, 5000));
    EXPECT_FALSE(err->toolTip().isEmpty());
    QTest::keyClicks(edit, "C");
    EXPECT_TRUE(QTest::qWaitFor([&] { return err->isHidden(); }, 5000));
    // Read from the kit control rather than the line edit, which shows that the typed text also
    // reached the kit's side.
    EXPECT_EQ(dlg->FindControl(L"EditFormulaContr")->GetText(), L"A*B+C");
}

TEST_F(MathDialogsQt, ThePanelResizesTheWindowOwnedOrNot)
{
    // As the selection dialog opens it, the editor has an owner, which makes its size fixed
    // for the user: the panel still resizes it.
    struct Owner : CWindowWnd {
        std::wstring GetWindowClassName() const override { return L"owner"; }
    } owner;
    owner.Create(nullptr, L"owner", 0, 0);
    // The first turn passes a null parent, the second the handle of the owner created above.
    for (HWND parent : {HWND(nullptr), owner.GetHWND()}) {
        SCOPED_TRACE(parent ? "owned" : "without owner");
        auto dlg = TourFormulaEditor(parent, FormulaEditorTourState::Collapsed, &texts_);
        QWidget* window = QtKitBackend::WidgetOf(*dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(585, 395); }, 5000)) << window->width() << "x" << window->height();
        QTest::mouseClick(Mirror<QPushButton>(*dlg, L"ButAdvance"), Qt::LeftButton);
        // Opening the panel adds 164 pixels of height (395 to 559) and leaves the width at 585.
        // The second click on the same button must take exactly that away again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(585, 559); }, 5000)) << window->width() << "x" << window->height();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Mirror<QPushButton>(*dlg, L"ButADb2")->isVisibleTo(window); }, 5000));
        QTest::mouseClick(Mirror<QPushButton>(*dlg, L"ButAdvance"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(585, 395); }, 5000)) << window->width() << "x" << window->height();
        // Equal minimum and maximum sizes are how a Qt window is fixed for the user. Checked after
        // both resizes, so the limits must have moved along with the size.
        if (parent)
            EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "still not resizable by the user";
    }
}

// Each tree item carries the address of its kit node as a number in the user role of column 0, and
// the walk compares that with the node asked for. Pass a real node: an item with nothing stored
// reads as zero and would match null. Null is returned when no item carries the node.
QTreeWidgetItem* ItemOf(QTreeWidget* tree, CTreeNodeUI* node)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (reinterpret_cast<CTreeNodeUI*>((*it)->data(0, Qt::UserRole).value<quintptr>()) == node)
            return *it;
    return nullptr;
}

TEST_F(MathDialogsQt, ARealCheckOnANodeSelectsItsChannel)
{
    auto dlg = TourMathSelectionDialog(nullptr, &texts_);
    dlg->ShowWindow();
    auto* tree = qobject_cast<QTreeWidget*>(QtKitBackend::WidgetOf(*dlg, dlg->FindControl(L"TreeChannels")));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* item = nullptr;
    // The predicate assigns the item as it polls, so once the wait succeeds the pointer is already
    // set for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (item = ItemOf(tree, dlg->NodeOf(22))) != nullptr; }, 5000));
    EXPECT_EQ(item->text(0), QStringLiteral("Rectified"));
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    // Collects the rectangle of each item that is not hidden, in tree order. Comparing two such
    // lists catches a changed row count as well as a moved or resized row.
    const auto rows = [&] {
        std::vector<QRect> out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (!(*it)->isHidden())
                out.push_back(tree->visualItemRect(*it));
        return out;
    };
    // Taken before the first check, so the comparison at the end covers the effects of both
    // checks.
    const std::vector<QRect> before = rows();
    item->setCheckState(0, Qt::Checked);
    // One check has to make three, so this relies on the tour dialog opening with two channels
    // selected. The new channel is expected at the back of the selection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->GetSelection().size() == 3; }, 5000));
    EXPECT_EQ(dlg->GetSelection().back().channelId, 22);
    EXPECT_TRUE(dlg->NodeOf(22)->IsChecked());
    QTreeWidgetItem* marked = ItemOf(tree, dlg->NodeOf(21));
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->text(0).endsWith(QString::fromStdWString(texts_.GetPromptText(1716))));

    // A fourth greys the rest, and every row keeps its height and place, so the next click
    // lands on the row it was aimed at.
    QTreeWidgetItem* fourth = ItemOf(tree, dlg->NodeOf(11));
    ASSERT_NE(fourth, nullptr);
    fourth->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->GetSelection().size() == 4; }, 5000));
    QTreeWidgetItem* spare = ItemOf(tree, dlg->NodeOf(12));
    ASSERT_NE(spare, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(spare->flags() & Qt::ItemIsEnabled); }, 5000)) << "greyed";
    // Lets pending layout work finish before the rows are measured again.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), before);
}

TEST_F(MathDialogsQt, TheColourComboShowsSwatches)
{
    auto dlg = TourFormulaEditor(nullptr, FormulaEditorTourState::Collapsed, &texts_);
    auto* combo = Mirror<QComboBox>(*dlg, L"comboSelColor");
    ASSERT_NE(combo, nullptr);
    // Entries 3 and 4 are used below, so the test first waits until the combo has all seven.
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() == 7; }, 5000));
    EXPECT_EQ(combo->itemText(3), QString::fromStdWString(texts_.GetPromptText(2626)));
    // Pixel (8, 8) lies in the middle of the 16 by 16 icon, so a border around the swatch would
    // not affect the colour read.
    EXPECT_EQ(combo->itemIcon(3).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 128, 0));
    // The signal is emitted by hand to stand for a user's pick, because setting the current index
    // in code does not raise it.
    emit combo->activated(4);
    EXPECT_EQ(dlg->FindControl(L"LabelComboColorText")->GetText(), texts_.GetPromptText(2628));
}

TEST_F(MathDialogsQt, TourPictures)
{
    {
        auto dlg = TourMathSelectionDialog(nullptr, &texts_);
        Save(*dlg, "math_selection.png");
    }
    const struct {
        FormulaEditorTourState state;
        const char* file;
    } editors[] = {
        {FormulaEditorTourState::Collapsed, "math_editor.png"},
        {FormulaEditorTourState::PanelMain, "math_editor_panel_main.png"},
        {FormulaEditorTourState::PanelInverse, "math_editor_panel_inverse.png"},
        {FormulaEditorTourState::Error, "math_editor_error.png"},
    };
    for (const auto& e : editors) {
        auto dlg = TourFormulaEditor(nullptr, e.state, &texts_);
        Save(*dlg, e.file);
    }
}
