/*
 * Runs a window from handle to answer, with the native side behind a backend and the dialogs
 * behind a runner, either of which may be absent. Create registers the handle, lets WM_CREATE
 * build the layout and then asks the backend for the native window. Later messages pass the paint
 * manager's filters before the window's own handling, and control notifications go through the
 * message maps to handlers such as OnClick. Close records the result, hides the window and posts
 * WM_CLOSE; DestroyWindow then gives up the handle and the native part.
 */
#include "platform/kit/Window.h"

#include "platform/kit/DialogBuilder.h"
#include "platform/kit/FileDialogFolders.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <chrono>
#include <cwchar>
#include <mutex>
#include <unistd.h>

namespace Kit {

// Milliseconds of the steady clock: good for differences, not for a time of day, and not moved
// when the system clock is set.
std::uint64_t GetTickCount()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- notify maps

const DUI_MSGMAP CNotifyPump::messageMap = {nullptr, &CNotifyPump::_messageEntries[0]};
// The entry with a null type ends the search in LoopDispatch, so every map needs one as its last.
const DUI_MSGMAP_ENTRY CNotifyPump::_messageEntries[] = {{nullptr, nullptr, nullptr}};

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return &messageMap; }

// Walks from the most derived class's map to its bases and stops at the first match, so a derived
// entry hides a base entry for the same event and one handler at most runs.
bool CNotifyPump::LoopDispatch(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    for (const DUI_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const DUI_MSGMAP_ENTRY* e = map->entries; e && e->type; ++e) {
            if (msg.sType != e->type)
                continue;
            // An entry without a control name takes the event from any sender. A message without a
            // sender has an empty name and matches only such entries.
            if (e->ctrlName && *e->ctrlName && name != e->ctrlName)
                continue;
            e->handler(this, msg);
            return true;
        }
    }
    return false;
}

// ---- global seams

namespace {

// Atomic because ControlChanged reads it from any thread. The pointer is not owned: whoever sets a
// backend keeps it alive.
std::atomic<IWindowBackend*> g_backend{nullptr};
std::mutex g_runnerMutex;
// Callers work on their own shared copy, so a runner replaced while its dialog is open lives until
// that call returns.
std::shared_ptr<IDialogRunner> g_runner;
std::mutex g_pathMutex;
std::filesystem::path g_resourcePath;

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    // The link names the running executable on Linux. If it can't be read, the current directory
    // stands in.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

void SetWindowBackend(IWindowBackend* backend) { g_backend = backend; }
IWindowBackend* GetWindowBackend() { return g_backend; }

// Returns the runner that was set before, so that a caller can put it back afterwards.
std::shared_ptr<IDialogRunner> SetDialogRunner(std::shared_ptr<IDialogRunner> runner)
{
    std::lock_guard lock(g_runnerMutex);
    std::swap(g_runner, runner);
    return runner;
}

std::shared_ptr<IDialogRunner> GetDialogRunner()
{
    std::lock_guard lock(g_runnerMutex);
    return g_runner;
}

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    if (auto runner = GetDialogRunner())
        return runner->MessageBox(owner, text, caption, type);
    // Nobody to ask: the answer that changes nothing.
    const UINT buttons = type & 0xF;
    return buttons == MB_YESNO ? IDNO : (buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
}

namespace {

// The start folder is looked up by the request's default extension, and a choice is remembered
// under the same key. A cancelled or empty answer leaves the remembered folder as it was.
std::optional<std::wstring> RunFileDialog(FileDialogRequest& request)
{
    auto runner = GetDialogRunner();
    if (!runner)
        return std::nullopt;
    FileDialogFolders& folders = FileDialogFolders::Instance();
    request.startFolder = WideFromPath(folders.StartFolder(request.defaultExtension));
    std::optional<std::wstring> chosen = runner->FileDialog(request);
    if (chosen && !chosen->empty())
        folders.Remember(request.defaultExtension, *chosen);
    return chosen;
}

}  // namespace

std::optional<std::wstring> GetOpenFileName(FileDialogRequest request)
{
    request.save = false;
    return RunFileDialog(request);
}

std::optional<std::wstring> GetSaveFileName(FileDialogRequest request)
{
    request.save = true;
    return RunFileDialog(request);
}

std::optional<std::uint32_t> ChooseColor(HWND owner, std::uint32_t initialArgb)
{
    if (auto runner = GetDialogRunner())
        return runner->ChooseColor(owner, initialArgb);
    return std::nullopt;
}

void SetResourcePath(const std::filesystem::path& path)
{
    std::lock_guard lock(g_pathMutex);
    g_resourcePath = path;
}

std::filesystem::path GetResourcePath()
{
    std::lock_guard lock(g_pathMutex);
    // Empty means not set: the first call then fixes the program folder for later ones. Setting an
    // empty path brings this default back.
    if (g_resourcePath.empty())
        g_resourcePath = ProgramFolder();
    return g_resourcePath;
}

// ---- paint manager

CPaintManagerUI::~CPaintManagerUI() { *alive_ = false; }

HWND CPaintManagerUI::GetPaintWindow() const { return window_ ? window_->GetHWND() : nullptr; }

void CPaintManagerUI::AttachDialog(std::unique_ptr<CControlUI> root)
{
    root_ = std::move(root);
    if (root_)
        root_->SetManager(this, nullptr);
}

CControlUI* CPaintManagerUI::FindControl(const std::wstring& name) const
{
    return root_ && !name.empty() ? root_->FindControl(name) : nullptr;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) { notifiers_.push_back(notifier); }

void CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { filters_.push_back(filter); }

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async)
{
    // Stamped before any queueing, so an async notification carries the time it was raised, not
    // the time it was delivered.
    if (msg.dwTimestamp == 0)
        msg.dwTimestamp = GetTickCount();
    if (async) {
        // The task may run after the manager is gone, and it can't be taken out of the queue. The
        // weak pointer lets it find that out and do nothing.
        std::weak_ptr<bool> alive = alive_;
        TNotifyUI copy = msg;
        MessageDispatcher::Instance().PostTask([this, alive, copy]() mutable {
            auto token = alive.lock();
            if (token && *token)
                SendNotify(copy, false);
        });
        return;
    }
    // Works on a copy, so a notifier that adds another one does not upset the loop; the new one
    // hears from the next message on.
    const std::vector<INotifyUI*> notifiers = notifiers_;
    for (INotifyUI* n : notifiers)
        n->Notify(msg);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const std::wstring& type, WPARAM wParam, LPARAM lParam,
                                 bool async)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

