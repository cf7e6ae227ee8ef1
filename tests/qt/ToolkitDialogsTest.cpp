// The toolkit's own dialogs as the program shows them through the dialog runner: file dialogs
// start in the folder of the last file of their kind and, like the colour dialog, speak the
// program's language, as the buttons of the program's own message boxes do.
#include "app/TrivexApp.h"
#include "platform/kit/FileDialogFolders.h"
#include "platform/qt/ToolkitTranslations.h"
#include "tests/qt/LanguageTable.h"
#include "tests/qt/QtKitOverTempSkin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

using namespace Kit;
using ::testing::IsSupersetOf;
namespace fs = std::filesystem;

namespace {

// The program's message box: a modal window of the kit with the box's text.
bool IsMessageBox(QWidget* w) { return w->findChild<QLabel*>(QStringLiteral("LabelBoxText")) != nullptr; }

// Runs act on the modal widget of type W once it is on the screen (from the widget's own loop),
// when it is one that `is` accepts.
template <class W>
void WhenModal(std::function<void(W*)> act, bool (*is)(QWidget*) = nullptr, int tries = 500)
{
    QTimer::singleShot(10, [act, is, tries] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()); w && w->isVisible() && (!is || is(w))) {
            act(w);
        } else if (tries > 0) {
            WhenModal<W>(act, is, tries - 1);
        } else {
            ADD_FAILURE() << "no modal " << W::staticMetaObject.className() << " came up";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
}

// The title and every label and button text a dialog shows, without the '&' of shortcuts.
std::set<std::wstring> ShownTexts(QWidget* dialog)
{
    const auto clean = [](QString text) { return text.remove(QLatin1Char('&')).toStdWString(); };
    std::set<std::wstring> texts{clean(dialog->windowTitle())};
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog))
            texts.insert(clean(label->text()));
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog))
            texts.insert(clean(button->text()));
    return texts;
}

class ToolkitDialogs : public TestSupport::QtKitOverTempSkin {
protected:
    void SetUp() override
    {
        SetUpWithLayout("Empty.xml", "<Window size=\"10,10\"><VerticalLayout/></Window>");
        // The message box's layout and pictures, from the skin.
        const fs::path skin = fs::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin";
        fs::create_symlink(skin / "UIXml" / "MessageBox.xml", folder_.Path() / "ZD350Skin" / "UIXml" / "MessageBox.xml");
        fs::create_directory_symlink(skin / "images", folder_.Path() / "ZD350Skin" / "images");
        home_ = folder_.Path() / "home";
        fs::create_directories(home_);
        FileDialogFolders::Instance().Clear();
        FileDialogFolders::Instance().SetHomeOverride(home_);
    }
    void TearDown() override
    {
        FileDialogFolders::Instance().Clear();
        FileDialogFolders::Instance().SetHomeOverride(std::nullopt);
        Tessaryn::QtKit::InstallToolkitTranslations("en");
        QtKitOverTempSkin::TearDown();
    }

    // Runs a file dialog for the kind; records the folder it opened in, then picks `pick` (a file
    // name in a folder) or cancels when it is empty.
    fs::path Ask(bool save, const std::wstring& kind, const fs::path& pick)
    {
        fs::path openedIn;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            openedIn = dialog->directory().absolutePath().toStdString();
            if (pick.empty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QString::fromStdString(pick.parent_path().string()));
            // Typed as a user does: selectFile leaves the name box alone while it has the focus.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(pick.filename().string()));
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        FileDialogRequest request;
        request.defaultExtension = kind;
        if (save)
            request.initialPath = L"proposal." + kind;
        const std::optional<std::wstring> chosen = save ? GetSaveFileName(request) : GetOpenFileName(request);
        EXPECT_EQ(chosen.has_value(), !pick.empty());
        return openedIn;
    }

    fs::path home_;
};

TEST_F(ToolkitDialogs, EachKindOfFileStartsInTheFolderLastUsedForIt)
{
    Tessaryn::ShareFileDialogFolders();
    // Wave files, exports, settings and libraries, each saved somewhere of its own: a kind is
    // the program's, not one extension (a table exported, then a picture, go to one folder).
    struct Kind {
        std::wstring saved, next;  // the extension saved first, and one of the same kind
    };
    const Kind kinds[] = {{L"TQData", L"tqdata"}, {L"CSV", L"BMP"}, {L"cfg", L"cfg"}, {L"tqprobe", L"tqreferwave"}};
    std::map<std::wstring, fs::path> folders;
    for (const Kind& kind : kinds) {
        const fs::path folder = folder_.Path() / ("files-" + PathFromWide(kind.saved).string());
        fs::create_directories(folder);
        folders[kind.saved] = folder;
        EXPECT_EQ(Ask(true, kind.saved, folder / PathFromWide(L"saved." + kind.saved)), home_) << "the first: home";
    }
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(PathFromWide(kind.next).string());
        EXPECT_EQ(Ask(false, kind.next, {}), folders[kind.saved]) << "an open dialog after a save";
        EXPECT_EQ(Ask(true, kind.next, {}), folders[kind.saved]) << "a cancelled dialog changes nothing";
    }
    EXPECT_EQ(Ask(true, L"PDF", {}), folders[L"CSV"]);
    EXPECT_EQ(Ask(false, L"tqmaths", {}), folders[L"tqprobe"]);
    // An open dialog moves its kind's folder as well; the other kinds keep theirs.
    const fs::path elsewhere = folder_.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "old.cfg") << "x";
    Ask(false, L"cfg", elsewhere / "old.cfg");
    EXPECT_EQ(Ask(true, L"cfg", {}), elsewhere);
    EXPECT_EQ(Ask(true, L"TQData", {}), folders[L"TQData"]);
    EXPECT_EQ(Ask(true, L"TXT", {}), folders[L"CSV"]);
}

