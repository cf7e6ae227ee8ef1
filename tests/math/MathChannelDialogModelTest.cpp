/*
 * Drives the model behind the math-channel dialog through copy, edit, delete, check and restore,
 * with no window involved. The model works on the library vector it is given, so each test reads
 * its own vector afterwards to see what changed. FileRecords loads the saved library back, which
 * lets the tests compare memory with disk. Copy, Edit and Delete act on the record last named
 * through Pick, so a Pick has to come before them.
 */
#include "MathRecordFixtures.h"
#include "core/AtomicFile.h"
#include "core/UserDataFolder.h"
#include "math/FormulaBuiltins.h"
#include "math/FormulaLibraryFile.h"
#include "math/MathChannelDialogModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Tessaryn;
using namespace Tessaryn::MathFixtures;
namespace fs = std::filesystem;

namespace {

// The folder override and the write fault live outside the fixture object, so they would leak into
// the next test if TearDown did not reset both.
class MathChannelDialogModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBuiltins();
        // The process id keeps test processes that run at the same time apart; tests within one
        // process share the folder name.
        folder_ = fs::temp_directory_path() / ("mathdlg-" + std::to_string(::getpid()));
        // A folder left behind by an aborted run with the same process id would otherwise supply
        // records to this test.
        fs::remove_all(folder_);
        SetUserDataFolderOverride(folder_);
    }
    void TearDown() override
    {
        // Repeated here because a failed ASSERT leaves a test body before it reaches its own
        // reset.
        SetAtomicWriteFault(std::nullopt);
        SetUserDataFolderOverride(std::nullopt);
        fs::remove_all(folder_);
    }
    std::vector<FormulaRecord> FileRecords()
    {
        std::vector<FormulaRecord> records;
        // EXPECT, not ASSERT: the ASSERT macros return without a value and so do not compile in a
        // function that returns records.
        EXPECT_TRUE(LoadUserMathOps(records));
        return records;
    }
    fs::path folder_;
};

} // namespace

TEST_F(MathChannelDialogModelTest, CopyTakesAnIdNothingUses)
{
    // The new id is one above the largest id in library and selection together, but at least 20:
    // ids 3, 7 and 6 still give 20, while library id 20 with selection id 24 gives 25. The name is
    // the picked record's name followed by the new id.
    const struct {
        std::vector<FormulaRecord> library;
        std::vector<MathChannelSelection> selection;
        std::int32_t pick;
        std::int32_t expected;
        const wchar_t* name;
    } cases[] = {
        {{R(20, L"A"), R(21, L"B"), R(22, L"Sum")}, {}, 22, 23, L"Sum23"},
        {{R(25, L"Hi"), R(21, L"Lo")}, {}, 25, 26, L"Hi26"}, // the last record is not the largest
        {{R(3, L"Old"), R(7, L"Older")}, Sel({6}), 3, 20, L"Old20"}, // ids from a wave file
        {{R(20, L"F")}, Sel({24}), 20, 25, L"F25"}, // a stale selection entry
    };
    for (const auto& c : cases) {
        // Copied because the table is const while the model appends to the vector it receives.
        std::vector<FormulaRecord> library = c.library;
        MathChannelDialogModel model(library, c.selection);
        model.Pick(c.pick);
        std::int32_t id = 0;
        ASSERT_EQ(model.Copy(&id), MathChannelDialogModel::Result::Done);
        EXPECT_EQ(id, c.expected);
        EXPECT_EQ(library.back().name, c.name);
        EXPECT_EQ(library.back().formula, L"A+B");
        EXPECT_EQ(FileRecords(), library); // the file follows every change
        EXPECT_FALSE(model.Selection().IsSelected(id)); // a copy is not selected
    }
    std::vector<FormulaRecord> library{R(20, L"A")};
    MathChannelDialogModel model(library, {});
    EXPECT_EQ(model.Copy(), MathChannelDialogModel::Result::NotFound); // nothing picked
    // Pick takes an id that no record has; the miss shows only in the result of Copy, which then
    // adds nothing.
    model.Pick(99);
    EXPECT_EQ(model.Copy(), MathChannelDialogModel::Result::NotFound);
    EXPECT_EQ(library.size(), 1u);
}

