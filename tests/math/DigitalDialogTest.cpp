/*
 * Exercises the dialog that picks math channels and manages the formula library, together with the
 * library file behind it. The fixture redirects the user data folder to a temporary one and opens
 * the dialog on library_, which the dialog changes in place; the tests compare the tree, that
 * vector, the selection and the file read back from disk. Clicking a node picks it for the
 * commands, while checking it puts it into the selection, and the two are independent. Editors,
 * file dialogs and message boxes are answered by the fixture's runner, so its answer has to be set
 * before the click that opens one.
 */
#include "FormulaTestSupport.h"
#include "MathDialogTestSupport.h"
#include "MathRecordFixtures.h"
#include "analysis/FixedMathChannel.h"
#include "core/AtomicFile.h"
#include "core/ScopeStateStore.h"
#include "core/UserDataFolder.h"
#include "math/DigitalDialog.h"
#include "math/FormulaLibraryFile.h"
#include "platform/CodePage.h"
#include "platform/kit/CaretEdit.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace Tessaryn;
using namespace Tessaryn::MathFixtures;
using namespace Tessaryn::MathDialogTest;
using namespace Kit;
namespace fs = std::filesystem;

namespace {

class SelectionDialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's files.
        folder_ = fs::temp_directory_path() / ("mathsel-" + std::to_string(::getpid()));
        // A run that was broken off may have left a folder of this name. It is not created again
        // here; tests that write into it directly create it themselves.
        fs::remove_all(folder_);
        // Has to come before a dialog opens, as its commands save at once and would otherwise
        // write into the real user's library.
        SetUserDataFolderOverride(folder_ / "Varlo");
    }
    void TearDown() override
    {
        // A test that stops early must not leave its write fault or its folder to the next one.
        SetAtomicWriteFault(std::nullopt);
        SetUserDataFolderOverride(std::nullopt);
        fs::remove_all(folder_);
        DialogFixture::TearDown();
    }
    // The dialog gets library_ by reference, so copies, edits and deletions show there at once.
    // The selection is set before Create and the node states are updated after it, when the tree
    // has its nodes. The caller must keep the returned pointer, as dlg_ does not own the dialog.
    std::unique_ptr<CDigitalDialog> Open(std::vector<MathChannelSelection> selection)
    {
        auto dlg = std::make_unique<CDigitalDialog>(library_, &texts_);
        dlg->SetSelection(std::move(selection));
        dlg->Create(nullptr, L"DUIDiaalogConnect", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        EXPECT_TRUE(dlg->IsLayoutLoaded());
        dlg->UpdateTreeStates();
        dlg_ = dlg.get();
        return dlg;
    }
    CTreeNodeUI* Node(std::int32_t id) const { return dlg_->NodeOf(id); }
    bool Checked(std::int32_t id) const { return Node(id)->IsChecked(); }
    bool Enabled(std::int32_t id) const { return Node(id)->IsEnabled(); }
    // The user clicks a node's check box (nothing happens while it is disabled).
    void UserCheck(std::int32_t id, bool checked)
    {
        CTreeNodeUI* node = Node(id);
        ASSERT_NE(node, nullptr);
        // Toggles only when the state differs, so asking for a state the node already has does
        // nothing.
        if (node->IsChecked() != checked)
            node->GetTreeView()->UserToggleCheck(node);
    }
    // Picks the node as the one the commands act on; its check box stays as it is.
    void UserClick(std::int32_t id)
    {
        CTreeNodeUI* node = Node(id);
        ASSERT_NE(node, nullptr);
        node->GetTreeView()->UserClickNode(node);
    }
    void Click(const wchar_t* name) { EXPECT_TRUE(dlg_->ClickControl(name)) << "disabled or missing"; }
    bool ButtonEnabled(const wchar_t* name) const { return dlg_->FindControl(name)->IsEnabled(); }
    // Reads the file afresh, so a comparison with library_ shows that a change was saved and not
    // just made in memory.
    std::vector<FormulaRecord> FileRecords()
    {
        std::vector<FormulaRecord> records;
        EXPECT_TRUE(LoadUserMathOps(records));
        return records;
    }
    std::vector<std::int32_t> Ids(const std::vector<MathChannelSelection>& s)
    {
        std::vector<std::int32_t> ids;
        for (const auto& e : s) {
            ids.push_back(e.channelId);
        }
        return ids;
    }

    fs::path folder_;
    // Ids of library records start at 20 here, above the built-in channels. Peak calls max, which
    // the editor refuses, and so stands for a stored formula that no longer compiles.
    std::vector<FormulaRecord> library_{R(20, L"Sum"), R(21, L"Peak", L"max(A)"), R(22, L"Diff", L"A-B")};
    CDigitalDialog* dlg_ = nullptr;
};

} // namespace