struct LanguageCase {
    const char* locale;
    int languageIndex;                     // of the program's language table
    std::vector<std::wstring> saveDialog;  // title, labels and buttons of a save dialog
    std::wstring colourTitle;
};

TEST_F(ToolkitDialogs, FileAndColourDialogsAndBoxButtonsSpeakTheProgramsLanguage)
{
    const LanguageCase cases[] = {
        {"de", 3, {L"Speichern unter", L"Suchen in:", L"Dateiname:", L"Dateien des Typs:", L"Speichern", L"Abbrechen"},
         L"Farbauswahl"},
        {"zh_CN", 0, {L"另存为", L"查找范围：", L"文件名称(N)：", L"保存(S)", L"取消"}, L"选择颜色"},
        {"en", 1, {L"Save As", L"Look in:", L"File name:", L"Files of type:", L"Save", L"Cancel"}, L"Select Color"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.locale);
        if (!Tessaryn::QtKit::InstallToolkitTranslations(c.locale))
            GTEST_SKIP() << "the toolkit's translation for " << c.locale << " is not installed in "
                         << Tessaryn::QtKit::ToolkitTranslationsFolder() << " (package qt6-translations-l10n)";
        const Tessaryn::CResourceConfig texts = TestSupport::LanguageTable(c.languageIndex);
        const TestSupport::PromptLookupInForce lookup(texts);

        std::set<std::wstring> shown;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            shown = ShownTexts(dialog);
            dialog->reject();
        });
        FileDialogRequest request;
        request.defaultExtension = L"TQData";
        request.filter = L"Wave files (*.TQData)";
        request.initialPath = L"wave.TQData";
        GetSaveFileName(request);
        EXPECT_THAT(shown, IsSupersetOf(c.saveDialog));

        // The message boxes are the program's own dialogs: their buttons carry the language
        // table's words.
        const auto escape = [&](QWidget* box) {
            shown = ShownTexts(box);
            QTest::keyClick(box, Qt::Key_Escape);
        };
        WhenModal<QWidget>(escape, IsMessageBox);
        EXPECT_EQ(MessageBox(nullptr, L"Replace?", L"Tessaryn", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_THAT(shown, IsSupersetOf({texts.GetPromptText(4176), texts.GetPromptText(4177)}));
        EXPECT_FALSE(shown.count(texts.GetPromptText(1450)));
        WhenModal<QWidget>(escape, IsMessageBox);
        EXPECT_EQ(MessageBox(nullptr, L"Go on?", L"Tessaryn", MB_OKCANCEL), IDCANCEL);
        EXPECT_THAT(shown, IsSupersetOf({texts.GetPromptText(1450), texts.GetPromptText(1451)}));
        WhenModal<QWidget>(escape, IsMessageBox);
        MessageBox(nullptr, L"Done.", L"Tessaryn", MB_OK);
        EXPECT_THAT(shown, IsSupersetOf({texts.GetPromptText(1450)}));
        EXPECT_FALSE(shown.count(texts.GetPromptText(1451)));

        WhenModal<QColorDialog>([&](QColorDialog* dialog) {
            shown = ShownTexts(dialog);
            dialog->reject();
        });
        ChooseColor(nullptr, 0xFF00FF00u);
        EXPECT_THAT(shown, IsSupersetOf({c.colourTitle}));
    }
}

TEST_F(ToolkitDialogs, EveryLanguageOfTheProgramFindsTheToolkitsTranslation)
{
    using Tessaryn::QtKit::ToolkitLocaleName;
    if (!Tessaryn::QtKit::InstallToolkitTranslations("de"))
        GTEST_SKIP() << "the toolkit's translations are not installed (package qt6-translations-l10n)";
    for (int index = 0; index < 5; ++index)
        EXPECT_TRUE(Tessaryn::QtKit::InstallToolkitTranslations(ToolkitLocaleName(index)))
            << "language " << index << ": qtbase_" << ToolkitLocaleName(index) << ".qm";
    EXPECT_EQ(ToolkitLocaleName(7), "zh_CN") << "as the language table: any other index is Chinese";
}

}  // namespace
