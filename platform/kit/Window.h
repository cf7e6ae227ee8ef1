#pragma once
// Windows of the kit: the paint manager that owns a window's control tree and routes its
// notifications, notify maps with chaining to a base map, the window base with its message
// handling, the XML window base WindowImplBase, and the two seams to the outside: the window
// backend (the GUI toolkit that shows real windows) and the dialog runner (modal dialogs,
// message boxes and file dialogs, which a test may answer instead of a person).
#include "platform/Canvas.h"
#include "platform/kit/Controls.h"
#include "platform/kit/MessageDispatcher.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kit {

using Tessaryn::ArgbImage;
using Tessaryn::FrontBuffer;

class CWindowWnd;
class WindowImplBase;
class CMenu;

struct TNotifyUI {
    std::wstring sType;
    std::wstring sVirtualWnd;
    CControlUI* pSender = nullptr;
    std::uint64_t dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

std::uint64_t GetTickCount();

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Notify maps: a static table per class binds (event type, control name) to a handler; a
// notification not found in a class's table is looked up in its base class's table.
class CNotifyPump;
using DuiNotifyHandler = void (*)(CNotifyPump*, TNotifyUI&);
// Calls the member F of the class T that bound it (a virtual member dispatches as usual).
template <class T, auto F>
void DuiNotifyThunk(CNotifyPump* pump, TNotifyUI& msg)
{
    (static_cast<T*>(pump)->*F)(msg);
}
struct DUI_MSGMAP_ENTRY {
    const wchar_t* type;
    const wchar_t* ctrlName;  // empty: any control
    DuiNotifyHandler handler;
};
struct DUI_MSGMAP {
    const DUI_MSGMAP* (*pfnGetBaseMap)();
    const DUI_MSGMAP_ENTRY* entries;  // ends with a null type
};

class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    // Runs the first handler bound to the notification in this class's map or a base map.
    bool LoopDispatch(TNotifyUI& msg);
    virtual const DUI_MSGMAP* GetMessageMap() const;

protected:
    static const DUI_MSGMAP messageMap;
    static const DUI_MSGMAP_ENTRY _messageEntries[];
};

}  // namespace Kit

#define DUI_DECLARE_MESSAGE_MAP(theClass)                              \
protected:                                                             \
    using DuiThisClass = theClass;                                     \
    static const ::Kit::DUI_MSGMAP_ENTRY _messageEntries[];            \
    static const ::Kit::DUI_MSGMAP messageMap;                         \
    static const ::Kit::DUI_MSGMAP* _GetBaseMessageMap();              \
                                                                       \
public:                                                                \
    const ::Kit::DUI_MSGMAP* GetMessageMap() const override;

#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const ::Kit::DUI_MSGMAP* theClass::_GetBaseMessageMap() { return &baseClass::messageMap; }         \
    const ::Kit::DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; }         \
    const ::Kit::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap, &theClass::_messageEntries[0]}; \
    const ::Kit::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {
#define DUI_ON_MSGTYPE_CTRNAME(type, name, fn) \
    {type, name, &::Kit::DuiNotifyThunk<DuiThisClass, &DuiThisClass::fn>},
#define DUI_ON_MSGTYPE(type, fn) {type, L"", &::Kit::DuiNotifyThunk<DuiThisClass, &DuiThisClass::fn>},
#define DUI_ON_CLICK_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"click", name, fn)
#define DUI_ON_SELECTCHANGED_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"selectchanged", name, fn)
#define DUI_ON_ITEMSELECT_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"itemselect", name, fn)
#define DUI_ON_KILLFOCUS_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"killfocus", name, fn)
#define DUI_ON_RETURN_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"return", name, fn)
#define DUI_ON_TEXTCHANGED_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"textchanged", name, fn)
#define DUI_ON_ITEMCLICK_CTRNAME(name, fn) DUI_ON_MSGTYPE_CTRNAME(L"itemclick", name, fn)
#define DUI_END_MESSAGE_MAP() \
    {nullptr, nullptr, nullptr} \
    };

