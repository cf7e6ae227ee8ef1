// The message box on real widgets (offscreen): a dialog of the kit with its own caption row (the
// title and the close glyph, no window manager's buttons), the buttons, answers and keys of
// each type, its place over the window that asked, and a text of any length shown whole.
#include "platform/kit/MessageBoxWnd.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/qt/LanguageTable.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

using namespace Kit;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// Runs act once pred() gives a widget that is on the screen (from the event loop of a modal
// window), polling a while.
void WhenShown(std::function<QWidget*()> pred, std::function<void(QWidget*)> act, int tries = 500)
{
    QTimer::singleShot(10, [pred, act, tries] {
        if (QWidget* w = pred(); w && w->isVisible()) {
            act(w);
        } else if (tries > 0) {
            WhenShown(pred, act, tries - 1);
        } else {
            ADD_FAILURE() << "nothing came up";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
}

// The message box once it is the modal window.
QWidget* ShownBox()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->findChild<QLabel*>(QStringLiteral("LabelBoxText")) ? modal : nullptr;
}

QPushButton* Button(QWidget* box, const char* name) { return box->findChild<QPushButton*>(QString::fromLatin1(name)); }

// The names of the buttons the box shows below its text.
std::set<std::string> ShownButtons(QWidget* box)
{
    std::set<std::string> names;
    for (const char* name : {"btnOK", "btnCancel"})
        if (QPushButton* b = Button(box, name); b && b->isVisibleTo(box))
            names.insert(name);
    return names;
}

class XmlWindow : public WindowImplBase {
public:
    explicit XmlWindow(std::wstring file) : file_(std::move(file)) {}
    std::wstring GetWindowClassName() const override { return L"Test"; }
    std::wstring GetSkinFolder() const override { return L"ZD350Skin"; }
    std::wstring GetSkinFile() const override { return file_; }

private:
    std::wstring file_;
};

class MessageBoxQt : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend_ = &QtKitBackend::Install();
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(backend_);
        previousRunner_ = SetDialogRunner(std::make_shared<Tessaryn::QtKit::QtDialogRunner>());
        SetResourcePath(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin");
    }
    void TearDown() override
    {
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
        QCoreApplication::processEvents();
    }

    const Tessaryn::CResourceConfig english_ = TestSupport::LanguageTable(1);
    TestSupport::PromptLookupInForce lookup_{english_};

private:
    QtKitBackend* backend_ = nullptr;
    IWindowBackend* previousBackend_ = nullptr;
    std::shared_ptr<IDialogRunner> previousRunner_;
};

struct AnswerCase {
    UINT type;
    const char* action;  // a key, a button, or "closed" (by the desktop, Alt+F4 say)
    int expected;
};

TEST_F(MessageBoxQt, EachTypeShowsItsButtonsAndAnswersItsKeysInItsOwnFramelessWindow)
{
    const AnswerCase cases[] = {
        {MB_OK | MB_ICONINFORMATION, "Enter", IDOK},
        {MB_OK | MB_ICONERROR, "Escape", IDOK},
        {MB_OK, "btnClose", IDOK},
        {MB_OK | MB_ICONWARNING, "btnOK", IDOK},
        {MB_OK, "closed", IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, "Enter", IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, "Escape", IDCANCEL},
        {MB_OKCANCEL, "btnClose", IDCANCEL},
        {MB_OKCANCEL, "btnOK", IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, "btnCancel", IDCANCEL},
        {MB_OKCANCEL, "closed", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "Enter", IDYES},
        {MB_YESNO | MB_ICONQUESTION, "Escape", IDNO},
        {MB_YESNO, "btnClose", IDNO},
        {MB_YESNO | MB_ICONWARNING, "btnOK", IDYES},
        {MB_YESNO | MB_ICONERROR, "btnCancel", IDNO},
        {MB_YESNO, "closed", IDNO},
    };
    const std::wstring caption = L"Tessaryn: 公式无法编译，请检查输入的表达式";
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.action);
        bool shown = false;
        WhenShown(ShownBox, [&](QWidget* box) {
            shown = true;
            // Its own window: no frame of the window manager, so no minimise or maximise
            // button; a fixed size; modal.
            EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(box->windowType(), Qt::Dialog);
            EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            EXPECT_EQ(box->minimumSize(), box->maximumSize());
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            // The caption row: the whole title and the close glyph, nothing else.
            auto* title = box->findChild<QLabel*>(QStringLiteral("LabelBoxTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text().toStdWString(), caption);
            EXPECT_EQ(box->windowTitle().toStdWString(), caption);
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
            const QList<QPushButton*> captionButtons = title->parentWidget()->findChildren<QPushButton*>();
            ASSERT_EQ(captionButtons.size(), 1);
            EXPECT_EQ(captionButtons.front()->text(), QStringLiteral("×"));
            // The buttons of the type, the icon of the kind.
            const std::set<std::string> buttons = (c.type & 0xF) == MB_OK ? std::set<std::string>{"btnOK"}
                                                                           : std::set<std::string>{"btnOK", "btnCancel"};
            EXPECT_EQ(ShownButtons(box), buttons);
            auto* icon = box->findChild<QLabel*>(QStringLiteral("LabelBoxIcon"));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->isVisibleTo(box), (c.type & 0xF0) != 0);
            if (c.type & 0xF0) {
                EXPECT_FALSE(icon->pixmap().isNull());
            }

            EXPECT_EQ(box->focusWidget(), Button(box, "btnOK")) << "the default button has the focus";
            const std::string action = c.action;
            QWidget* keys = box->focusWidget() ? box->focusWidget() : box;
            if (action == "Enter")
                QTest::keyClick(keys, Qt::Key_Return);
            else if (action == "Escape")
                QTest::keyClick(keys, Qt::Key_Escape);
            else if (action == "closed")
                box->close();
            else if (QPushButton* button = Button(box, c.action))
                button->click();
            else
                ADD_FAILURE() << "no button " << action;
        });
        EXPECT_EQ(Kit::MessageBox(nullptr, L"Replace the stored frames?", caption, c.type), c.expected);
        EXPECT_TRUE(shown);
        EXPECT_EQ(ShownBox(), nullptr) << "the box is gone once answered";
    }
}

