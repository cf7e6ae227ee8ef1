/*
 * Shows one message and boils every way of closing it down to one of the ids its type allows.
 * InitWindow fills whichever of the expected controls the layout has, after the base class has
 * built them. Clicks and keys meet in Close, which is given DefaultResult or CancelResult; Answer
 * later maps the recorded result back to one of these two. The button bits of type_ drive both the
 * visible buttons and the answers, so the two must change together.
 */
#include "platform/kit/MessageBoxWnd.h"

#include "platform/kit/DialogBuilder.h"

namespace Kit {

namespace {

// The language table's texts of the box, with the English ones for a program that has none.
constexpr int kTextOk = 1450, kTextCancel = 1451, kTextClose = 1003, kTextYes = 4176, kTextNo = 4177;

// Falls back to the English text both when no lookup is installed and when the lookup has nothing
// for the key, so a button is not left blank by a gap in the table.
std::wstring Text(int key, const wchar_t* english)
{
    const PromptLookup lookup = GetPromptLookup();
    std::wstring text = lookup ? lookup(key) : std::wstring();
    return text.empty() ? english : text;
}

bool IsYesNo(UINT type) { return (type & 0xF) == MB_YESNO; }
bool IsOkCancel(UINT type) { return (type & 0xF) == MB_OKCANCEL; }

}  // namespace

CMessageBoxWnd::CMessageBoxWnd(std::wstring text, std::wstring caption, UINT type)
    : text_(std::move(text)), caption_(std::move(caption)), type_(type)
{
}

std::wstring CMessageBoxWnd::IconImage(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return L"images/BoxError.png";
    case MB_ICONQUESTION:
        return L"images/BoxQuestion.png";
    case MB_ICONWARNING:
        return L"images/BoxWarning.png";
    case MB_ICONINFORMATION:
        return L"images/BoxInformation.png";
    default:
        return {};
    }
}

// Copies the text word by word and adds break marks only inside words longer than kMaxUnbroken. A
// word of 70 letters without separators comes out as 32 + 32 + 6 with two marks. An existing mark
// counts as a space, so text that already went through here is not broken again.
std::wstring CMessageBoxWnd::WrappableText(const std::wstring& text)
{
    constexpr wchar_t kBreak = L'\u200B';
    const auto isSpace = [](wchar_t c) { return c == L' ' || c == L'\n' || c == L'\t' || c == L'\r' || c == kBreak; };
    std::wstring out;
    out.reserve(text.size());
    std::size_t word = 0;  // where the current word begins in text
    // Runs one step past the end, so that the last word is flushed like one followed by a space.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSpace(text[i]))
            continue;
        // A word that fits a line stays as it is.
        if (i - word <= kMaxUnbroken) {
            out.append(text, word, i - word);
        } else {
            std::size_t run = 0;  // characters since the last place to break
            for (std::size_t k = word; k < i; ++k) {
                const wchar_t c = text[k];
                out += c;
                ++run;
                const bool separator = c == L'/' || c == L'\\' || c == L'_' || c == L'-' || c == L'.' || c == L',';
                // The test on k + 1 keeps a mark from landing after the word's last character: a
                // word of 64 letters gets one mark, not two.
                if ((separator || run >= kMaxUnbroken) && k + 1 < i) {
                    out += kBreak;
                    run = 0;
                }
            }
        }
        if (i < text.size())
            out += text[i];
        word = i + 1;
    }
    return out;
}

void CMessageBoxWnd::InitWindow()
{
    if (CControlUI* title = FindControl(L"LabelBoxTitle"))
        title->SetText(caption_.empty() ? GetWindowText() : caption_);
    if (CControlUI* text = FindControl(L"LabelBoxText"))
        text->SetText(WrappableText(text_));
    if (CControlUI* icon = FindControl(L"LabelBoxIcon")) {
        const std::wstring image = IconImage(type_);
        icon->SetBkImage(image);
        icon->SetVisible(!image.empty());
    }
    if (CControlUI* close = FindControl(L"btnClose"))
        close->SetToolTip(Text(kTextClose, L"Close"));
    if (CControlUI* ok = FindControl(L"btnOK"))
        ok->SetText(IsYesNo(type_) ? Text(kTextYes, L"Yes") : Text(kTextOk, L"OK"));
    if (CControlUI* cancel = FindControl(L"btnCancel")) {
        cancel->SetText(IsYesNo(type_) ? Text(kTextNo, L"No") : Text(kTextCancel, L"Cancel"));
        // Hiding the button also matters to Escape: GetCancelButton passes over hidden controls
        // and goes on to btnClose.
        cancel->SetVisible(IsYesNo(type_) || IsOkCancel(type_));
    }
}

int CMessageBoxWnd::DefaultResult() const { return IsYesNo(type_) ? IDYES : IDOK; }

int CMessageBoxWnd::CancelResult() const
{
    return IsYesNo(type_) ? IDNO : IsOkCancel(type_) ? IDCANCEL : IDOK;
}

// Results from outside the buttons count as a cancel: a Yes/No box ended with IDCLOSE or IDCANCEL
// answers IDNO. With OK alone both branches give IDOK.
int CMessageBoxWnd::Answer() const { return GetResult() == DefaultResult() ? DefaultResult() : CancelResult(); }

void CMessageBoxWnd::OnClick(TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring name = msg.pSender->GetName();
    if (name == L"btnOK")
        Close(DefaultResult());
    else if (name == L"btnCancel" || name == L"btnClose")
        Close(CancelResult());
}

LRESULT CMessageBoxWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // Enter presses the default button, Escape the cancel button (the close glyph of a box with
    // OK alone), as in every dialog of the program.
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Set even when no button is usable, so the key goes no further than this handler.
        handled = true;
        if (CControlUI* button = wParam == VK_RETURN ? GetDefaultButton() : GetCancelButton())
            button->Activate();
    }
    return 0;
}

}  // namespace Kit