// Filters are asked in the order they were added, and the first to set handled ends the search.
// result is written only in that case.
bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    for (IMessageFilterUI* filter : filters_) {
        bool handled = false;
        const LRESULT r = filter->MessageHandler(msg, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::ControlChanged(CControlUI* control)
{
    // Any thread: the backend knows which windows still have widgets.
    if (IWindowBackend* backend = GetWindowBackend(); backend && window_)
        backend->ControlChanged(*window_, control);
}

namespace {

void CollectOptions(CControlUI* control, std::vector<COptionUI*>& out)
{
    if (!control)
        return;
    if (auto* option = dynamic_cast<COptionUI*>(control))
        out.push_back(option);
    const int count = control->GetCount();
    for (int i = 0; i < count; ++i)
        CollectOptions(control->GetItemAt(i), out);
}

}  // namespace

// Makes options of one group exclude each other. The search covers the whole layout, so options
// with the same group name in different containers form one group. The given option is left alone;
// selecting it is up to the caller.
void CPaintManagerUI::OptionSelected(COptionUI* option)
{
    const std::wstring group = option->GetGroup();
    std::vector<COptionUI*> options;
    CollectOptions(root_.get(), options);
    for (COptionUI* other : options)
        if (other != option && other->GetGroup() == group && other->IsSelected())
            other->Selected(false);
}

std::wstring CPaintManagerUI::GetWindowAttribute(const std::wstring& name) const
{
    auto it = windowAttributes_.find(name);
    return it == windowAttributes_.end() ? std::wstring() : it->second;
}

void CPaintManagerUI::SetWindowAttribute(const std::wstring& name, const std::wstring& value)
{
    windowAttributes_[name] = value;
}

POINT CPaintManagerUI::GetInitSize() const
{
    POINT size;
    const std::wstring text = GetWindowAttribute(L"size");
    // "800,600" gives 800 by 600. "800" alone fills only x, so the size is reset instead of being
    // returned half read.
    if (std::swscanf(text.c_str(), L"%d,%d", &size.x, &size.y) != 2)
        size = POINT{};
    return size;
}

// ---- window base

CWindowWnd::~CWindowWnd() { DestroyWindow(); }

// The order matters: the handle exists before WM_CREATE, so the handler can already use it, and
// the native window is made after it, when the layout is there to be read. A second call on a live
// window changes nothing and returns its handle.
HWND CWindowWnd::Create(HWND parent, const std::wstring& name, UINT style, UINT exStyle, int x, int y, int cx,
                        int cy)
{
    if (hwnd_)
        return hwnd_;
    parent_ = parent;
    style_ = style;
    title_ = name;
    closed_ = false;
    hwnd_ = MessageDispatcher::Instance().Register(this);
    HandleMessage(WM_CREATE, 0, 0);
    if (IWindowBackend* backend = GetWindowBackend(); backend && !backendData)
        backend->CreateNative(*this);
    // Moves the window only when all four values are given; a single CW_USEDEFAULT leaves the
    // placement to the backend.
    if (backendData && x != CW_USEDEFAULT && y != CW_USEDEFAULT && cx != CW_USEDEFAULT && cy != CW_USEDEFAULT)
        GetWindowBackend()->Move(*this, RECT{x, y, x + cx, y + cy}, false);
    if (style & WS_VISIBLE)
        ShowWindow(true, true);
    return hwnd_;
}

// Can be called repeatedly: without a handle it does nothing. WindowImplBase's destructor calls it
// while its own members still exist, and the call from the base destructor then finds the work
// done.
void CWindowWnd::DestroyWindow()
{
    if (!hwnd_)
        return;
    HWND old = hwnd_;
    // Must come before the handle goes, as Close does nothing without one. The WM_CLOSE that it
    // posts is dropped by the Unregister below.
    if (modal_)
        Close(IDCLOSE);
    MessageDispatcher::Instance().Unregister(old);
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->DestroyNative(*this);
    backendData = nullptr;
    hwnd_ = nullptr;
    visible_ = false;
    // Runs last, so an override finds the window without handle or native part and gets the old
    // handle as the argument.
    OnFinalMessage(old);
}

// A null or unregistered parent is refused and the present one stays.
bool CWindowWnd::SetParent(HWND parent)
{
    if (!parent || !MessageDispatcher::Instance().IsWindow(parent))
        return false;
    parent_ = parent;
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->Reparent(*this);
    return true;
}

POINT CWindowWnd::ClientToScreen(POINT pt)
{
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        return backend->ClientToScreen(*this, pt);
    return pt;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus)
{
    visible_ = show;
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->Show(*this, show, takeFocus);
    // Handled directly, not through the queue, and also without a native window.
    if (hwnd_)
        HandleMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
}

// Blocks for as long as the runner's RunModal does and returns the result recorded by Close.
// Without a runner the dialog is cancelled at once. Unless WM_CLOSE was handled in the meantime,
// the window still has its handle on return and goes with that message.
int CWindowWnd::ShowModal()
{
    if (!hwnd_)
        return -1;
    closed_ = false;
    result_ = IDCANCEL;
    modal_ = true;
    if (auto runner = GetDialogRunner())
        runner->RunModal(*this);
    const bool wasClosed = closed_;
    // Cleared before the Close below, which would otherwise tell the backend to end a modal loop
    // that is already over.
    modal_ = false;
    // A runner that left the dialog open answered nothing: treat it as cancelled.
    if (!wasClosed)
        Close(IDCANCEL);
    return result_;
}

// The first call decides: once closed_ is set, later results are ignored until Create or ShowModal
// resets it.
void CWindowWnd::Close(int result)
{
    if (!hwnd_ || closed_)
        return;
    result_ = result;
    closed_ = true;
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData) {
        if (modal_)
            backend->EndModal(*this);
        backend->Show(*this, false, false);
    }
    visible_ = false;
    // The window goes once the message being handled is done (the handler that closed it may
    // still be running on one of its controls).
    PostMessage(WM_CLOSE, WPARAM(result), 0);
}

void CWindowWnd::CenterWindow()
{
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->Center(*this);
}

// The state is kept even without a native window, as with the title and the cursor; the backend is
// told only when there is one.
void CWindowWnd::EnableWindow(bool enable)
{
    enabled_ = enable;
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->SetEnabled(*this, enable);
}

void CWindowWnd::SetWindowText(const std::wstring& title)
{
    title_ = title;
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->TitleChanged(*this);
}

void CWindowWnd::SetCursorShape(CursorShape shape)
{
    cursor_ = shape;
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->SetCursor(*this, shape);
}

void CWindowWnd::MoveWindow(RECT rc)
{
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        backend->Move(*this, rc, false);
}

// Without a native window the answer is an empty rectangle, so callers must expect one of zero
// size.
RECT CWindowWnd::GetWindowRect()
{
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
        return backend->GetRect(*this);
    return RECT{};
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The prefix is needed: inside the class the plain name means this member, which would call
    // itself.
    return Kit::SendMessage(hwnd_, msg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Kit::PostMessage(hwnd_, msg, wParam, lParam);
}

// Stores the new image before asking for the repaint, so that the repaint finds it. What the front
// buffer gives back goes to the caller.
ArgbImage CWindowWnd::Present(ArgbImage image)
{
    ArgbImage spare = frontBuffer_.Present(std::move(image));
    if (IWindowBackend* backend = GetWindowBackend())
        backend->Repaint(*this);
    return spare;
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CLOSE) {
        // After Close(IDOK) the result stays IDOK. When WM_CLOSE comes from elsewhere it sets the
        // result itself: wParam if there is one, IDCLOSE for 0.
        if (!closed_) {
            result_ = int(wParam ? wParam : IDCLOSE);
            closed_ = true;
        }
        DestroyWindow();
    } else if (msg == WM_SYSCOMMAND) {
        lastSystemCommand_ = wParam;
        if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
            backend->SystemCommand(*this, wParam);
    }
    return 0;
}

// ---- XML windows

DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(L"click", OnClick)
DUI_END_MESSAGE_MAP()

WindowImplBase::~WindowImplBase() { DestroyWindow(); }

void WindowImplBase::Notify(TNotifyUI& msg) { LoopDispatch(msg); }

void WindowImplBase::OnClick(TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring name = msg.pSender->GetName();
    if (name == L"closebtn")
        Close(IDCLOSE);
}

// Reached as a message filter, before the window's own handling. An override that doesn't call
// this one also takes over what Escape does.
LRESULT WindowImplBase::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // The kit's default keys: Escape closes the window.
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        handled = true;
        Close(IDCANCEL);
    }
    return 0;
}