TEST_F(MathChannelDialogModelTest, RecordsAreFoundByIdWhateverTheirNames)
{
    // Empty, duplicate and built-in names: each record has its own node and is acted on alone.
    std::vector<FormulaRecord> library{R(20, L"Twin"), R(21, L""), R(22, L"ADD"), R(23, L"Twin", L"A*B")};
    MathChannelDialogModel model(library, Sel({23}));
    const auto nodes = model.LibraryNodes();
    ASSERT_EQ(nodes.size(), 4u);
    // The node name is built from the id, so the record with the empty name can still be told
    // apart.
    EXPECT_EQ(nodes[1].nodeName, L"formula_21");
    EXPECT_EQ(nodes[2].name, L"ADD");
    EXPECT_TRUE(model.Check(22)); // checks the record, not the built-in ADD (10)
    EXPECT_FALSE(model.Selection().IsSelected(10));

    model.Pick(23); // the second Twin
    // The edited record carries id 0, yet the library entry keeps 23: Edit takes over the contents
    // and not the id. The selection refers to ids, so it depends on this.
    FormulaRecord edited = R(0, L"Renamed", L"A-B");
    ASSERT_EQ(model.Edit(edited), MathChannelDialogModel::Result::Done);
    EXPECT_EQ(library[3].id, 23);
    EXPECT_EQ(library[3].name, L"Renamed");
    EXPECT_EQ(library[0].name, L"Twin"); // the first Twin untouched
    EXPECT_TRUE(model.Selection().IsSelected(23)); // a renamed record stays selected

    // Removing 20 closes the gap and keeps the order, so 21 moves to index 0 and 23 to index 2.
    model.Pick(20);
    ASSERT_EQ(model.Delete(), MathChannelDialogModel::Result::Done);
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[0].id, 21);
    EXPECT_EQ(library[2].id, 23);
    EXPECT_EQ(FileRecords(), library);
}

TEST_F(MathChannelDialogModelTest, DeleteFreesTheSelectionEntry)
{
    std::vector<FormulaRecord> library{R(20, L"a"), R(21, L"b")};
    // Four entries fill the selection, which disables 21 because it is not among them.
    MathChannelDialogModel model(library, Sel({6, 7, 20, 8}));
    EXPECT_TRUE(model.Selection().IsFull());
    EXPECT_FALSE(model.Selection().NodeEnabled(21));
    model.Pick(20);
    // Deleting the record also drops its selection entry. Three entries remain, so 21 can take the
    // fourth place and 9 is refused again.
    ASSERT_EQ(model.Delete(), MathChannelDialogModel::Result::Done);
    EXPECT_FALSE(model.Selection().IsSelected(20));
    EXPECT_TRUE(model.Selection().NodeEnabled(21));
    EXPECT_TRUE(model.Check(21));
    EXPECT_FALSE(model.Check(9)); // full again
}

TEST_F(MathChannelDialogModelTest, RestoreUndoesEveryChangeAndRewritesTheFile)
{
    std::vector<FormulaRecord> library{R(20, L"a"), R(21, L"b")};
    // Saved first so that file and library start out equal and Restore has a known state to return
    // to.
    ASSERT_TRUE(SaveUserMathOps(library));
    const std::vector<FormulaRecord> original = library;
    MathChannelDialogModel model(library, {});
    model.Pick(21);
    ASSERT_EQ(model.Copy(), MathChannelDialogModel::Result::Done);
    model.Pick(20);
    ASSERT_EQ(model.Delete(), MathChannelDialogModel::Result::Done);
    // Copy and Delete have left ids 21 and 22 in the file. Without this check the test would also
    // pass if neither operation had written anything.
    ASSERT_NE(FileRecords(), original);
    ASSERT_EQ(model.Restore(), MathChannelDialogModel::Result::Done);
    EXPECT_EQ(library, original);
    EXPECT_EQ(FileRecords(), original);
}

TEST_F(MathChannelDialogModelTest, AFailedSaveIsReportedWithThePath)
{
    std::vector<FormulaRecord> library{R(20, L"a")};
    ASSERT_TRUE(SaveUserMathOps(library));
    MathChannelDialogModel model(library, {});
    model.Pick(20);
    // Set only after the first save, so that an intact file exists and the write inside Copy is
    // the one that fails.
    SetAtomicWriteFault(3);
    EXPECT_EQ(model.Copy(), MathChannelDialogModel::Result::SaveFailed);
    EXPECT_NE(model.SaveError().find(UserMathOpsPath().string()), std::string::npos);
    SetAtomicWriteFault(std::nullopt);
    EXPECT_EQ(FileRecords(), std::vector<FormulaRecord>{R(20, L"a")}); // the old file whole
    EXPECT_EQ(library.size(), 2u); // the library keeps the change; the next save writes it
}

TEST_F(MathChannelDialogModelTest, FormulasThatDoNotCompileAreMarked)
{
    std::vector<FormulaRecord> library{R(20, L"ok"), R(21, L"peak", L"max(A)"), R(22, L"empty", L"")};
    MathChannelDialogModel model(library, {});
    // Nodes come in library order, so the indexes below match the records above.
    const auto nodes = model.LibraryNodes();
    EXPECT_TRUE(nodes[0].compiles);
    EXPECT_FALSE(nodes[1].compiles);
    EXPECT_NE(nodes[1].error.find(L"(1)"), std::wstring::npos);
    EXPECT_FALSE(nodes[2].compiles);
    EXPECT_TRUE(model.Check(21)); // it can still be checked
}
