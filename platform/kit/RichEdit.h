#pragma once
// A rich edit: an edit box that also keeps its selection and whether it has the keyboard
// focus, so code can insert at the caret. It is an Edit to the bindings (on Qt a single-line
// edit) and raises "textchanged" like one. Layout element "RichEdit"; windows that use it make
// it in their CreateControl with CreateRichEditControl.
#include "platform/kit/Controls.h"

#include <memory>

namespace Kit {

class CRichEditUI : public CEditUI {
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

// A CRichEditUI for the element name "RichEdit", nullptr for any other.
std::unique_ptr<CControlUI> CreateRichEditControl(const std::wstring& className);

}  // namespace Kit
