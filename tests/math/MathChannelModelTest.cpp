/*
 * Checks the rules for math channels that need no dialog: choosing unused ids, turning ids into
 * node names and back, limiting the selection, reading edited ranges and converting colours. The
 * tests pass plain values in and compare what comes back, so there is no fixture, file or shared
 * state. Only the selection test depends on the order of its calls, since each Check or Uncheck
 * builds on the entries left by the previous one.
 */
#include "math/MathChannelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tessaryn;

namespace {

// The records differ only in their id, the one field the id cases below vary.
std::vector<FormulaRecord> Library(std::initializer_list<std::int32_t> ids)
{
    std::vector<FormulaRecord> library;
    for (std::int32_t id : ids) {
        library.push_back(FormulaRecord{id, L"f", 1, 0, 0, L"", L"", L"", L"A"});
    }
    return library;
}

std::vector<MathChannelSelection> Selection(std::initializer_list<std::int32_t> ids)
{
    std::vector<MathChannelSelection> selection;
    for (std::int32_t id : ids) {
        selection.push_back(MathChannelSelection{id, 1, 1, {0, 0}});
    }
    return selection;
}

} // namespace

TEST(MathChannelModelTest, NewIdsCollideWithNothing)
{
    // With this id in use, largest plus one would overflow, so the search starts at 20 instead:
    // with 20 taken the answer is 21, and with 20, 21 and 22 taken across both lists it is 23.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::vector<FormulaRecord> library;
        std::vector<MathChannelSelection> selection;
        std::int32_t expected;
    } cases[] = {
        {Library({20, 21, 22}), {}, 23},                 // the plain case
        {Library({25, 21}), {}, 26},                     // out of order: not last + 1
        {Library({3, 7}), {}, 20},                       // ids below 20 from a wave file
        {Library({20}), Selection({6, 30}), 31},         // a stale selection entry
        {Library({-5}), {}, 20},
        {Library({20, kMax}), {}, 21},                   // past INT32_MAX: lowest unused from 20
        {Library({kMax, 21}), Selection({20, 22}), 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextFormulaId(c.library, c.selection), c.expected);
    }
    // Only the id and the name change in a copy; the name gets the new id appended, and range,
    // colour, texts and formula carry over.
    const FormulaRecord copy = MakeFormulaCopy(FormulaRecord{22, L"Sum", 5, -5, 255, L"Rot", L"Volt", L"V", L"A+B"}, 23);
    EXPECT_EQ(copy, (FormulaRecord{23, L"Sum23", 5, -5, 255, L"Rot", L"Volt", L"V", L"A+B"}));
}

TEST(MathChannelModelTest, NodeNamesCarryIdsAndNeverMeetBuiltIns)
{
    EXPECT_EQ(LibraryNodeName(23), L"formula_23");
    EXPECT_EQ(LibraryNodeId(L"formula_23"), 23);
    EXPECT_EQ(LibraryNodeId(L"formula_-4"), -4);
    // Refused in turn: two names without the prefix, a prefix without a number, trailing text
    // after the number, a different case, and a number too large for 32 bits.
    for (const wchar_t* other : {L"ADD", L"SIN", L"formula_", L"formula_2x", L"Formula_2", L"formula_99999999999"}) {
        EXPECT_FALSE(LibraryNodeId(other)) << other;
    }
    // Ids 6 and 19 together with the count of 14 fit a range without gaps.
    EXPECT_EQ(BuiltInChannelId(L"RA"), 6);
    EXPECT_EQ(BuiltInChannelId(L"TAN"), 19);
    EXPECT_FALSE(BuiltInChannelId(L"formula_10"));
    EXPECT_EQ(BuiltInMathChannels().size(), 14u);
}

TEST(MathChannelModelTest, SelectionHoldsAtMostFour)
{
    MathSelectionModel model(Selection({6, 20}));
    EXPECT_TRUE(model.Check(21));
    EXPECT_TRUE(model.Check(21)); // already there: no second entry
    // Three of four places are taken here, so the refusal comes from the id and not from a full
    // selection.
    EXPECT_FALSE(model.Check(5)); // below the first channel id
    EXPECT_TRUE(model.Check(17));
    EXPECT_TRUE(model.IsFull());
    EXPECT_FALSE(model.Check(22)); // a fifth is refused
    EXPECT_FALSE(model.NodeEnabled(22));
    // A selected node stays enabled in a full selection; otherwise it could not be unchecked to
    // make room.
    EXPECT_TRUE(model.NodeEnabled(17));
    // Entries keep the order in which they were checked, not the order of their ids.
    EXPECT_EQ(model.Entries(), Selection({6, 20, 21, 17}));
    EXPECT_TRUE(model.Uncheck(20));
    EXPECT_FALSE(model.Uncheck(20));
    EXPECT_TRUE(model.NodeEnabled(22));
}

TEST(MathChannelModelTest, RangeTextsKeepTheExactValueUnlessEdited)
{
    // Zero is written differently as a minimum and as a maximum. The exponent form keeps only two
    // decimals, so it can lose digits of the stored value.
    const struct {
        double value;
        bool isMinimum;
        const wchar_t* text;
    } shown[] = {
        {0, true, L"0.00e+00"}, {0, false, L"0.000000"}, {12345.678, false, L"1.23e+04"},
        {5, false, L"5.000000"}, {-0.00001, true, L"-1.00e-05"}, {-10000, true, L"-10000.000000"},
    };
    for (const auto& c : shown) {
        EXPECT_EQ(FormatRangeForEditor(c.value, c.isMinimum), c.text);
    }
    // The text is 1.23e+04, which would parse as 12300. Comparing the edited text with the shown
    // one is what preserves 12345.678 when nobody changed the field.
    const std::wstring text = FormatRangeForEditor(12345.678, false);
    EXPECT_EQ(ReadRangeEdit(text, text, 12345.678), 12345.678);          // unchanged: exact
    EXPECT_EQ(ReadRangeEdit(L" " + text + L" ", text, 12345.678), 12345.678);
    EXPECT_EQ(ReadRangeEdit(L"1.5e3", text, 12345.678), 1500.0);         // changed: parsed
    EXPECT_EQ(ReadRangeEdit(L"+2", text, 0), 2.0);
    // The whole text must be one finite number: 1e999 overflows, 12abc has a tail, 1,5 uses a
    // decimal comma, and the last entry is a digit outside ASCII.
    for (const wchar_t* bad : {L"", L"  ", L"1e999", L"nan", L"inf", L"-inf", L"12abc", L"1,5", L"\u0661"}) {
        EXPECT_FALSE(ReadRangeEdit(bad, text, 12345.678)) << bad;
    }
    // A stored range that is not finite is not taken back either.
    EXPECT_FALSE(ReadRangeEdit(L"nan", L"nan", std::nan("")));
}

TEST(MathChannelModelTest, ColoursSwapRedAndBlue)
{
    // A record colour holds red in its lowest byte, ARGB holds it in the third byte. Red 0x80
    // therefore moves from 0x000080 to 0x800000, green stays in place, and alpha is set to FF.
    EXPECT_EQ(RecordColorToArgb(0x000080u), 0xFF800000u);
    EXPECT_EQ(RecordColorToArgb(0x008000u), 0xFF008000u);
    // The way back drops the alpha byte, so the result fits a record again.
    EXPECT_EQ(ArgbToRecordColor(0xFF123456u), 0x563412u);
    EXPECT_EQ(ArgbToRecordColor(RecordColorToArgb(0xABCDEFu)), 0xABCDEFu);
    EXPECT_EQ(TrimBlanks(L"  Sum \t"), L"Sum");
}