namespace Kit {

// Window styles the kit understands.
constexpr UINT WS_VISIBLE = 0x10000000;
constexpr UINT WS_CHILD = 0x40000000;
constexpr UINT WS_POPUP = 0x80000000;
constexpr UINT WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr UINT WS_EX_WINDOWEDGE = 0x00000100;
constexpr UINT UI_WNDSTYLE_DIALOG = 0x00C80000 | WS_VISIBLE;
constexpr UINT UI_WNDSTYLE_FRAME = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr int CW_USEDEFAULT = -0x8000;

// Owns one window's control tree, finds controls by name and routes notifications.
class CPaintManagerUI {
public:
    explicit CPaintManagerUI(CWindowWnd* window) : window_(window) {}
    ~CPaintManagerUI();

    CWindowWnd* GetWindow() const { return window_; }
    HWND GetPaintWindow() const;
    void AttachDialog(std::unique_ptr<CControlUI> root);
    CControlUI* GetRoot() const { return root_.get(); }
    CControlUI* FindControl(const std::wstring& name) const;

    void AddNotifier(INotifyUI* notifier);
    void AddMessageFilter(IMessageFilterUI* filter);
    // Delivers a notification to the notifiers: at once on this thread, or queued to the GUI thread.
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, const std::wstring& type, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool async = false);
    // Runs the message filters; true when one of them handled the message.
    bool PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Called by controls (any thread) when their look changed.
    void ControlChanged(CControlUI* control);
    // Called by options when one of a group became selected: the others of the group are cleared.
    void OptionSelected(COptionUI* option);

    // Window-level attributes of the layout file ("size", "caption", ...).
    std::wstring GetWindowAttribute(const std::wstring& name) const;
    void SetWindowAttribute(const std::wstring& name, const std::wstring& value);
    POINT GetInitSize() const;

    // How often the tree was laid out again (size changes).
    int GetLayoutCount() const { return layoutCount_; }
    void NeedUpdate() { ++layoutCount_; }

private:
    CWindowWnd* window_;
    std::unique_ptr<CControlUI> root_;
    std::vector<INotifyUI*> notifiers_;
    std::vector<IMessageFilterUI*> filters_;
    std::map<std::wstring, std::wstring> windowAttributes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int layoutCount_ = 0;
};

// The GUI toolkit side of a window. Calls come on the GUI thread unless said otherwise.
class IWindowBackend {
public:
    virtual ~IWindowBackend() = default;
    virtual void CreateNative(CWindowWnd& window) = 0;
    virtual void DestroyNative(CWindowWnd& window) = 0;
    virtual void Show(CWindowWnd& window, bool show, bool takeFocus) = 0;
    virtual void Move(CWindowWnd& window, RECT rc, bool screenCoordinates) = 0;
    virtual RECT GetRect(CWindowWnd& window) = 0;
    virtual POINT ClientToScreen(CWindowWnd& window, POINT pt) = 0;
    virtual void BringToFront(CWindowWnd& window) = 0;
    virtual void ToggleMaximize(CWindowWnd& window) = 0;
    // Runs a nested loop until EndModal; returns nothing, the result is the window's.
    virtual void RunModal(CWindowWnd& window) = 0;
    virtual void EndModal(CWindowWnd& window) = 0;
    // Any thread: the control's look changed, or the window's front buffer got a new picture.
    virtual void ControlChanged(CWindowWnd& window, CControlUI* control) = 0;
    virtual void Repaint(CWindowWnd& window) = 0;
    // The window became a child of another window (its parent handle is already changed).
    virtual void Reparent(CWindowWnd& window) {}
    // GUI thread: the cursor shown over the window.
    virtual void SetCursor(CWindowWnd& window, CursorShape shape) {}
    // GUI thread: minimise, maximise or restore the window (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE).
    virtual void SystemCommand(CWindowWnd& window, WPARAM command) {}
    // GUI thread: the window takes user input or not (its own windows keep theirs).
    virtual void SetEnabled(CWindowWnd& window, bool enabled) {}
    // GUI thread: what the window's title shows may have changed (its name, or its caption).
    virtual void TitleChanged(CWindowWnd& window) {}
    // GUI thread: centres the window over its owner (over the screen without one).
    virtual void Center(CWindowWnd& window) {}
    // GUI thread: where a control of the window is, in screen coordinates; false when unknown.
    virtual bool ControlScreenRect(CWindowWnd& window, const CControlUI* control, RECT& rc) { return false; }
    // GUI thread: the usable area of the screen that holds the point (empty when unknown).
    virtual RECT WorkArea(POINT pt) { return RECT{}; }
};