TEST_F(SelectionDialogTest, OpensWithTextsNodesAndDisabledCommands)
{
    auto dlg = Open(Sel({6, 20}));
    EXPECT_EQ(dlg->FindControl(L"LabelMathsChannels")->GetText(), T(1340));
    EXPECT_EQ(T(1340), L"Math channels");
    EXPECT_EQ(dlg->FindControl(L"TreeLibrary")->GetText(), T(1705));
    EXPECT_EQ(dlg->FindControl(L"RA")->GetText(), T(1701));
    EXPECT_EQ(dlg->FindControl(L"btnClose")->GetToolTip(), T(1003));
    EXPECT_EQ(dlg->FindControl(L"TreeLibrary")->GetCount(), 3);
    EXPECT_EQ(Node(20)->GetText(), L"Sum");
    // The tag carries the record's id, which identifies the node even when names repeat.
    EXPECT_EQ(Node(20)->GetTag(), 20u);
    EXPECT_EQ(Node(21)->GetText(), L"Peak" + T(1716)); // calls max: marked, still checkable
    EXPECT_FALSE(Node(21)->GetToolTip().empty());
    EXPECT_TRUE(Enabled(21));
    EXPECT_EQ(Node(22)->GetCheckBoxAttribute(L"selectedimage"), L"file='Pop/checked.png'");
    // The group heading cannot be checked; only the entries below it can.
    EXPECT_FALSE(dynamic_cast<CTreeNodeUI*>(dlg->FindControl(L"TreeLibrary"))->IsCheckBoxVisible());
    EXPECT_TRUE(Checked(6));
    EXPECT_TRUE(Checked(20));
    EXPECT_FALSE(Checked(7));
    // Two nodes are checked but none has been clicked, and the commands on a record need a clicked
    // one.
    for (const wchar_t* b : {L"btnExport", L"btnEdit", L"btnDelete", L"btnCopy"}) {
        EXPECT_FALSE(ButtonEnabled(b));
    }
    EXPECT_TRUE(ButtonEnabled(L"btnCreate"));
    EXPECT_TRUE(ButtonEnabled(L"btnImport"));
}

// A built-in operation is labelled with what it computes: its label, read as a formula of the
// formula language, gives the operation's own values.
TEST_F(SelectionDialogTest, BuiltInOperationLabelsSayWhatTheyCompute)
{
    auto dlg = Open(Sel({}));
    FormulaTest::Frame frame;
    // No value of B is 0, so a quotient of the two rows stays finite, and the pairs differ enough
    // to tell a sum from a product: 2 and 3 give 5 or 6.
    frame.rows[1] = {1.5f, 2.0f, 3.0f, 0.5f, 4.0f};  // A
    frame.rows[2] = {2.0f, 3.0f, 0.5f, 4.0f, -1.0f}; // B
    for (std::int32_t id = 10; id <= 14; ++id) {
        // The label is narrowed character by character below, which works as long as it is plain
        // ASCII.
        const std::wstring label = Node(id)->GetText();
        SCOPED_TRACE(std::string(label.begin(), label.end()));
        std::vector<float> expected(5);
        ASSERT_TRUE(ComputeFixedMathChannel(5, expected.data(), frame.rows[1].data(), frame.rows[2].data(), id));
        CompiledFormula formula;
        FormulaError error;
        ASSERT_TRUE(CompileFormula(std::string(label.begin(), label.end()), formula, &error)) << error.message;
        std::vector<float> computed(5);
        ASSERT_TRUE(RunFormula(formula, frame.Block(computed)));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The tolerance is relative: an expected 3.5 may be off by 0.000035, while an expected
            // 0 would have to be met exactly.
            EXPECT_NEAR(computed[i], expected[i], 1e-5f * std::fabs(expected[i])) << i;
        }
    }
}

