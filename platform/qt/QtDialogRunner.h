#pragma once
// Shows modal dialogs, message boxes and file dialogs to the user with Qt.
#include "platform/kit/PopupMenu.h"
#include "platform/kit/Window.h"

namespace Tessaryn::QtKit {

class QtDialogRunner : public Kit::IDialogRunner {
public:
    void RunModal(Kit::CWindowWnd& window) override;
    int MessageBox(Kit::HWND owner, const std::wstring& text, const std::wstring& caption, Kit::UINT type) override;
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest& request) override;
    Kit::UINT TrackPopupMenu(const Kit::CMenu& menu, Kit::POINT screenPoint, Kit::HWND owner) override;
    std::optional<std::uint32_t> ChooseColor(Kit::HWND owner, std::uint32_t initialArgb) override;
    // dialog: a QDialog (QPrintDialog or QPrintPreviewDialog), run with exec().
    int RunToolkitDialog(ToolkitDialog kind, void* dialog) override;
};

}  // namespace Tessaryn::QtKit
