// The library dialogs on real widgets (offscreen): the tree with check boxes, a double click on
// a real item, the colour combo with swatches and the colour dialog of the Qt runner, on the
// states the screenshot tour shows them in. Each state is also saved as a PNG under
// build-*/tour for a look.
#include "core/DuiLibXMLWnd.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "tour/LibraryDialogsTour.h"
#include "files/ProbeDialog.h"
#include "files/ReferWaveDialog.h"
#include "platform/kit/MessageBoxWnd.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/qt/DialogCodeTexts.h"
#include "tests/qt/LanguageTable.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Kit;
using namespace Tessaryn;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// Alternates Qt's event queue with the backend's flush, so that what one pass sets off can be
// handled in the next. It makes five passes and does not wait for an idle state, so work behind a
// longer timer may still be open afterwards. The tests call it between a change on one side,
// control or widget, and a check on the other.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QtKitBackend::Install().FlushAll();
    }
}

// Draws the widget into a pixmap and writes it under the build folder, replacing a picture of the
// same name. The pictures are for people to look at; no test reads them back.
void SaveTour(QWidget* widget, const char* name)
{
    const std::filesystem::path folder = std::filesystem::path(TESSARYN_BINARY_DIR) / "tour";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString((folder / name).string()));
}

// Finds the item by identity, not by text: each item carries the address of its node as an integer
// in the user role of column 0. The result is null when no item belongs to the node.
QTreeWidgetItem* ItemOf(QTreeWidget* tree, CTreeNodeUI* node)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (reinterpret_cast<CTreeNodeUI*>((*it)->data(0, Qt::UserRole).value<quintptr>()) == node)
            return *it;
    return nullptr;
}

}  // namespace