// Where a popup of the size goes for an anchor (both in screen coordinates): its top-left
// corner under the anchor's bottom-left corner, moved as little as needed to stay inside the
// work area (above the anchor when there is no room below). An empty work area moves nothing.
RECT PlacePopupBelow(RECT anchor, int width, int height, RECT workArea);

void SetWindowBackend(IWindowBackend* backend);
IWindowBackend* GetWindowBackend();

struct FileDialogRequest {
    bool save = false;
    HWND owner = nullptr;
    std::wstring title;
    std::wstring filter;            // "Wave files (*.tqdata);;All files (*)"
    std::wstring defaultExtension;  // without the dot
    std::wstring initialPath;       // a file name (or a path) proposed to the user
    // Filled by GetOpenFileName/GetSaveFileName: the folder the dialog starts in when
    // initialPath is not an absolute path (FileDialogFolders).
    std::wstring startFolder;
};

// Answers modal dialogs, message boxes and file dialogs. The GUI binding installs one that shows
// them to the user; a test installs one that answers them.
class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Runs the created window as a modal dialog; returns when it has closed.
    virtual void RunModal(CWindowWnd& window) = 0;
    virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    virtual std::optional<std::wstring> FileDialog(const FileDialogRequest& request) = 0;
    // Shows a popup menu; returns the picked command id, 0 for none.
    virtual UINT TrackPopupMenu(const CMenu& menu, POINT screenPoint, HWND owner) { return 0; }
    // Shows the colour dialog starting at the ARGB colour; the chosen colour as
    // 0xFF000000 | R << 16 | G << 8 | B, or nothing when the user cancelled.
    virtual std::optional<std::uint32_t> ChooseColor(HWND owner, std::uint32_t initialArgb) { return std::nullopt; }
    // Runs one of the GUI binding's own modal dialogs (its print dialog or print preview
    // window), given as the binding's dialog object; returns 1 when the user accepted it
    // (print: go ahead), 0 otherwise. The default declines.
    enum class ToolkitDialog { Print, PrintPreview };
    virtual int RunToolkitDialog(ToolkitDialog kind, void* dialog) { return 0; }
};

// Installs a runner; returns the one it replaces.
std::shared_ptr<IDialogRunner> SetDialogRunner(std::shared_ptr<IDialogRunner> runner);
std::shared_ptr<IDialogRunner> GetDialogRunner();

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type = MB_OK);
std::optional<std::wstring> GetOpenFileName(FileDialogRequest request);
std::optional<std::wstring> GetSaveFileName(FileDialogRequest request);
std::optional<std::uint32_t> ChooseColor(HWND owner, std::uint32_t initialArgb);

// The folder that holds the skin folders; by default the program's folder.
void SetResourcePath(const std::filesystem::path& path);
std::filesystem::path GetResourcePath();

