#pragma once
// A main window for start-up tests: once created it asks the frame to leave, so that the
// program's message loop ends by itself.
#include "app/MainFrame.h"
#include "platform/kit/Window.h"

#include <QTimer>

namespace Tessaryn::Testing {

class LeavingMainWindow : public Kit::CWindowWnd {
public:
    explicit LeavingMainWindow(Kit::HWND frame) : frame_(frame) {}
    std::wstring GetWindowClassName() const override { return L"Test"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        if (msg == Kit::WM_CREATE)
            QTimer::singleShot(0, [f = frame_] { Kit::PostMessage(f, WM_FRAME_EXIT, 0, 0); });
        return CWindowWnd::HandleMessage(msg, w, l);
    }

private:
    Kit::HWND frame_;
};

}  // namespace Tessaryn::Testing