TEST_F(SelectionDialogTest, RecordsWithAwkwardNamesKeepTheirOwnNodes)
{
    // An empty name, the name of a built-in operation, two equal names and an id below 6. Each
    // must still get a node of its own, so nodes have to be found by id and not by text.
    library_ = {R(20, L""), R(21, L"ADD"), R(22, L"Twin"), R(23, L"Twin", L"A*B"), R(3, L"low")};
    auto dlg = Open({});
    EXPECT_EQ(dlg->FindControl(L"TreeLibrary")->GetCount(), 5);
    UserCheck(21, true); // checks the record, not the built-in ADD
    EXPECT_EQ(Ids(dlg->GetSelection()), (std::vector<std::int32_t>{21}));
    EXPECT_FALSE(Checked(10));
    EXPECT_FALSE(Enabled(3)); // ids below 6 cannot be selected
    UserCheck(3, true);
    EXPECT_FALSE(Checked(3));

    // Delete acts on the record of the clicked node, even with a twin before it.
    UserClick(23);
    Click(L"btnDelete");
    ASSERT_EQ(library_.size(), 4u);
    // Of the two records named Twin the first is still at index 2, so the second one was deleted,
    // as clicked.
    EXPECT_EQ(library_[2].id, 22);
    EXPECT_EQ(Node(23), nullptr);
    EXPECT_NE(Node(22), nullptr);
    EXPECT_EQ(FileRecords(), library_);
}

TEST_F(SelectionDialogTest, AtMostFourChannels)
{
    auto dlg = Open(Sel({6, 7, 8}));
    UserClick(22); // picked while it can still be clicked: a disabled node takes no click
    UserCheck(20, true);
    EXPECT_EQ(dlg->GetSelection().size(), 4u);
    // With four selected, unchecked nodes are disabled in both groups. The checked ones stay
    // enabled, or none could be unchecked again.
    EXPECT_FALSE(Enabled(9));
    EXPECT_FALSE(Enabled(22));
    EXPECT_TRUE(Enabled(20));
    // A fifth check (a node left enabled) adds nothing and its box is unchecked again.
    Node(22)->SetEnabled(true);
    Node(22)->SetCheckBoxEnabled(true);
    UserCheck(22, true);
    EXPECT_EQ(dlg->GetSelection().size(), 4u);
    EXPECT_FALSE(Checked(22));
    // A copy made while four are selected is disabled like its neighbours.
    Click(L"btnCopy");
    ASSERT_EQ(library_.size(), 4u);
    // The highest id was 22, so the copy gets 23, and the id is appended to the name: Diff becomes
    // Diff23. Node 22 is still the picked one from the click at the start.
    EXPECT_EQ(library_.back().id, 23);
    EXPECT_EQ(library_.back().name, L"Diff23");
    EXPECT_FALSE(Enabled(23));
    // Unchecking one of the four enables the others again.
    UserCheck(7, false);
    EXPECT_TRUE(Enabled(9));
    EXPECT_TRUE(Enabled(23));
    // The entries keep the order in which they were selected; removing 7 closes the gap.
    EXPECT_EQ(Ids(dlg->GetSelection()), (std::vector<std::int32_t>{6, 8, 20}));
}

