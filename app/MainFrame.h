#pragma once
// The hidden frame window: never shown; the main window posts WM_FRAME_EXIT to it when the
// user leaves the program, and it then shuts logging down and ends the message loop.
#include "platform/kit/Window.h"

#include <functional>

namespace Tessaryn {

constexpr Kit::UINT WM_FRAME_EXIT = Kit::WM_USER + 101;

class CMainFrame : public Kit::CWindowWnd {
public:
    // `onExit` ends the program's message loop.
    explicit CMainFrame(std::function<void()> onExit) : onExit_(std::move(onExit)) {}
    std::wstring GetWindowClassName() const override { return L"MainFrame"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    bool HasExited() const { return exited_; }

private:
    std::function<void()> onExit_;
    bool exited_ = false;
};

}  // namespace Tessaryn