TEST_F(MessageBoxQt, ABoxOverAModalDialogBelongsToItAndTheDialogTakesTheKeysAgain)
{
    XmlWindow main(L"UIXml/AboutUI.xml");
    main.Create(nullptr, L"Main", UI_WNDSTYLE_FRAME, 0);
    XmlWindow dialog(L"UIXml/NoticeUI.xml");
    dialog.Create(main.GetHWND(), L"Dialog", UI_WNDSTYLE_DIALOG, 0);
    dialog.CenterWindow();
    QWidget* dialogWidget = QtKitBackend::WidgetOf(dialog);
    ASSERT_NE(dialogWidget, nullptr);

    int answer = 0;
    QWidget* boxParent = nullptr;
    QPoint boxCentre, dialogCentre;
    bool keysBack = false;
    WhenShown([dialogWidget] { return QApplication::activeModalWidget() == dialogWidget ? dialogWidget : nullptr; },
              [&](QWidget*) {
                  WhenShown(ShownBox, [&](QWidget* box) {
                      boxParent = box->parentWidget();
                      boxCentre = box->geometry().center();
                      dialogCentre = dialogWidget->frameGeometry().center();
                      QTest::keyClick(box, Qt::Key_Return);
                  });
                  // Asked for the main window while the dialog is modal: the box goes to the dialog.
                  answer = Kit::MessageBox(main.GetHWND(), L"Keep the change?", L"Notice", MB_YESNO);
                  // The dialog takes the keys again: Escape reaches it and cancels it.
                  keysBack = QTest::qWaitFor([dialogWidget] { return QApplication::activeWindow() == dialogWidget; });
                  QTest::keyClick(QApplication::activeWindow() ? QApplication::activeWindow() : dialogWidget,
                                  Qt::Key_Escape);
              });
    EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(boxParent, dialogWidget);
    EXPECT_LE((boxCentre - dialogCentre).manhattanLength(), 2) << "centred over the dialog " << boxCentre.x() << "," << boxCentre.y() << " " << dialogCentre.x() << "," << dialogCentre.y();
    EXPECT_TRUE(keysBack);
}