// A window with a handle that receives window messages.
class CWindowWnd : public IMessageTarget {
public:
    CWindowWnd() = default;
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return hwnd_; }
    HWND GetParentHWND() const { return parent_; }
    UINT GetStyle() const { return style_; }
    virtual std::wstring GetWindowClassName() const = 0;

    // GUI thread. Registers the handle and sends WM_CREATE.
    HWND Create(HWND parent, const std::wstring& name, UINT style, UINT exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    void DestroyWindow();
    void ShowWindow(bool show = true, bool takeFocus = true);
    bool IsWindowVisible() const { return visible_; }
    // A disabled window ignores the user's mouse and keys; windows it owns (a wait box over
    // it) still take theirs. Code may still send it messages.
    void EnableWindow(bool enable = true);
    bool IsWindowEnabled() const { return enabled_; }
    // Runs the window as a modal dialog through the dialog runner; returns the close result.
    int ShowModal();
    // Ends the window with the result; a modal loop returns it. The window goes after the
    // current message has been handled.
    void Close(int result = IDOK);
    bool IsClosed() const { return closed_; }
    int GetResult() const { return result_; }
    bool IsModal() const { return modal_; }
    void CenterWindow();
    std::wstring GetWindowText() const { return title_; }
    void SetWindowText(const std::wstring& title);
    void MoveWindow(RECT rc);
    RECT GetWindowRect();
    // Makes the window a child of another window; false when that is no window.
    bool SetParent(HWND parent);
    // A point of the window's client area in screen coordinates (unchanged without a backend).
    POINT ClientToScreen(POINT pt);

    // GUI thread: the cursor shown over the window from now on; the last one set is kept.
    void SetCursorShape(CursorShape shape);
    CursorShape GetCursorShape() const { return cursor_; }
    // The last WM_SYSCOMMAND request the window handled (0 for none).
    WPARAM GetLastSystemCommand() const { return lastSystemCommand_; }

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The picture of a window that draws itself (a view): render on any thread, then present.
    // Present returns the picture it replaced once no reader holds it (else an empty image),
    // for the next frame to be drawn in.
    FrontBuffer& GetFrontBuffer() { return frontBuffer_; }
    ArgbImage Present(ArgbImage image);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Slot for the backend's own data (its widget).
    void* backendData = nullptr;

protected:
    virtual void OnFinalMessage(HWND hwnd) {}

private:
    std::atomic<HWND> hwnd_{nullptr};  // workers read it to send or post while the GUI thread destroys
    HWND parent_ = nullptr;
    UINT style_ = 0;
    std::wstring title_;
    bool visible_ = false;
    bool enabled_ = true;
    bool closed_ = false;
    bool modal_ = false;
    int result_ = 0;
    FrontBuffer frontBuffer_;
    CursorShape cursor_ = CursorShape::Arrow;
    WPARAM lastSystemCommand_ = 0;
};

// A window whose content is the control tree of an XML layout file in a skin folder.
class WindowImplBase : public CWindowWnd, public CNotifyPump, public INotifyUI, public IMessageFilterUI {
public:
    WindowImplBase() : m_pm(this) {}
    ~WindowImplBase() override;

    virtual std::wstring GetSkinFolder() const = 0;
    virtual std::wstring GetSkinFile() const = 0;
    virtual void InitWindow() {}
    // Builds controls for layout elements the kit does not know (nullptr: a plain control).
    virtual std::unique_ptr<CControlUI> CreateControl(const std::wstring& className) { return nullptr; }

    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    CControlUI* FindControl(const std::wstring& name) const { return m_pm.FindControl(name); }
    template <class T>
    T* FindControlAs(const std::wstring& name) const
    {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }
    // The user (or a test) clicks the named control; false when there is none or it is disabled.
    bool ClickControl(const std::wstring& name);
    // True when the layout file was found and built.
    bool IsLayoutLoaded() const { return m_pm.GetRoot() != nullptr; }
    // The label of the layout's own caption row: the first label with a text, when no other
    // kind of control (a menu button, an edit) comes before it; null for a layout without one.
    CLabelUI* GetCaptionLabel() const;
    // What the desktop shows as the window's title: the caption's text in the current
    // language, or the window's name when the layout has no caption text.
    std::wstring GetTitleText() const;
    // The dialog's default button ("btnOK", else a box's only button besides the close button)
    // and its cancel button ("btnCancel", else the close button): the first of these that is
    // shown and enabled; null when there is none.
    CControlUI* GetDefaultButton() const;
    CControlUI* GetCancelButton() const;

protected:
    virtual void OnClick(TNotifyUI& msg);
    virtual LRESULT OnCreate();

    CPaintManagerUI m_pm;

    DUI_DECLARE_MESSAGE_MAP(WindowImplBase)
};

}  // namespace Kit