// Runs each test with the Qt backend and dialog runner in place of the ones in force, which are
// process-wide and therefore have to be put back afterwards.
class LibraryDialogQt : public ::testing::Test {
protected:
    // The previous backend has to be read before the new one is set, while SetDialogRunner hands
    // back the runner it replaces. Both are in place before a test creates its first dialog.
    void SetUp() override
    {
        backend_ = &QtKitBackend::Install();
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(backend_);
        previousRunner_ = SetDialogRunner(std::make_shared<QtKit::QtDialogRunner>());
        SetResourcePath(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin");
    }
    // Undoes SetUp in reverse order, then handles the events still queued, so that they do not run
    // in the middle of the next test.
    void TearDown() override
    {
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
        QCoreApplication::processEvents();
    }
    QtKitBackend* backend_ = nullptr;
    IWindowBackend* previousBackend_ = nullptr;
    // Shared ownership keeps the earlier runner alive while the Qt one stands in for it.
    std::shared_ptr<IDialogRunner> previousRunner_;
    // The skin's own language tables, so that the pictures carry their texts.
    CResourceConfig texts_{std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin"};
};

TEST_F(LibraryDialogQt, ReferenceTreeWithCheckBoxesAndARealDoubleClick)
{
    ScopeStateStore store;
    TourSetUpReferenceStore(store);
    CReferWaveDialog dlg(store, texts_);
    dlg.Create(nullptr, L"IDD_REFERWAVE", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    dlg.ShowWindow();
    Settle();
    auto* treeControl = dlg.FindControlAs<CTreeViewUI>(L"TreeReferWave");
    auto* tree = qobject_cast<QTreeWidget*>(QtKitBackend::WidgetOf(dlg, treeControl));
    ASSERT_NE(tree, nullptr);
    CTreeNodeUI* library = dlg.FindControlAs<CTreeNodeUI>(L"TreeLibrary");
    // An assertion rather than an expectation, because the lines below index into these children.
    ASSERT_EQ(library->GetCountChild(), 3);
    // The second wave starts out checked, and while it is, the first one is disabled. Clearing
    // this box below is what frees the first.
    QTreeWidgetItem* checked = ItemOf(tree, library->GetChildNode(1));
    QTreeWidgetItem* locked = ItemOf(tree, library->GetChildNode(0));
    ASSERT_TRUE(checked && locked);
    EXPECT_EQ(checked->checkState(0), Qt::Checked);
    EXPECT_FALSE(locked->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(ItemOf(tree, dlg.FindControlAs<CTreeNodeUI>(L"TreeNodeChannelD"))->isHidden());
    SaveTour(QtKitBackend::WidgetOf(dlg), "refdlg_reference.png");

    // The user clears the check box: every wave is usable again.
    checked->setCheckState(0, Qt::Unchecked);
    // The change travels from the item to its node, then to the dialog, and back to the flags of
    // the other items; the checks below look at both ends.
    Settle();
    EXPECT_FALSE(library->GetChildNode(1)->IsChecked());
    // The item is looked up again from its node instead of reusing "locked", so the check also
    // holds if the tree has rebuilt its items.
    EXPECT_TRUE(ItemOf(tree, library->GetChildNode(0))->flags() & Qt::ItemIsEnabled);

    // A real double click on channel A captures it.
    QTreeWidgetItem* channelA = ItemOf(tree, dlg.FindControlAs<CTreeNodeUI>(L"TreeNodeChannelA"));
    // visualItemRect answers in coordinates of the viewport, which is why the mouse events go to
    // the viewport and not to the tree widget itself.
    const QPoint at = tree->visualItemRect(channelA).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    Settle();
    // The captured wave is appended: three children become four, and the new one is at index 3.
    // Node and item are then checked separately, since the text has to reach both.
    ASSERT_EQ(library->GetCountChild(), 4);
    EXPECT_EQ(library->GetChildNode(3)->GetText(), L"A(4)");
    EXPECT_EQ(ItemOf(tree, library->GetChildNode(3))->text(0), QStringLiteral("A(4)"));
    dlg.DestroyWindow();
    Settle();
}

TEST_F(LibraryDialogQt, ColourComboSwatchesAndTheColourDialog)
{
    CReferWaveEditItemDialog dlg(texts_);
    // Colours are 0xAARRGGBB, so this one is opaque blue.
    dlg.SetInitialValues(0xFF0000FF, L"A(2)");
    dlg.Create(nullptr, L"ReferWaveEditItem", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    dlg.ShowWindow();
    Settle();
    auto* combo = qobject_cast<QComboBox*>(QtKitBackend::WidgetOf(dlg, dlg.FindControl(L"ComboColor")));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 7);
    EXPECT_FALSE(combo->itemIcon(4).isNull());
    // Samples the middle of the 16 by 16 swatch, away from its edges, where a frame could give
    // another colour.
    EXPECT_EQ(combo->itemIcon(4).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(255, 0, 0));
    SaveTour(QtKitBackend::WidgetOf(dlg), "refdlg_edit.png");

    // The real colour dialog, answered as a user would.
    QTimer::singleShot(0, [] {
        // Runs inside the modal loop that the click on BtnDefine starts. The timer has to be
        // queued before that click, because the click does not return until the colour dialog is
        // closed.
        auto* colourDialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(colourDialog, nullptr);
        colourDialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        colourDialog->accept();
    });
    dlg.ClickControl(L"BtnDefine");
    Settle();
    // The chosen red, green and blue, 0x12, 0x34 and 0x56, are packed below a full alpha byte,
    // which gives 0xFF123456. The sample label must show the same value.
    EXPECT_EQ(dlg.colour, 0xFF123456u);
    EXPECT_EQ(dlg.FindControl(L"LabelColorShow")->GetBkColor(), 0xFF123456u);
    dlg.DestroyWindow();
    Settle();
}

TEST_F(LibraryDialogQt, ProbeDialogAndCreateDialogInEditMode)
{
    CProbeDialog dlg(texts_);
    dlg.SetUserProbes(TourUserProbes());
    dlg.Create(nullptr, L"IDD_REFERWAVE", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    dlg.ShowWindow();
    Settle();
    auto* tree = qobject_cast<QTreeWidget*>(QtKitBackend::WidgetOf(dlg, dlg.FindControl(L"TreeProbe")));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* user = ItemOf(tree, dlg.FindControlAs<CTreeNodeUI>(L"TreeLibrary")->GetChildNode(0));
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->icon(0).isNull());  // the probe mark in place of a check box
    // Unlike the waves of the reference tree, a probe must not offer the user a box to tick.
    EXPECT_FALSE(user->flags() & Qt::ItemIsUserCheckable);
    SaveTour(QtKitBackend::WidgetOf(dlg), "refdlg_probe.png");
    dlg.DestroyWindow();

    // The first argument tells a new probe from an existing one; false opens the dialog for
    // editing.
    CDlgProbeCreate edit(false, texts_);
    // The texts go by position; the last one is the description that the widget is checked for
    // below.
    edit.SetProbeTexts({L"Zange 20A", L"Ampere", L"A", L"10.0", L"0.0", L"Current clamp, 20 A range"});
    edit.Create(nullptr, L"CreatrProbe", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    edit.ShowWindow();
    Settle();
    auto* describe = qobject_cast<QPlainTextEdit*>(QtKitBackend::WidgetOf(edit, edit.FindControl(L"EditDescribe")));
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(describe->toPlainText(), QStringLiteral("Current clamp, 20 A range"));
    // Typing past the limit is cut back to 200 characters.
    describe->setPlainText(QString(260, QLatin1Char('x')));
    Settle();
    // Of the 260 characters 200 remain, and both sides are checked: the cut has to be written back
    // to the widget, or the user would go on seeing text that the control does not hold.
    EXPECT_EQ(edit.FindControl(L"EditDescribe")->GetText().size(), 200u);
    EXPECT_EQ(describe->toPlainText().size(), 200);
    // Puts a normal description back, so that the saved picture does not show a box full of x.
    describe->setPlainText(QStringLiteral("Current clamp, 20 A range"));
    Settle();
    SaveTour(QtKitBackend::WidgetOf(edit), "refdlg_create_edit.png");
    edit.DestroyWindow();
    Settle();
}

// The new and edit dialog of a probe has a title bar of its own: its caption row names what it
// does (not "Probes" like the library under it) and holds a close button, which ends it
// without a change.
TEST_F(LibraryDialogQt, TheProbeEditDialogHasItsOwnTitleAndCloseButton)
{
    // Pairs a button of the library with the language table's number for the title its dialog must
    // carry.
    struct Case {
        const wchar_t* button;
        int title;
    };
    for (const Case c : {Case{L"btnCreate", 4033}, Case{L"btnEdit", 4034}}) {
        SCOPED_TRACE(c.title);
        CProbeDialog dlg(texts_);
        dlg.SetUserProbes(TourUserProbes());
        dlg.Create(nullptr, L"IDD_REFERWAVE", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        CTreeNodeUI* library = dlg.FindControlAs<CTreeNodeUI>(L"TreeLibrary");
        // The notification stands in for a click on the first user probe, whose name is compared
        // again at the end.
        dlg.GetPaintManager().SendNotify(library->GetChildNode(0), L"itemclick");
        // These live outside the timer's function, which fills them by reference while the modal
        // dialog is open. They are compared only after ClickControl has returned, when the dialog
        // is gone.
        QString title, libraryTitle = QtKitBackend::WidgetOf(dlg)->windowTitle();
        bool closeInCaptionRow = false;
        QTimer::singleShot(0, [&] {
            QWidget* edit = QApplication::activeModalWidget();
            ASSERT_NE(edit, nullptr);
            title = edit->windowTitle();
            auto* caption = edit->findChild<QLabel*>(QStringLiteral("LabelTitle"));
            auto* close = edit->findChild<QPushButton*>(QStringLiteral("btnClose"));
            // Without both widgets there is nothing to click, so Escape ends the dialog and lets
            // ClickControl return. closeInCaptionRow then stays false and the test fails on that
            // instead of hanging.
            if (!caption || !close) {
                QTest::keyClick(edit, Qt::Key_Escape);
                return;
            }
            // A common parent widget is what shows that button and caption share a row. It has to
            // be read before the click, which closes the dialog.
            closeInCaptionRow = close->isVisible() && close->parentWidget() == caption->parentWidget();
            QTest::mouseClick(close, Qt::LeftButton);
        });
        const auto before = library->GetCountChild();
        EXPECT_TRUE(dlg.ClickControl(c.button));
        EXPECT_EQ(title, QString::fromStdWString(texts_.GetPromptText(c.title)));
        EXPECT_NE(title, libraryTitle);
        EXPECT_TRUE(closeInCaptionRow);
        // Closing must add no probe after btnCreate and leave the first one's name alone after
        // btnEdit.
        EXPECT_EQ(library->GetCountChild(), before);
        EXPECT_EQ(library->GetChildNode(0)->GetText(), TourUserProbes()[0].name);
        dlg.DestroyWindow();
        Settle();
    }
}

// The reference-wave edit dialog names what it does, not the library it was opened from.
TEST_F(LibraryDialogQt, TheReferenceWaveEditDialogHasItsOwnTitle)
{
    ScopeStateStore store;
    TourSetUpReferenceStore(store);
    CReferWaveDialog library(store, texts_);
    // The library is created but not shown: it is needed only as the owner of the edit dialog and
    // for its title.
    library.Create(nullptr, L"IDD_REFERWAVE", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    CReferWaveEditItemDialog edit(texts_);
    edit.SetInitialValues(0xFF0000FF, L"A(2)");
    edit.Create(library.GetHWND(), L"ReferWaveEditItem", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    edit.ShowWindow();
    Settle();
    const QString title = QtKitBackend::WidgetOf(edit)->windowTitle();
    EXPECT_EQ(title, QString::fromStdWString(texts_.GetPromptText(4048)));
    EXPECT_NE(title, QtKitBackend::WidgetOf(library)->windowTitle());
    // The owned dialog goes before its owner.
    edit.DestroyWindow();
    library.DestroyWindow();
    Settle();
}

// The texts the library dialogs and the message box show are the ones the layout text check
// measures (its table of the texts the dialogs' code sets stays true as the dialogs change).
TEST_F(LibraryDialogQt, TheLayoutTextCheckKnowsEveryTextTheDialogsShow)
{
    // Expects a dialog that has been created but not yet shown, and destroys it at the end, so
    // each dialog can be passed only once. Every unknown text is added as a failure of its own, so
    // one run lists them all.
    const auto check = [this](const char* layout, WindowImplBase& dialog) {
        dialog.ShowWindow();
        Settle();
        const CControlUI* root = dialog.GetPaintManager().GetRoot();
        ASSERT_NE(root, nullptr) << layout;
        for (const std::string& fault : TestSupport::TextsNotListed(layout, *root, texts_))
            ADD_FAILURE() << layout << " shows a text the layout check does not know: " << fault;
        dialog.DestroyWindow();
        Settle();
    };
    ScopeStateStore store;
    TourSetUpReferenceStore(store);
    CReferWaveDialog reference(store, texts_);
    reference.Create(nullptr, L"IDD_REFERWAVE", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    check("DialogReferWave", reference);
    CReferWaveEditItemDialog wave(texts_);
    wave.SetInitialValues(0xFF0000FF, L"A(2)");
    wave.Create(nullptr, L"ReferWaveEditItem", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    check("DialogReferWaveItemEdit", wave);
    CProbeDialog probes(texts_);
    probes.SetUserProbes(TourUserProbes());
    probes.Create(nullptr, L"IDD_REFERWAVE", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    check("DialogProbe", probes);
    // Both modes use the same layout but set different titles, so one mode alone would leave a
    // text unchecked.
    for (const bool isNew : {true, false}) {
        CDlgProbeCreate probe(isNew, texts_);
        probe.SetProbeTexts({L"Zange 20A", L"Ampere", L"A", L"10.0", L"0.0", L"Current clamp"});
        probe.Create(nullptr, L"CreatrProbe", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        check("DialogCreateProbe", probe);
    }
    // The message box of each type, its buttons in the same language.
    const TestSupport::PromptLookupInForce lookup(texts_);
    // The three types bring up different button sets: OK, OK with Cancel, and Yes with No. The
    // lookup set above has to be in force before a box is created, as the kit's own texts come
    // through it.
    for (const UINT type : {MB_OK, MB_OKCANCEL, MB_YESNO}) {
        CMessageBoxWnd box(L"The caller's own words.", L"Title", type | MB_ICONQUESTION);
        box.Create(nullptr, L"Box", WS_POPUP | UI_WNDSTYLE_DIALOG, 0);
        check("MessageBox", box);
    }
}
