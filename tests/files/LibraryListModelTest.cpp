// The two dialog models without windows: copy numbers, ids, renaming, the one-checked rule and
// deletion of the reference list; unique names, ids, copy, edit and delete of the probe list;
// the number texts of the create dialog; the buttons a click enables.
#include "files/LibraryTreeButtons.h"
#include "files/ProbeListModel.h"
#include "files/ReferenceListModel.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace Tessaryn;

namespace {

// Flattens the library list into its shown texts, in list order, so that one comparison checks
// names, copy numbers and order together.
std::vector<std::wstring> Shown(const ReferenceListModel& m)
{
    std::vector<std::wstring> out;
    for (const auto& e : m.libraryList) out.push_back(ReferenceListModel::ShownText(e));
    return out;
}

} // namespace

// The first capture of A already shows as A(2), the next as A(3), and B starts its own count at 2.
// Ids run on across the names, so the second A gets 10001.
TEST(ReferenceListModel, CapturesGetCopyNumbersFromTwoAndIdsFrom10000)
{
    ReferenceListModel m;
    m.MakeEntry(0, L"A");
    m.MakeEntry(0, L"A");
    m.MakeEntry(1, L"B");
    EXPECT_EQ(Shown(m), (std::vector<std::wstring>{L"A(2)", L"A(3)", L"B(2)"}));
    EXPECT_EQ(m.libraryList[0].id, 10000);
    EXPECT_EQ(m.libraryList[1].id, 10001);
    EXPECT_EQ(m.libraryList[2].colour, 0xFF0000FFu);
    // The source is the first argument of MakeEntry, and a new entry starts unchecked.
    EXPECT_EQ(m.libraryList[2].source, 1);
    EXPECT_EQ(m.libraryList[2].shown, 0);
}

// The stored ids 10000, 10001 and 10005 leave a gap at 10002, which the first capture takes. Once
// that entry is deleted, the next capture gets 10003.
TEST(ReferenceListModel, IdsFillGapsButNeverReuseADeletedOne)
{
    std::map<int32_t, ReferenceWave> stored;
    for (int32_t id : {10000, 10001, 10005}) stored[id].name = L"w";
    ReferenceListModel m;
    // The std::map hands the waves over sorted by id, so index 2 is 10005 and the first capture
    // lands at index 3, the one deleted below.
    m.FillFromStore(stored);
    // Entries filled from the store have no channel as source, which -1 marks.
    EXPECT_EQ(m.libraryList[2].source, -1);
    EXPECT_EQ(m.libraryList[m.MakeEntry(0, L"A")].id, 10002);
    m.Delete(3);  // 10002 again is taken by the deleted list
    EXPECT_EQ(m.libraryList[m.MakeEntry(0, L"A")].id, 10003);
    // The copy number of a deleted entry is given again: numbers count the library only.
    EXPECT_EQ(ReferenceListModel::ShownText(m.libraryList.back()), L"A(2)");
}

// Unlike a capture, a rename starts counting at 1, and number 1 shows no suffix. The name an entry
// already has is not set aside first: with Motor and Motor(2) in the list, giving entry 0 the name
// Motor again yields Motor(3).
TEST(ReferenceListModel, RenamingTakesTheSmallestFreeNumberFromOne)
{
    ReferenceListModel m;
    m.MakeEntry(0, L"A");
    m.MakeEntry(1, L"B");
    m.MakeEntry(2, L"C");
    EXPECT_EQ(m.Rename(0, L"Motor"), L"Motor");
    EXPECT_EQ(m.Rename(1, L"Motor"), L"Motor(2)");
    EXPECT_EQ(m.libraryList[1].number, 2);
    // Giving an entry its own name again: it counts itself.
    EXPECT_EQ(m.Rename(0, L"Motor"), L"Motor(3)");
    EXPECT_EQ(m.Rename(2, L"motor"), L"motor");  // case-sensitive
}

// While one entry is checked, only that entry stays usable. SelectedId gives its id, or -1 when
// none is checked.
TEST(ReferenceListModel, OneCheckedEntryLocksTheOthersUntilClearedOrDeleted)
{
    ReferenceListModel m;
    for (int i = 0; i < 3; ++i) m.MakeEntry(0, L"A");
    EXPECT_TRUE(m.IsUsable(0) && m.IsUsable(1) && m.IsUsable(2));
    m.SetShown(1, true);
    EXPECT_FALSE(m.IsUsable(0));
    EXPECT_TRUE(m.IsUsable(1));
    EXPECT_EQ(m.SelectedId(), 10001);
    m.SetShown(1, false);
    EXPECT_TRUE(m.IsUsable(0));
    EXPECT_EQ(m.SelectedId(), -1);
    m.SetShown(2, true);
    // Delete returns true when the entry it removed was the checked one, and the lock goes with
    // it. The unchecked entry deleted next gives false.
    EXPECT_TRUE(m.Delete(2));
    EXPECT_FALSE(m.AnyShown());
    EXPECT_FALSE(m.Delete(0));
    EXPECT_EQ(m.deletedList.size(), 2u);
    // Deleted entries are kept in the order of their deletion, so the former index 2 comes first.
    EXPECT_EQ(m.deletedList[0].id, 10002);
}