TEST_F(SelectionDialogTest, CommandsFollowTheClickedNode)
{
    auto dlg = Open(Sel({20, 6, 7}));
    UserClick(22);
    for (const wchar_t* b : {L"btnEdit", L"btnDelete", L"btnCopy", L"btnExport"}) {
        EXPECT_TRUE(ButtonEnabled(b));
    }
    EXPECT_TRUE(ButtonEnabled(L"btnImport"));
    // Node 17 is not a library record, so the commands on a record go off again. Create and import
    // need no picked record and stay on.
    UserClick(17);
    for (const wchar_t* b : {L"btnEdit", L"btnDelete", L"btnCopy", L"btnExport"}) {
        EXPECT_FALSE(ButtonEnabled(b));
    }
    EXPECT_TRUE(ButtonEnabled(L"btnCreate"));
    EXPECT_TRUE(ButtonEnabled(L"btnImport"));
    // Deleting a selected formula frees its entry and enables the other nodes.
    UserCheck(8, true);
    EXPECT_FALSE(Enabled(9));
    UserClick(20);
    Click(L"btnDelete");
    EXPECT_EQ(Ids(dlg->GetSelection()), (std::vector<std::int32_t>{6, 7, 8}));
    EXPECT_TRUE(Enabled(9));
    // The picked record is gone, and no neighbour is picked in its place.
    EXPECT_FALSE(ButtonEnabled(L"btnDelete"));
    // Copy and edit with nothing picked say so.
    runner_->messages.clear();
    Kit::TNotifyUI none;
    // The buttons are disabled while nothing is picked, so the handlers are called directly.
    dlg->OnBtnCopyClicked(none);
    EXPECT_EQ(TakeMessage(), L"Tessaryn: " + T(1714) + L"!");
    dlg->OnBtnEditClicked(none);
    EXPECT_EQ(TakeMessage(), L"Tessaryn: " + T(1715) + L"!");
}

TEST_F(SelectionDialogTest, EditRenamesTheNodeAndKeepsItSelected)
{
    auto dlg = Open(Sel({22}));
    // Plays the user in the editor that btnEdit opens. The cast to a reference throws if some
    // other window is opened instead.
    runner_->onModal = [this](CWindowWnd& window) {
        auto& editor = dynamic_cast<CDialogCreateFormula&>(window);
        editor.FindControl(L"EditFormulaName")->SetText(L"Difference");
        editor.FindControlAs<CCaretEditUI>(L"EditFormulaContr")->SetText(L"B-A");
        editor.ClickControl(L"btnOK");
    };
    UserClick(22);
    Click(L"btnEdit");
    // The editor returns its record with id 0, so the dialog has to put the old id back; node and
    // selection depend on it.
    EXPECT_EQ(library_[2].id, 22);
    EXPECT_EQ(library_[2].name, L"Difference");
    EXPECT_EQ(library_[2].formula, L"B-A");
    EXPECT_EQ(Node(22)->GetText(), L"Difference");
    EXPECT_TRUE(Checked(22));
    // Unchecking the renamed node must still find its entry in the selection.
    UserCheck(22, false);
    EXPECT_TRUE(dlg->GetSelection().empty());
    EXPECT_EQ(FileRecords(), library_);

    // The editor cancelled: nothing changes.
    runner_->onModal = [](CWindowWnd& window) { dynamic_cast<WindowImplBase&>(window).ClickControl(L"btnCancel"); };
    Click(L"btnEdit");
    EXPECT_EQ(library_[2].name, L"Difference");
}

