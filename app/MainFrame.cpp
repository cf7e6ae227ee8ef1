/*
 * Ends the program once on the frame's exit message and hands other messages to the base window.
 */
#include "app/MainFrame.h"

#include "app/Logging.h"

namespace Tessaryn {

Kit::LRESULT CMainFrame::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    if (msg == WM_FRAME_EXIT) {
        if (exited_)
            return 0;
        // Set before the work starts, so a repeated exit message returns above.
        exited_ = true;
        ShutdownLogging();
        PostMessage(Kit::WM_CLOSE);
        if (onExit_)
            onExit_();
        return 0;
    }
    if (msg == Kit::WM_SHOWWINDOW && wParam)
        ShowWindow(false, false);  // it stays hidden
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace Tessaryn
