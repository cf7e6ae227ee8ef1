#pragma once
// A single-line edit box that also keeps its selection and whether it has the keyboard focus,
// so code can insert at the caret (a formula keypad, for instance). It is an Edit to the
// bindings (on Qt a single-line edit) and raises "textchanged" like one. A window that wants
// it for a layout's "RichEdit" element makes it in its CreateControl with
// CreateCaretEditControl.
#include "platform/kit/Controls.h"

#include <memory>

namespace Kit {

class CCaretEditUI : public CEditUI {
public:
    // The selection [start, end) in characters; start == end is the caret.
    void GetSel(long& start, long& end) const;
    // Clamped to the text; a negative end selects to the end of the text.
    void SetSel(long start, long end);
    void SetFocus();
    bool IsFocused() const;
    void SetText(const std::wstring& text) override;

private:
    long start_ = 0;
    long end_ = 0;
    bool focused_ = false;
};

// A CCaretEditUI for the element name "RichEdit", nullptr for any other.
std::unique_ptr<CControlUI> CreateCaretEditControl(const std::wstring& className);

}  // namespace Kit
