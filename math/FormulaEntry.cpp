/*
 * Holds the formula editor's text and selection, supplies the texts of its buttons and checks the
 * formula by compiling it. Button texts come from the panel, number pad and keypad tables and are
 * meant for Insert, while typed changes arrive through UserChanged. The editing methods finish in
 * SetSelection, which keeps start_ <= end_ <= text length, and they rely on that order when they
 * erase.
 */
#include "math/FormulaEntry.h"

#include "math/FormulaCompiler.h"
#include "platform/CodePage.h"

#include <algorithm>

namespace Tessaryn {

// Slots left unset stay without a value, such as index 2 on the trigonometric page. The inverse
// functions take the same slots 3 to 5 as sin, cos and tan, and slots 6 to 8 are then empty.
std::array<std::optional<FormulaPanelButton>, kFormulaPanelButtons> FormulaPanelPage(int page, bool inverse)
{
    std::array<std::optional<FormulaPanelButton>, kFormulaPanelButtons> b{};
    if (page == kFormulaPageMain) {
        b[0] = FormulaPanelButton{L"x^y", L"^", false};
        b[1] = FormulaPanelButton{L"ln", L"ln()", true};
        b[2] = FormulaPanelButton{L"e^x", L"exp()", true};
        b[3] = FormulaPanelButton{L"freq", L"freq()", true};
        b[4] = FormulaPanelButton{L"duty", L"duty()", true};
        b[5] = FormulaPanelButton{L"log", L"log()", true};
        b[6] = FormulaPanelButton{L"dy/dx", L"derivative()", true};
        b[7] = FormulaPanelButton{L"\u222B", L"integral()", true};
        b[8] = FormulaPanelButton{L"sqrt", L"sqrt()", true};
        b[9] = FormulaPanelButton{L"abs", L"abs()", true};
    } else if (page == kFormulaPageTrig) {
        b[0] = FormulaPanelButton{kInverseSwitchLabel, L"", false};
        b[1] = FormulaPanelButton{L"\u03C0", L"pi", false};
        if (inverse) {
            b[3] = FormulaPanelButton{L"asin", L"asin()", true};
            b[4] = FormulaPanelButton{L"acos", L"acos()", true};
            b[5] = FormulaPanelButton{L"atan", L"atan()", true};
        } else {
            b[3] = FormulaPanelButton{L"sin", L"sin()", true};
            b[4] = FormulaPanelButton{L"cos", L"cos()", true};
            b[5] = FormulaPanelButton{L"tan", L"tan()", true};
            b[6] = FormulaPanelButton{L"sinh", L"sinh()", true};
            b[7] = FormulaPanelButton{L"cosh", L"cosh()", true};
            b[8] = FormulaPanelButton{L"tanh", L"tanh()", true};
        }
    }
    return b;
}

const std::array<const wchar_t*, 12>& FormulaNumberPad()
{
    static const std::array<const wchar_t*, 12> pad{L"7", L"8", L"9", L"4", L"5", L"6",
                                                    L"1", L"2", L"3", L"0", L".", L"E"};
    return pad;
}

// The two entries with a null token have no text to insert, so test for null before making a
// string view of it. ButNext inserts "T".
const std::array<FormulaKey, 13>& FormulaKeypad()
{
    static const std::array<FormulaKey, 13> keys{{
        {L"ButAdd", L"+"}, {L"ButSub", L"-"}, {L"ButMul", L"*"}, {L"ButDiv", L"/"},
        {L"ButA", L"A"}, {L"ButB", L"B"}, {L"ButC", L"C"}, {L"ButD", L"D"},
        {L"ButNext", L"T"}, {L"ButCLeft", L"("}, {L"ButCRight", L")"},
        {L"ButCE", nullptr}, {L"ButClear", nullptr},
    }};
    return keys;
}

// Uses the shared compiler and so replaces its last result. The error position counts from 0,
// hence the added 1: an error at the very start gives column 1.
FormulaCheck CheckFormula(std::wstring_view text)
{
    FormulaCompiler& compiler = GetFormulaCompiler();
    FormulaCheck check;
    if (!compiler.Compile(Platform::WideToCodePage(text, Platform::GetAnsiCodePage()))) {
        check.ok = false;
        check.message = compiler.LastError().message;
        check.column = compiler.LastError().position + 1;
    }
    return check;
}

// Out-of-range values are clamped and a reversed pair collapses to its start. With five
// characters, (3, 1) becomes (3, 3) and (8, 9) becomes (5, 5).
void FormulaEntry::SetSelection(std::size_t start, std::size_t end)
{
    start_ = std::min(start, text_.size());
    end_ = std::min(std::max(end, start_), text_.size());
}

void FormulaEntry::SetText(std::wstring text, std::size_t caret)
{
    // The text goes in first, because the caret is clamped against its length.
    text_ = std::move(text);
    SetSelection(caret, caret);
}

// With "2*" and the caret at 2, inserting "sin()" with caretInside gives 2 + 5 - 1 = 6, between
// the brackets. The token must not be a view into text_, which is erased first.
void FormulaEntry::Insert(std::wstring_view token, bool caretInside)
{
    const std::size_t start = start_;
    text_.erase(start, end_ - start);
    text_.insert(start, token);
    std::size_t caret = start + token.size();
    // Stepping back over an empty token would move the caret before the insertion point, or wrap
    // around at 0.
    if (caretInside && !token.empty()) {
        --caret;
    }
    SetSelection(caret, caret);
}

bool FormulaEntry::DeleteBackwards()
{
    if (text_.empty() || start_ < 1) {
        return false;
    }
    if (start_ == end_) {
        text_.erase(start_ - 1, 1);
        SetSelection(start_ - 1, start_ - 1);
    } else {
        text_.erase(start_, end_ - start_);
        SetSelection(start_, start_);
    }
    return true;
}

void FormulaEntry::UserChanged(std::wstring text)
{
    // Replacing one character by one keeps the length and the offsets unchanged.
    std::replace(text.begin(), text.end(), L'\r', L' ');
    std::replace(text.begin(), text.end(), L'\n', L' ');
    const std::wstring& old = text_;
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The suffix may not reach into the prefix. From "11" to "111" the prefix is 2, which leaves
    // no old characters, so the suffix is 0 and the caret 3; without the limit it would land at 1.
    while (suffix < old.size() - prefix && suffix < text.size() - prefix
           && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
        ++suffix;
    }
    // From "A+B" to "A+2*B" the common suffix is "B", so the caret is 5 - 1 = 4, right after the
    // '*'.
    const std::size_t caret = text.size() - suffix;
    SetText(std::move(text), caret);
}

} // namespace Tessaryn