TEST_F(MessageBoxQt, ALongTextIsShownWholeAsPlainTextWithinTheScreen)
{
    std::wstring text = L"<b>Not bold</b> & not markup. The file could not be read:\n";
    text += L"/home/user/measurements/" + std::wstring(120, L'x') + L".TQData\n\n";
    for (int i = 0; i < 30; ++i)
        text += L"Line " + std::to_wstring(i) + L" of a report that says what went wrong and where it happened. ";
    for (const std::wstring& shownText : {text, std::wstring(L"Done.")}) {
        bool shown = false;
        WhenShown(ShownBox, [&](QWidget* box) {
            shown = true;
            auto* label = box->findChild<QLabel*>(QStringLiteral("LabelBoxText"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            // Word for word; a word too long for a line may break (at zero-width spaces).
            EXPECT_EQ(label->text().remove(QChar(0x200B)).toStdWString(), shownText);
            const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1 << 20),
                                                                 Qt::TextWordWrap, label->text());
            EXPECT_LE(need.width(), label->width());
            EXPECT_LE(need.height(), label->height());
            const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
            EXPECT_TRUE(box->rect().contains(inBox)) << "the text lies inside the box";
            EXPECT_TRUE(box->screen()->availableGeometry().contains(box->geometry()))
                << "the box is on the screen " << box->geometry().x() << "," << box->geometry().y() << " " << box->width() << "x" << box->height();
            EXPECT_GE(box->width(), 360);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(Kit::MessageBox(nullptr, shownText, L"Tessaryn", MB_OK | MB_ICONERROR), IDOK);
        EXPECT_TRUE(shown);
    }
}

// A damaged installation without the box's layout: the box answers as cancelled at once
// (its words go to the standard error), never waits on a window nobody sees.
TEST_F(MessageBoxQt, WithoutItsLayoutTheBoxAnswersAsCancelledAtOnce)
{
    const TestSupport::TempFolder empty;
    SetResourcePath(empty.Path());
    EXPECT_EQ(Kit::MessageBox(nullptr, L"Lost?", L"Tessaryn", MB_OK), IDOK);
    EXPECT_EQ(Kit::MessageBox(nullptr, L"Lost?", L"Tessaryn", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(Kit::MessageBox(nullptr, L"Lost?", L"Tessaryn", MB_YESNO), IDNO);
}

// A word too long for a line gets places to break, after its separators and at least every
// kMaxUnbroken characters; shorter words and the text itself stay as they are.
TEST(MessageBoxText, LongWordsGetPlacesToBreakAndNothingElseChanges)
{
    constexpr wchar_t kBreak = L'\u200B';
    const std::wstring longPath = L"/home/user/" + std::wstring(70, L'x') + L".TQData";
    struct Case {
        std::wstring text;
        bool changed;
    };
    const Case cases[] = {
        {L"", false},
        {L"The file could not be read.\nTry again.", false},
        {L"Oszilloskop-Einstellungsdateien", false},  // 31 characters: a word that fits a line
        {L"Cannot open " + longPath + L": no such file.", true},
        {std::wstring(100, L'y'), true},
        {std::wstring(80, L'\u6CE2'), true},  // a Chinese run without spaces
    };
    for (const Case& c : cases) {
        const std::wstring shown = CMessageBoxWnd::WrappableText(c.text);
        std::wstring back = shown;
        std::erase(back, kBreak);
        EXPECT_EQ(back, c.text);
        EXPECT_EQ(shown != c.text, c.changed);
        std::size_t run = 0, longest = 0;
        for (wchar_t ch : shown) {
            run = ch == L' ' || ch == L'\n' || ch == kBreak ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, std::max<std::size_t>(CMessageBoxWnd::kMaxUnbroken, 31));
    }
    // A path breaks after its folders' separators.
    EXPECT_NE(CMessageBoxWnd::WrappableText(longPath).find(std::wstring(L"home/") + kBreak + L"user/" + kBreak), std::wstring::npos);
}

}  // namespace