LRESULT WindowImplBase::OnCreate()
{
    const std::filesystem::path file = GetResourcePath() / GetSkinFolder() / GetSkinFile();
    CDialogBuilder builder;
    // Gives the window's CreateControl a say in making elements, so a layout can use controls that
    // only this window knows.
    auto root = builder.Create(file, &m_pm, [this](const std::wstring& className) { return CreateControl(className); });
    m_pm.AttachDialog(std::move(root));
    m_pm.AddNotifier(this);
    m_pm.AddMessageFilter(this);
    // Comes last because overrides look up controls by name and may rely on notifications reaching
    // the window. If no layout was built, FindControl gives null, so they must check.
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Taken before the filters, since OnCreate is what registers this window as one.
    if (msg == WM_CREATE) {
        OnCreate();
        return 0;
    }
    LRESULT result = 0;
    // A handled message ends here, WM_CLOSE included: a MessageHandler that claims that one keeps
    // the window from being destroyed.
    if (m_pm.PreMessageHandler(msg, wParam, lParam, result))
        return result;
    switch (msg) {
    case WM_SIZE:
        m_pm.NeedUpdate();
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (IWindowBackend* backend = GetWindowBackend(); backend && backendData)
            backend->ToggleMaximize(*this);
        return 0;
    default:
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
}

namespace {

// Depth-first over the layout: the first plain label with a text, unless another kind of
// control comes first. Containers, spacers and empty labels (pictures) are passed over.
enum class CaptionSearch { NotYet, Found, Stop };
CaptionSearch FindCaption(CControlUI* control, CLabelUI*& found)
{
    if (!control || !control->IsVisible())
        return CaptionSearch::NotYet;
    if (auto* label = dynamic_cast<CLabelUI*>(control)) {
        // Buttons, edits and progress bars can also be labels by class, so they have to be ruled
        // out one by one.
        const bool plain = !dynamic_cast<CButtonUI*>(label) && !dynamic_cast<CEditUI*>(label) &&
                           !dynamic_cast<CProgressUI*>(label);
        if (!plain)
            return CaptionSearch::Stop;
        if (label->GetText().empty())
            return CaptionSearch::NotYet;
        found = label;
        return CaptionSearch::Found;
    }
    // Combos, lists and trees stop the search even where they are containers. Of the rest only a
    // childless control of the exact class "Control" counts as a spacer.
    if (!dynamic_cast<CContainerUI*>(control) || dynamic_cast<CComboUI*>(control) ||
        dynamic_cast<CListUI*>(control) || dynamic_cast<CTreeViewUI*>(control))
        return control->GetCount() > 0 || control->GetClass() != L"Control" ? CaptionSearch::Stop
                                                                              : CaptionSearch::NotYet;
    // Stop is passed up just like Found, so a button deep inside one container also ends the
    // search in the containers after it.
    for (int i = 0; i < control->GetCount(); ++i)
        if (const CaptionSearch r = FindCaption(control->GetItemAt(i), found); r != CaptionSearch::NotYet)
            return r;
    return CaptionSearch::NotYet;
}

// The order of the names is the order of preference. A control inside a hidden container doesn't
// count, even if it is itself marked visible.
CControlUI* FirstUsable(const WindowImplBase& window, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names)
        if (CControlUI* control = window.FindControl(name); control && control->IsShownInTree() && control->IsEnabled())
            return control;
    return nullptr;
}

}  // namespace

