/*
 * Drives a FormulaEntry as a user would, by inserting button tokens, selecting, deleting and
 * typing, and then checks its text, caret and selection. Several tests pass the resulting text to
 * CheckFormula, which ties the tokens offered by the panel, number pad and keypad to what the
 * formula language accepts. The fixture calls InitBuiltins ahead of each test.
 */
#include "math/FormulaBuiltins.h"
#include "math/FormulaEntry.h"

#include <gtest/gtest.h>

using namespace Tessaryn;

namespace {

class FormulaEntryTest : public ::testing::Test {
protected:
    // gtest calls this before each test of the fixture, so InitBuiltins runs repeatedly when the
    // tests share one process.
    void SetUp() override { InitBuiltins(); }
};

} // namespace

TEST_F(FormulaEntryTest, EveryPanelButtonInsertsATokenThatCompiles)
{
    for (int page : {kFormulaPageMain, kFormulaPageTrig}) {
        for (bool inverse : {false, true}) {
            for (const auto& button : FormulaPanelPage(page, inverse)) {
                // The empty slot has to be ruled out first, since the label is read through the
                // button. The string_view makes this a comparison of characters and not of
                // pointers.
                if (!button || std::wstring_view(button->label) == kInverseSwitchLabel) {
                    continue;
                }
                FormulaEntry entry;
                entry.SetText(L"A", 1);
                // Each button gets the smallest formula that suits its kind of token. A token like
                // ln() becomes A*ln(B), which also proves that the caret was left inside the
                // brackets.
                if (button->caretInside) {
                    entry.Insert(L"*", false);
                    entry.Insert(button->token, true);
                    entry.Insert(L"B", false); // lands between the brackets
                } else if (std::wstring_view(button->token) == L"^") {
                    entry.Insert(button->token, false);
                    entry.Insert(L"2", false);
                } else {
                    entry.Insert(L"*", false);
                    entry.Insert(button->token, false);
                }
                const FormulaCheck check = CheckFormula(entry.Text());
                EXPECT_TRUE(check.ok) << std::string(entry.Text().begin(), entry.Text().end()) << ": " << check.message;
            }
        }
    }
    for (const wchar_t* digit : FormulaNumberPad()) {
        FormulaEntry entry;
        entry.Insert(L"1", false);
        entry.Insert(digit, false);
        // An exponent needs digits after it, so E is completed to 1E2. For the other keys the
        // empty insert changes nothing.
        entry.Insert(std::wstring_view(digit) == L"E" ? L"2" : L"", false);
        EXPECT_TRUE(CheckFormula(entry.Text()).ok);
    }
    for (const FormulaKey& key : FormulaKeypad()) {
        // The null test comes first because a string_view must not be built from a null pointer.
        // The comparison is by character order, so digits sort below the range and lower-case
        // names above it.
        if (key.token && std::wstring_view(key.token) >= L"A" && std::wstring_view(key.token) <= L"T") {
            FormulaEntry entry;
            entry.Insert(key.token, false);
            EXPECT_TRUE(CheckFormula(entry.Text()).ok) << key.control;
        }
    }
}

TEST_F(FormulaEntryTest, PagesShowTheirButtons)
{
    const auto main = FormulaPanelPage(kFormulaPageMain, false);
    EXPECT_FALSE(main[10]);
    EXPECT_FALSE(main[11]);
    const auto trig = FormulaPanelPage(kFormulaPageTrig, false);
    const auto inverse = FormulaPanelPage(kFormulaPageTrig, true);
    EXPECT_FALSE(trig[2]);
    EXPECT_EQ(std::wstring(trig[3]->label), L"sin");
    EXPECT_EQ(std::wstring(inverse[3]->label), L"asin");
    EXPECT_EQ(std::wstring(inverse[5]->label), L"atan");
    // Switching to the inverse functions replaces labels in the same slots, as sin becomes asin in
    // slot 3, and empties these three.
    for (int hidden : {6, 7, 8}) {
        EXPECT_TRUE(trig[hidden]);
        EXPECT_FALSE(inverse[hidden]);
    }
    for (int page : {3, 4}) {
        for (const auto& button : FormulaPanelPage(page, false)) {
            EXPECT_FALSE(button);
        }
    }
}

TEST_F(FormulaEntryTest, InsertReplacesTheSelectionAndPlacesTheCaret)
{
    FormulaEntry entry;
    entry.Insert(L"A", false);
    EXPECT_TRUE(CheckFormula(entry.Text()).ok);
    entry.Insert(L"^", false);
    EXPECT_EQ(entry.Text(), L"A^");
    const FormulaCheck bad = CheckFormula(entry.Text());
    EXPECT_FALSE(bad.ok);
    EXPECT_GT(bad.column, 0u);
    EXPECT_FALSE(bad.message.empty());

    entry.SetText(L"", 0);
    entry.Insert(L"ln()", true);
    // The token has four characters, and the caret belongs before the closing bracket, at 3.
    EXPECT_EQ(entry.SelStart(), 3u);
    EXPECT_EQ(entry.SelEnd(), 3u);

    entry.SetText(L"A+B*C", 0);
    // The selection is half open: 2 to 5 covers B*C. The five characters of sin() start at 2, so
    // the caret ends at 2 + 5 - 1 = 6.
    entry.SetSelection(2, 5);
    entry.Insert(L"sin()", true);
    EXPECT_EQ(entry.Text(), L"A+sin()");
    EXPECT_EQ(entry.SelStart(), 6u);
}

TEST_F(FormulaEntryTest, DeleteBackwards)
{
    FormulaEntry entry;
    EXPECT_FALSE(entry.DeleteBackwards()); // empty
    entry.SetText(L"A+B", 3);
    entry.SetSelection(0, 3);
    EXPECT_FALSE(entry.DeleteBackwards()); // a selection from the first character stays
    EXPECT_EQ(entry.Text(), L"A+B");
    // Equal ends mean a plain caret, and then one character before it goes.
    entry.SetSelection(3, 3);
    EXPECT_TRUE(entry.DeleteBackwards());
    EXPECT_EQ(entry.Text(), L"A+");
    EXPECT_EQ(entry.SelStart(), 2u);
    entry.SetText(L"A+B*C", 0);
    // Here the selection holds +B, so the deletion removes just that and leaves the caret at its
    // start.
    entry.SetSelection(1, 3);
    EXPECT_TRUE(entry.DeleteBackwards());
    EXPECT_EQ(entry.Text(), L"A*C");
    EXPECT_EQ(entry.SelStart(), 1u);
    entry.SetSelection(0, 0);
    EXPECT_FALSE(entry.DeleteBackwards()); // caret at the start
}

TEST_F(FormulaEntryTest, TypedTextPlacesTheCaretAfterTheChange)
{
    FormulaEntry entry;
    entry.SetText(L"A+B", 3);
    // The typed part is *2 after the A, so the caret belongs behind it at 1 + 2 = 3, not at the
    // end of the text.
    entry.UserChanged(L"A*2+B");
    EXPECT_EQ(entry.SelStart(), 3u);
    // The carriage return and the line feed each become one space, which is why two spaces are
    // expected.
    entry.UserChanged(L"A*2\r\n+B"); // a pasted line break
    EXPECT_EQ(entry.Text(), L"A*2  +B");
    entry.UserChanged(L"");
    EXPECT_EQ(entry.SelStart(), 0u);
}
