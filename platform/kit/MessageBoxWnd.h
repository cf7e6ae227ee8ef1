#pragma once
// The message box as a dialog of the kit (layout UIXml/MessageBox.xml of the skin folder
// "ZD350Skin"): its own caption row with the caller's title and the close glyph, the icon of
// its kind, the text and the buttons of its type in the program's language. Enter presses the
// default button (OK, Yes); Escape and the close glyph answer as its cancel button (Cancel, No;
// OK for a box with OK alone).
#include "platform/kit/Window.h"

#include <string>

namespace Kit {

class CMessageBoxWnd : public WindowImplBase {
public:
    // type: MB_OK, MB_OKCANCEL or MB_YESNO (anything else shows OK alone) with one of the
    // MB_ICON... kinds. An empty caption leaves the title to the window's name.
    CMessageBoxWnd(std::wstring text, std::wstring caption, UINT type);

    std::wstring GetWindowClassName() const override { return L"MessageBox"; }
    std::wstring GetSkinFolder() const override { return L"ZD350Skin"; }
    std::wstring GetSkinFile() const override { return L"UIXml/MessageBox.xml"; }
    void InitWindow() override;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

    // What the box answers when its default button is pressed, and when it is cancelled
    // (its cancel button, Escape, the close glyph, or closed by other means).
    int DefaultResult() const;
    int CancelResult() const;
    // The answer of a closed box: the result it closed with, as the box's type reads it.
    int Answer() const;

    // The image the icon label shows for the kind (a path below the skin folder); empty for none.
    static std::wstring IconImage(UINT type);
    // The text as the box shows it: a word too long for a line (a path, say) may break after
    // its separators and every kMaxUnbroken characters (a zero-width space marks each place).
    static constexpr std::size_t kMaxUnbroken = 32;
    static std::wstring WrappableText(const std::wstring& text);

protected:
    void OnClick(TNotifyUI& msg) override;

private:
    std::wstring text_;
    std::wstring caption_;
    UINT type_;
};

}  // namespace Kit