TEST_F(SelectionDialogTest, CancelRestoresLibraryAndFileOkStoresTheSelection)
{
    // Written first, so that there is a file whose content Cancel has to bring back.
    ASSERT_TRUE(SaveUserMathOps(library_));
    const auto original = library_;
    ScopeStateStore store;
    store.FormulaLibrary() = library_;
    store.SetSection<STORE_MATH_CHANNELS>(Sel({6}));

    runner_->onModal = [](CWindowWnd& window) {
        auto& dlg = dynamic_cast<CDigitalDialog&>(window);
        // RunMathChannelDialog creates this dialog itself, so dlg_ does not refer to it and the
        // fixture's click helpers cannot be used. The notification picks the node instead.
        dlg.GetPaintManager().SendNotify(dlg.NodeOf(20), L"itemclick");
        dlg.ClickControl(L"btnCopy");
        dlg.GetPaintManager().SendNotify(dlg.NodeOf(21), L"itemclick");
        // Copy and delete have both changed the library before Cancel is clicked, so Cancel has to
        // undo an added record as well as a removed one.
        dlg.ClickControl(L"btnDelete");
        dlg.ClickControl(L"btnCancel");
    };
    EXPECT_FALSE(RunMathChannelDialog(store, nullptr, &texts_));
    EXPECT_EQ(store.FormulaLibrary(), original);
    EXPECT_EQ(FileRecords(), original);
    EXPECT_EQ(Ids(store.GetSection<STORE_MATH_CHANNELS>()), (std::vector<std::int32_t>{6}));

    // A runner that ends the dialog without Cancel (the window closed) restores too.
    runner_->onModal = [](CWindowWnd& window) {
        auto& dlg = dynamic_cast<CDigitalDialog&>(window);
        dlg.GetPaintManager().SendNotify(dlg.NodeOf(20), L"itemclick");
        dlg.ClickControl(L"btnCopy");
    };
    EXPECT_FALSE(RunMathChannelDialog(store, nullptr, &texts_));
    EXPECT_EQ(store.FormulaLibrary(), original);

    runner_->onModal = [](CWindowWnd& window) {
        auto& dlg = dynamic_cast<CDigitalDialog&>(window);
        dlg.GetPaintManager().SendNotify(dlg.NodeOf(20), L"itemclick");
        dlg.ClickControl(L"btnCopy");
        // The copy of record 20 gets the next id, 23. It starts unchecked, so one toggle selects
        // it next to the stored channel 6.
        CTreeNodeUI* copy = dlg.NodeOf(23);
        copy->GetTreeView()->UserToggleCheck(copy);
        dlg.ClickControl(L"btnOK");
    };
    EXPECT_TRUE(RunMathChannelDialog(store, nullptr, &texts_));
    EXPECT_EQ(store.FormulaLibrary().size(), 4u);
    // After OK the file and the store must hold the same library, including the copy.
    EXPECT_EQ(FileRecords(), store.FormulaLibrary());
    const auto stored = store.GetSection<STORE_MATH_CHANNELS>();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1], (MathChannelSelection{23, 1, 1, {0, 0}}));
}

