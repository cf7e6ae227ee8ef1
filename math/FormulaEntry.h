#pragma once
// The formula editor's text entry as plain code: the text with its selection, what the keypad,
// the function panel and the number pad insert, delete-backwards, and the live compile check.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaryn {

// One function-panel button: its label, the text it inserts and whether the caret lands
// between the brackets.
struct FormulaPanelButton {
    const wchar_t* label;
    const wchar_t* token;
    bool caretInside;
};

inline constexpr int kFormulaPanelButtons = 12;
inline constexpr int kFormulaPageMain = 1;
inline constexpr int kFormulaPageTrig = 2;
// The label of the trigonometric page's first button, which switches between the sets.
inline constexpr const wchar_t* kInverseSwitchLabel = L"inv";

// Buttons 1-12 of a page (index 0 is button 1); no value: the button is hidden on that page.
// Page 2 shows the normal or the inverse set. Pages other than 1 and 2 show nothing.
std::array<std::optional<FormulaPanelButton>, kFormulaPanelButtons> FormulaPanelPage(int page, bool inverse);
// The number pad: "7" "8" "9" "4" "5" "6" "1" "2" "3" "0" "." "E".
const std::array<const wchar_t*, 12>& FormulaNumberPad();
// The keypad control names with their texts.
struct FormulaKey {
    const wchar_t* control;
    const wchar_t* token;
};
const std::array<FormulaKey, 13>& FormulaKeypad();

// The compile check of a formula text (in the ANSI code page, with the process-wide compiler).
struct FormulaCheck {
    bool ok = true;
    std::string message;
    std::size_t column = 0; // 1-based; 0 when ok
};
FormulaCheck CheckFormula(std::wstring_view text);

// The edit's text and selection [start, end) in characters.
class FormulaEntry {
public:
    const std::wstring& Text() const { return text_; }
    std::size_t SelStart() const { return start_; }
    std::size_t SelEnd() const { return end_; }
    void SetSelection(std::size_t start, std::size_t end);
    // Replaces the text; the caret goes to `caret` (clamped).
    void SetText(std::wstring text, std::size_t caret);

    // Replaces the selection with the token; the caret goes after it, or one before its end
    // (between the brackets) when `caretInside`.
    void Insert(std::wstring_view token, bool caretInside);
    // Delete backwards: the character before the caret, or the selection. A selection that
    // starts at the first character, and a caret at 0, delete nothing. True when it changed.
    bool DeleteBackwards();
    void Clear() { SetText({}, 0); }

    // The user changed the text in the edit from `before`: the caret is placed after the
    // changed part (the edit's own caret where the binding cannot report it). Line breaks
    // become blanks, so the formula stays one line.
    void UserChanged(std::wstring text);

private:
    std::wstring text_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

} // namespace Tessaryn