CLabelUI* WindowImplBase::GetCaptionLabel() const
{
    CLabelUI* found = nullptr;
    return FindCaption(m_pm.GetRoot(), found) == CaptionSearch::Found ? found : nullptr;
}

// Without a caption in the layout, the title given to Create or SetWindowText is used.
std::wstring WindowImplBase::GetTitleText() const
{
    const CLabelUI* caption = GetCaptionLabel();
    return caption ? caption->GetText() : GetWindowText();
}

namespace {

// The shown push buttons of the tree, enabled or not, the title bar's close button left out;
// stops counting at two.
void CollectShownButtons(CControlUI* control, std::vector<CControlUI*>& found)
{
    // Two are enough, as the caller only needs to tell a single button from several.
    if (!control || !control->IsVisible() || found.size() > 1)
        return;
    // Options are ruled out by class, since they can be buttons too but hold a choice instead of
    // triggering an action.
    if (dynamic_cast<CButtonUI*>(control) && !dynamic_cast<COptionUI*>(control)) {
        if (control->GetName() != L"btnClose")
            found.push_back(control);
        return;
    }
    if (dynamic_cast<CContainerUI*>(control) && !dynamic_cast<CComboUI*>(control))
        for (int i = 0; i < control->GetCount(); ++i)
            CollectShownButtons(control->GetItemAt(i), found);
}

}  // namespace