TEST_F(SelectionDialogTest, ExportWritesThePathAsChosen)
{
    // The slash cannot be part of a file name, so the proposed name has an underscore in its
    // place, while the record keeps the slash.
    library_[0].name = L"Sum/Avg";
    auto dlg = Open({});
    const fs::path target = folder_ / fs::path(u8"Formeln \u00e4\u529f") / "Sum_Avg.tqmaths";
    // Only the parent is created; the export has to create the file itself.
    fs::create_directories(target.parent_path());
    // The dialog hands over wide text; the process locale ("C" here) must not matter.
    const std::u8string utf8 = target.u8string();
    runner_->path = Platform::CodePageToWide(std::string(utf8.begin(), utf8.end()), Platform::kCodePageUtf8);
    UserClick(20);
    Click(L"btnExport");
    ASSERT_EQ(runner_->fileRequests.size(), 1u);
    EXPECT_EQ(runner_->fileRequests[0].initialPath, L"Sum_Avg");
    EXPECT_EQ(runner_->fileRequests[0].defaultExtension, L"tqmaths");
    std::ifstream in(target, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Compared byte for byte with the encoder's output, which is why the file is read in binary
    // mode.
    EXPECT_EQ(bytes.str(), EncodeFormulaExport(library_[0], Platform::GetAnsiCodePage()));
    EXPECT_TRUE(runner_->messages.empty());

    // A folder that does not exist: text 1720 with the path.
    runner_->path = (folder_ / "missing" / "x.tqmaths").wstring();
    Click(L"btnExport");
    const std::wstring message = TakeMessage();
    EXPECT_NE(message.find(L"missing"), std::wstring::npos);
    // Only the first 5 characters of the text are compared, as the path is filled in further on.
    EXPECT_NE(message.find(FormatPrompt(T(1720), {L""}).substr(0, 5)), std::wstring::npos);

    // The user cancels the file dialog: nothing.
    runner_->path.reset();
    Click(L"btnExport");
    EXPECT_TRUE(runner_->messages.empty());

    // A record without a name: 1718.
    library_[1].name.clear();
    auto other = Open({});
    UserClick(21);
    Click(L"btnExport");
    EXPECT_EQ(TakeMessage(), L"Tessaryn: " + T(1718) + L"!");
}

TEST_F(SelectionDialogTest, CreateWritesAFirstFormulaIntoAnEmptyLibrary)
{
    library_.clear();
    auto dlg = Open({});
    FormulaRecord started;
    // Notes what the editor starts with before overwriting it, so the checks below can tell that a
    // new formula begins empty.
    runner_->onModal = [&](CWindowWnd& window) {
        auto& editor = dynamic_cast<CDialogCreateFormula&>(window);
        started.name = editor.FindControl(L"EditFormulaName")->GetText();
        started.formula = editor.FindControlAs<CCaretEditUI>(L"EditFormulaContr")->GetText();
        editor.FindControl(L"EditFormulaName")->SetText(L"Power");
        editor.FindControlAs<CCaretEditUI>(L"EditFormulaContr")->SetText(L"A*B");
        editor.ClickControl(L"btnOK");
    };
    Click(L"btnCreate");
    EXPECT_TRUE(started.name.empty());
    EXPECT_TRUE(started.formula.empty());
    ASSERT_EQ(library_.size(), 1u);
    // An empty library gives 20 as its first id.
    EXPECT_EQ(library_[0].id, 20);
    EXPECT_EQ(library_[0].name, L"Power");
    EXPECT_EQ(library_[0].formula, L"A*B");
    // The range was not touched in the editor, so its default must already pass the check that
    // refuses equal ends.
    EXPECT_LT(library_[0].scopeMin, library_[0].scopeMax);
    EXPECT_EQ(FileRecords(), library_);
    EXPECT_EQ(Node(20)->GetText(), L"Power");
    // The new formula is the picked one: the record commands act on it at once.
    for (const wchar_t* b : {L"btnEdit", L"btnDelete", L"btnCopy", L"btnExport"}) {
        EXPECT_TRUE(ButtonEnabled(b));
    }
    // A second one gets the next id; a cancelled editor adds nothing.
    Click(L"btnCreate");
    // The same answer was given again, so this record is also named Power: equal names are
    // accepted, and only the id differs.
    EXPECT_EQ(library_.back().id, 21);
    runner_->onModal = [](CWindowWnd& window) { dynamic_cast<WindowImplBase&>(window).ClickControl(L"btnCancel"); };
    Click(L"btnCreate");
    EXPECT_EQ(library_.size(), 2u);
    EXPECT_TRUE(runner_->messages.empty());
}

TEST_F(SelectionDialogTest, ImportReadsAnExportAndRefusesABadFileWithoutChange)
{
    fs::create_directories(folder_);
    const fs::path exported = folder_ / "Diff.tqmaths";
    auto dlg = Open(Sel({21}));
    // The runner plays the file dialog and returns this path for the export.
    runner_->path = exported.wstring();
    UserClick(22);
    Click(L"btnExport");
    ASSERT_TRUE(fs::exists(exported));

    // Imported under a fresh id (the file's 22 is taken), with every other field as exported.
    runner_->path = exported.wstring();
    Click(L"btnImport");
    ASSERT_EQ(library_.size(), 4u);
    // The expected record is the exported one with only its id changed, so a field lost on the way
    // would show.
    FormulaRecord expected = library_[2];
    expected.id = 23;
    EXPECT_EQ(library_[3], expected);
    EXPECT_EQ(FileRecords(), library_);
    EXPECT_EQ(Node(23)->GetText(), L"Diff");
    EXPECT_EQ(runner_->fileRequests.back().defaultExtension, L"tqmaths");
    EXPECT_FALSE(runner_->fileRequests.back().save);
    EXPECT_TRUE(runner_->messages.empty());

    // A bad file: the message names the file and why; library, file and selection stay.
    const auto before = library_;
    const fs::path bad = folder_ / "bad.tqmaths";
    // Has an id and a name but no formula. The temporary stream is closed at the end of the
    // statement, so the file is complete before the import reads it.
    std::ofstream(bad, std::ios::binary) << "DiyFormulaID : 5\nDiyFormulaName : x\n";
    runner_->path = bad.wstring();
    Click(L"btnImport");
    const std::wstring message = TakeMessage();
    EXPECT_NE(message.find(bad.wstring()), std::wstring::npos) << message;
    EXPECT_NE(message.find(FormatPrompt(T(1722), {L""}).substr(0, 8)), std::wstring::npos) << message;
    EXPECT_EQ(library_, before);
    EXPECT_EQ(FileRecords(), before);
    EXPECT_EQ(Ids(dlg->GetSelection()), (std::vector<std::int32_t>{21}));

    // Cancelled: nothing.
    runner_->path.reset();
    Click(L"btnImport");
    EXPECT_EQ(library_, before);
    EXPECT_TRUE(runner_->messages.empty());
}

TEST_F(SelectionDialogTest, AFailedLibraryWriteIsShownAndKeepsTheOldFile)
{
    ASSERT_TRUE(SaveUserMathOps(library_));
    const auto old = library_;
    auto dlg = Open({});
    UserClick(20);
    // Set just before the copy and taken off right after it, so the save made by that click is the
    // one that fails.
    SetAtomicWriteFault(0);
    Click(L"btnCopy");
    SetAtomicWriteFault(std::nullopt);
    const std::wstring message = TakeMessage();
    EXPECT_NE(message.find(UserMathOpsPath().wstring()), std::wstring::npos);
    // The failed save must leave the earlier file whole, without the copy.
    EXPECT_EQ(FileRecords(), old);
}

TEST_F(SelectionDialogTest, TheRefusedLoadIsShownOnce)
{
    fs::create_directories(UserMathOpsPath().parent_path());
    // The second line is the x, which is where the message below has to place the error.
    std::ofstream(UserMathOpsPath(), std::ios::binary) << "1\r\nx\r\n";
    std::vector<FormulaRecord> library;
    // The refusal shows no box by itself; its reason is kept until ShowMathLibraryLoadError asks
    // for it.
    EXPECT_FALSE(LoadUserMathOps(library));
    ShowMathLibraryLoadError(nullptr, &texts_);
    const std::wstring message = TakeMessage();
    EXPECT_NE(message.find(UserMathOpsPath().wstring()), std::wstring::npos);
    EXPECT_NE(message.find(L"(line 2)"), std::wstring::npos);
    // The first call used up the error, so asking again shows nothing.
    ShowMathLibraryLoadError(nullptr, &texts_);
    EXPECT_TRUE(runner_->messages.empty());
}
