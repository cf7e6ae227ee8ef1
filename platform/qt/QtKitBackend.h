#pragma once
// Binds the window kit to Qt Widgets: every kit window gets a real widget on the GUI thread,
// the control tree of an XML window is mirrored onto widgets (changes made on any thread reach
// them through queued calls), real user input turns into the kit's notifications, the kit's
// message queue runs inside Qt's event loop, and modal dialogs, message boxes and file dialogs
// are shown to the user unless a test has installed its own runner.
#include "platform/kit/Window.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class QWidget;

namespace Tessaryn::QtKit {

class KitWindowWidget;

class QtKitBackend : public QObject, public Kit::IWindowBackend {
    Q_OBJECT
public:
    // GUI thread, after the QApplication exists: installs the backend, binds the kit's message
    // queue to Qt's loop and installs the Qt dialog runner. Returns the one backend.
    static QtKitBackend& Install();
    ~QtKitBackend() override;

    void CreateNative(Kit::CWindowWnd& window) override;
    void DestroyNative(Kit::CWindowWnd& window) override;
    void Show(Kit::CWindowWnd& window, bool show, bool takeFocus) override;
    void TitleChanged(Kit::CWindowWnd& window) override;
    void SetEnabled(Kit::CWindowWnd& window, bool enabled) override;
    void Center(Kit::CWindowWnd& window) override;
    bool ControlScreenRect(Kit::CWindowWnd& window, const Kit::CControlUI* control, Kit::RECT& rc) override;
    Kit::RECT WorkArea(Kit::POINT pt) override;
    void Move(Kit::CWindowWnd& window, Kit::RECT rc, bool screenCoordinates) override;
    Kit::RECT GetRect(Kit::CWindowWnd& window) override;
    Kit::POINT ClientToScreen(Kit::CWindowWnd& window, Kit::POINT pt) override;
    void BringToFront(Kit::CWindowWnd& window) override;
    void ToggleMaximize(Kit::CWindowWnd& window) override;
    void SystemCommand(Kit::CWindowWnd& window, Kit::WPARAM command) override;
    void RunModal(Kit::CWindowWnd& window) override;
    void EndModal(Kit::CWindowWnd& window) override;
    void ControlChanged(Kit::CWindowWnd& window, Kit::CControlUI* control) override;
    void Repaint(Kit::CWindowWnd& window) override;
    void SetCursor(Kit::CWindowWnd& window, Kit::CursorShape shape) override;
    void Reparent(Kit::CWindowWnd& window) override;

    // The widget of a kit window, and the widget that mirrors one of its controls.
    static QWidget* WidgetOf(const Kit::CWindowWnd& window);
    static QWidget* WidgetOf(const Kit::CWindowWnd& window, const Kit::CControlUI* control);
    // GUI thread: the widget of the window with the handle; null for none (or one going).
    static QWidget* WidgetOfHandle(Kit::HWND hwnd);
    // GUI thread: the handle of the kit window whose widget this is; null for another widget.
    static Kit::HWND HandleOfWidget(QWidget* widget);
    // GUI thread: brings every pending control change onto the widgets now.
    void FlushAll();

private:
    QtKitBackend();
    void Flush(Kit::CWindowWnd* window);

    std::mutex mutex_;
    std::map<Kit::CWindowWnd*, std::set<Kit::CControlUI*>> dirty_;
    std::set<Kit::CWindowWnd*> live_;
    std::atomic<bool> drainQueued_{false};
};

}  // namespace Tessaryn::QtKit