CControlUI* WindowImplBase::GetDefaultButton() const
{
    if (CControlUI* ok = FirstUsable(*this, {L"btnOK", L"bOK"}))
        return ok;
    // A box with a single button ("OK" on a cancel button, say) takes Enter there too; a
    // dialog whose OK is only disabled has two buttons and none of them is pressed.
    std::vector<CControlUI*> buttons;
    CollectShownButtons(m_pm.GetRoot(), buttons);
    return buttons.size() == 1 && buttons.front()->IsEnabled() ? buttons.front() : nullptr;
}

CControlUI* WindowImplBase::GetCancelButton() const { return FirstUsable(*this, {L"btnCancel", L"btnClose"}); }

// Puts the popup under the anchor, above it if there is no room below, else against the bottom of
// the work area. With a work area from 0 to 600 and a height of 100, an anchor from 560 to 580
// gives y = 460, and one from 50 to 580 gives y = 500. An empty work area switches the fitting
// off.
RECT PlacePopupBelow(RECT anchor, int width, int height, RECT work)
{
    int x = anchor.left, y = anchor.bottom;
    if (work.Width() > 0 && work.Height() > 0) {
        if (y + height > work.bottom)
            y = anchor.top - height >= work.top ? anchor.top - height : work.bottom - height;
        // The left edge is applied last, so a popup wider than the work area starts at its left
        // and runs over on the right.
        x = std::max(work.left, std::min(x, work.right - width));
        y = std::max(work.top, y);
    }
    return RECT{x, y, x + width, y + height};
}

// Asks only that the control exists and is enabled; unlike FirstUsable it also presses a hidden
// one. False means nothing was pressed.
bool WindowImplBase::ClickControl(const std::wstring& name)
{
    CControlUI* control = FindControl(name);
    if (!control || !control->IsEnabled())
        return false;
    control->Activate();
    return true;
}

}  // namespace Kit
