/*
 * Checks which folder the open and save dialogs start in, without showing any dialog. The fixture
 * installs a runner that records each request and answers with a chosen path, so a test reads the
 * start folder from the request. The remembered folders, the dialog runner, the environment and
 * the working folder belong to the whole process, so SetUp replaces them and TearDown restores or
 * clears them. All files lie in a temporary tree that is removed at the end.
 */
#include "platform/kit/FileDialogFolders.h"
#include "platform/kit/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace Kit;
namespace fs = std::filesystem;

namespace {

// Answers file dialogs with a scripted path and keeps the requests.
class PathRunner : public IDialogRunner {
public:
    // No value stands for a dialog the user cancelled.
    std::optional<std::wstring> path;
    std::vector<FileDialogRequest> asked;
    void RunModal(CWindowWnd&) override {}
    int MessageBox(HWND, const std::wstring&, const std::wstring&, UINT) override { return IDOK; }
    std::optional<std::wstring> FileDialog(const FileDialogRequest& request) override
    {
        asked.push_back(request);
        return path;
    }
};

class FileDialogFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folders; a
        // tree left under the same name is removed first.
        root_ = fs::temp_directory_path() / ("dlgfolders-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        program_ = root_ / "opt" / "tessaryn";
        fs::create_directories(home_);
        // getenv gives null for an unset variable. The optional then stays empty, which tells
        // TearDown to unset the variable rather than set it to an empty string.
        if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"))
            savedDocuments_ = d;
        if (const char* c = std::getenv("XDG_CONFIG_HOME"))
            savedConfig_ = c;
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        FileDialogFolders::Instance().Clear();
        FileDialogFolders::Instance().SetHomeOverride(home_);
        runner_ = std::make_shared<PathRunner>();
        previous_ = SetDialogRunner(runner_);
        // The program's folder is the working folder: a dialog must never start there.
        fs::create_directories(program_);
        savedCwd_ = fs::current_path();
        fs::current_path(program_);
    }
    void TearDown() override
    {
        // Leave the program folder first, because it lies inside the tree that is removed below.
        fs::current_path(savedCwd_);
        SetDialogRunner(previous_);
        FileDialogFolders::Instance().Clear();
        FileDialogFolders::Instance().SetHomeOverride(std::nullopt);
        savedDocuments_ ? (void)::setenv("XDG_DOCUMENTS_DIR", savedDocuments_->c_str(), 1)
                        : (void)::unsetenv("XDG_DOCUMENTS_DIR");
        savedConfig_ ? (void)::setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    // Asks for a file of a kind and answers with `answer` (nothing: cancelled); the start folder.
    fs::path Ask(const std::wstring& extension, std::optional<fs::path> answer, bool save = false)
    {
        // The returned folder comes from the request, which was made before this answer was known.
        // An answer therefore shows its effect only in the next call for that kind.
        runner_->path = answer ? std::optional(WideFromPath(*answer)) : std::nullopt;
        FileDialogRequest request;
        request.defaultExtension = extension;
        request.initialPath = L"proposal";
        save ? GetSaveFileName(request) : GetOpenFileName(request);
        EXPECT_EQ(runner_->asked.back().initialPath, L"proposal");
        return PathFromWide(runner_->asked.back().startFolder);
    }

    fs::path root_;
    fs::path home_;
    fs::path program_;
    fs::path savedCwd_;
    std::optional<std::string> savedDocuments_, savedConfig_;
    std::shared_ptr<PathRunner> runner_;
    std::shared_ptr<IDialogRunner> previous_;
};

}  // namespace

TEST_F(FileDialogFoldersTest, FirstDialogsStartInDocumentsElseHome)
{
    EXPECT_EQ(Ask(L"TQData", std::nullopt), home_) << "no documents folder: home";
    fs::create_directories(home_ / "Documents");
    EXPECT_EQ(Ask(L"TQData", std::nullopt), home_ / "Documents");
    // The desktop's own name for the documents folder wins.
    fs::create_directories(home_ / "Dokumente");
    fs::create_directories(root_ / "config");
    // The file is found through XDG_CONFIG_HOME, which SetUp points into the test tree, and $HOME
    // in it has to resolve to the overridden home.
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(Ask(L"cfg", std::nullopt), home_ / "Dokumente");
    // A listed folder that does not exist is passed over.
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n";
    // The same kind now gets another folder, so the rewritten file has to be read again and a
    // start in documents must not count as a remembered folder.
    EXPECT_EQ(Ask(L"cfg", std::nullopt), home_ / "Documents");
    for (const auto& request : runner_->asked)
        EXPECT_NE(PathFromWide(request.startFolder), program_);
}

TEST_F(FileDialogFoldersTest, EachKindStartsWhereItsLastFileWas)
{
    // The name has characters outside ASCII, so the path must survive the conversion to wide text
    // and back.
    const fs::path waves = root_ / "data" / u8"Messungen \u00e4\u529f";
    const fs::path settings = root_ / "settings";
    fs::create_directories(waves);
    fs::create_directories(settings);

    // Saved here and opened in the next line: both dialogs share one remembered folder for each
    // kind.
    EXPECT_EQ(Ask(L"TQData", waves / "a.TQData", true), home_);
    EXPECT_EQ(Ask(L"tqdata", std::nullopt), waves) << "the kind ignores case";
    EXPECT_EQ(Ask(L"cfg", settings / "s.cfg"), home_) << "another kind keeps its own folder";
    EXPECT_EQ(Ask(L"cfg", std::nullopt), settings);
    EXPECT_EQ(Ask(L"TQData", std::nullopt), waves);

    // A cancelled dialog and a path in a folder that does not exist change nothing.
    EXPECT_EQ(Ask(L"cfg", root_ / "nowhere" / "x.cfg"), settings);
    EXPECT_EQ(Ask(L"cfg", std::nullopt), settings);
    // A remembered folder that has gone since falls back to documents / home.
    fs::remove_all(settings);
    // This test never creates Documents, so the fallback ends at home.
    EXPECT_EQ(Ask(L"cfg", std::nullopt), home_);
}