// CopySource tells where the samples come from: the wave's own id for an entry filled from the
// store, the channel passed to MakeEntry for a capture. Both share one number space, which works
// because ids start far above the channel numbers.
TEST(ReferenceListModel, CopySourceOfAStoredWaveIsItsId)
{
    std::map<int32_t, ReferenceWave> stored;
    stored[10007].name = L"w";
    ReferenceListModel m;
    m.FillFromStore(stored);
    m.MakeEntry(2, L"C");
    EXPECT_EQ(m.CopySource(0), 10007);
    EXPECT_EQ(m.CopySource(1), 2);
}

TEST(LibraryTreeButtons, ByClickedNode)
{
    // Parent names match without regard to case. Under TreeAvailable the fifth button follows
    // exportAvailable, while under TreeLibrary and TreeLoaded it is on even with exportAvailable
    // false. The buttons are compared only for a known node.
    struct Case {
        bool top;
        const wchar_t* parent;
        bool exportAvailable;
        bool known;
        LibraryButtons buttons;
    } cases[] = {
        {true, L"", true, true, {false, false, false, true, false}},
        {false, L"TreeAvailable", true, true, {false, false, true, true, true}},
        {false, L"treeavailable", false, true, {false, false, true, true, false}},
        {false, L"TreeLibrary", false, true, {true, true, true, true, true}},
        {false, L"TREELOADED", false, true, {true, true, true, true, true}},
        {false, L"Elsewhere", true, false, {}},
    };
    for (const Case& c : cases) {
        const LibraryClick click = ButtonsForClick(c.top, c.parent, c.exportAvailable);
        EXPECT_EQ(click.known, c.known) << c.parent;
        if (c.known) {
            EXPECT_EQ(click.buttons, c.buttons) << c.parent;
        }
    }
    // Each slash becomes an underscore while dots and the copy number stay, so an entry name
    // cannot lead the proposal into another folder.
    EXPECT_EQ(ExportFileProposal(L"a/../b(2)"), L"a_.._b(2)");
}

// The built-in x1 takes part in the count, so its first copy is x1(2). User ids start at 100.
// CopyBuiltinProbe gets both unit texts and picks by probe: index 0 becomes a Volt probe of kind
// 3, index 5 an Amp probe of kind 8.
TEST(ProbeListModel, DoubleClickCopiesOfABuiltinGetSuffixesIdsAndItsKind)
{
    ProbeListModel m;
    ASSERT_EQ(m.builtinList.size(), 9u);
    EXPECT_EQ(m.CopyBuiltinProbe(0, L"Volt", L"Amp"), L"x1(2)");
    EXPECT_EQ(m.CopyBuiltinProbe(0, L"Volt", L"Amp"), L"x1(3)");
    EXPECT_EQ(m.userList[0].id, 100);
    EXPECT_EQ(m.userList[1].id, 101);
    EXPECT_EQ(m.userList[1].kind, 3);
    EXPECT_EQ(m.userList[1].unit, L"Volt");
    // The second copy shows as x1(3), yet its base name stays x1, because the suffix is kept apart
    // from the name.
    EXPECT_EQ(m.BaseName(1), L"x1");
    m.CopyBuiltinProbe(5, L"Volt", L"Amp");
    EXPECT_EQ(m.userList[2].unit, L"Amp");
    EXPECT_EQ(m.userList[2].kind, 8);
    EXPECT_EQ(m.userList[2].gradient, 10.0);
    // A copy through the Copy button keeps the built-in's empty unit.
    m.CopyProbe(true, 1);
    EXPECT_EQ(m.userList[3].unit, L"");
    EXPECT_EQ(m.userList[3].name, L"x10(2)");
}

TEST(ProbeListModel, UniqueNamesCountEachListOnce)
{
    struct Case {
        const wchar_t* requested;
        const wchar_t* expected;
    };
    ProbeListModel m;
    m.AddUserProbe(3, L"Clamp", L"", L"A", L"1", L"0", L"", 1, 0);
    m.AddUserProbe(3, L"Gone", L"", L"A", L"1", L"0", L"", 1, 0);
    m.AddUserProbe(3, L"Gone", L"", L"A", L"1", L"0", L"", 1, 0);  // Gone(2)
    m.Delete(1);                                                    // "Gone" deleted
    m.AddUserProbe(3, L"Dup", L"", L"A", L"1", L"0", L"", 1, 0);
    // Pushed by hand so that one probe stands in two lists at once. Each of them counts, so the
    // next Dup gets number 3.
    m.deletedList.push_back(m.userList.back());                     // "Dup" in user and deleted lists
    for (const Case& c : {Case{L"Fresh", L"Fresh"}, Case{L"Clamp", L"Clamp(2)"}, Case{L"Gone", L"Gone(3)"},
                          Case{L"Dup", L"Dup(3)"}, Case{L"x10", L"x10(2)"}, Case{L"clamp", L"clamp"}}) {
        EXPECT_EQ(m.UniqueName(c.requested), c.expected) << c.requested;
    }
    // Ids are never given twice in one run: the deleted probe keeps 101.
    EXPECT_EQ(m.NextId(), 104);
}

// EditUserProbe takes the name from before the edit and compares it with the new one, ignoring
// blanks around it. It returns nothing when they match, otherwise the unique name that was given.
TEST(ProbeListModel, EditKeepsKindAndRenamesOnlyOnARealChange)
{
    ProbeListModel m;
    m.SetUserProbes({ProbeRecord{120, 8, L"Zange", L"Ampere", L"A", L"", L"10", L"0", 10, 0}});
    ProbeTexts t{L"Zange", L"Ampere", L"A", L"12.5x", L"-0.25", L"note"};
    EXPECT_EQ(m.EditUserProbe(0, L" Zange ", t), std::nullopt);
    EXPECT_EQ(m.userList[0].gradient, 12.5);
    EXPECT_EQ(m.userList[0].offset, -0.25);
    EXPECT_EQ(m.userList[0].kind, 8);
    EXPECT_EQ(m.userList[0].description, L"note");
    t.name = L"x1";
    EXPECT_EQ(m.EditUserProbe(0, L"Zange", t), std::optional<std::wstring>(L"x1(2)"));
    // After an edit the unique name, suffix included, is the new base name. That is why the next
    // rename can add a second suffix.
    EXPECT_EQ(m.BaseName(0), L"x1(2)");
    // Renaming to its own name: the probe itself takes part in the test.
    t.name = L"x1(2)";
    // The earlier name passed here is still Zange, so this counts as a rename although the probe
    // is already called x1(2).
    EXPECT_EQ(m.EditUserProbe(0, L"Zange", t), std::optional<std::wstring>(L"x1(2)(2)"));
}

// Texts without a leading number do not stop the creation: both values become 0.0, the gradient
// too.
TEST(ProbeListModel, CreatedProbesAreKindThreeWithParsedNumbers)
{
    ProbeListModel m;
    EXPECT_EQ(m.CreateProbe({L"P", L"V", L"V", L"abc", L"", L""}), L"P");
    EXPECT_EQ(m.userList[0].kind, 3);
    EXPECT_EQ(m.userList[0].gradient, 0.0);
    EXPECT_EQ(m.userList[0].offset, 0.0);
}

TEST(ProbeNumberTexts, LeadingNumberAndKillFocusFilter)
{
    // Parsing skips leading blanks and stops at the first character that cannot continue the
    // number, so 1.2.3 gives 1.2 and 12,5 gives 12. Words such as inf and values beyond the range
    // of a double give 0.
    struct Case {
        const wchar_t* text;
        double value;
    } numbers[] = {{L"12.5", 12.5}, {L"  12.5x", 12.5}, {L"-3e2V", -300.0}, {L"+7", 7.0}, {L".5", 0.5},
                   {L"1.2.3", 1.2},  {L"--1", 0.0},     {L"x1", 0.0},     {L"", 0.0},  {L"inf", 0.0},
                   {L"nan", 0.0},   {L"1e999", 0.0},   {L"12,5", 12.0}, {L"-", 0.0}};
    for (const Case& c : numbers) EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
    // The filter keeps the leading run of number characters and does not test whether they form a
    // number, so -.-9 passes unchanged. It does not skip blanks as the parser does: " 3" keeps
    // nothing and becomes the replacement text.
    struct Filter {
        const wchar_t* text;
        const wchar_t* empty;
        const wchar_t* kept;
    } filters[] = {{L"12.5x", L"1.0", L"12.5"}, {L"x", L"1.0", L"1.0"}, {L" 3", L"1.0", L"1.0"},
                   {L"", L"0.0", L"0.0"},      {L"-.-9", L"0.0", L"-.-9"}, {L"7 ", L"0.0", L"7"}};
    for (const Filter& f : filters) EXPECT_EQ(FilterNumberText(f.text, f.empty), f.kept) << f.text;
}

TEST(ProbeNumberTexts, ACommaDecimalLocaleChangesNothing)
{
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8")) {
        GTEST_SKIP() << "de_DE.UTF-8 is not generated here (scripts/setup generates it)";
    }
    // Under a comma locale, strtod would stop at the dot and give 12.
    const double gradient = ParseLeadingNumber(L"12.5");
    ProbeListModel m;
    m.CreateProbe({L"P", L"V", L"V", L"12.5", L"0.25", L""});
    // Restored before the checks, so that their messages and the tests that follow run in the
    // earlier locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(gradient, 12.5);
    EXPECT_EQ(m.userList[0].gradient, 12.5);
    EXPECT_EQ(m.userList[0].offset, 0.25);
}
