#pragma once
// What the main window needs of a waveform view and of a tab strip. The view base (CMyView)
// and the tab strip (CWaveTabCtrl) are reached through these two interfaces; a thin adapter
// per class, registered in the view factory by view kind, binds them. Tests use small
// recording doubles.
#include "analysis/MeasureItem.h"
#include "core/StoreSectionRecords.h"
#include "files/ViewLayoutCheck.h"
#include "files/ViewLayoutRecords.h"
#include "platform/kit/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn {

class CSubscriber;

// View kinds (VIEW_KIND_SCOPE, VIEW_KIND_SPECTRUM with the layout check).
inline constexpr int VIEW_KIND_DIGITAL = VIEW_KIND_LOGIC;

class IHostedView {
public:
    virtual ~IHostedView() = default;
    virtual int GetViewId() const = 0;
    virtual int GetViewKind() const = 0;
    // The view's hub receiver.
    virtual CSubscriber* Subscriber() = 0;
    // The main window's handle (the view posts its requests there) and the display number;
    // set before the window is created.
    virtual void SetOwner(Kit::HWND mainWindow, int displayNumber) = 0;
    virtual int GetDisplayNumber() const = 0;
    // Creates the view's window as a visible child of the strip's window over the rectangle.
    virtual Kit::HWND CreateViewWindow(Kit::HWND parent, Kit::RECT rc) = 0;
    virtual Kit::HWND GetHWND() const = 0;
    virtual void ShowView(bool show) = 0;
    virtual void MoveView(Kit::RECT rc) = 0;
    virtual ViewStateRecord GetViewState() const = 0;
    virtual void SaveViewSetup(ViewSetupRecord& out) const = 0;
    virtual void LoadViewSetup(const ViewSetupRecord& setup) = 0;
    // The measurements of a restored layout: the time-domain and the spectrum lists (the view
    // takes its own items of the list of its kind).
    virtual void RestoreMeasurements(const std::vector<MeasureItem>& timeItems,
                                     const std::vector<MeasureItem>& spectrumItems) {}
    virtual void OnWheelZoom(Kit::WPARAM wParam, Kit::LPARAM lParam) = 0;
    virtual void ZoomFull() = 0;
    virtual void UndoZoom() = 0;
    // Stops the view's worker before it goes (the destructor may follow on another call).
    virtual void PrepareDelete() {}
    // The view's kit window, when it has one (a tab strip parents and shows it).
    virtual Kit::CWindowWnd* Window() { return nullptr; }
};

class IHostedStrip {
public:
    virtual ~IHostedStrip() = default;
    // Creates the strip's window as a child of the parent over the rectangle (parent coordinates).
    virtual Kit::HWND Create(Kit::RECT rc, Kit::HWND parent) = 0;
    virtual Kit::HWND GetHWND() const = 0;
    // The rectangle a page's view window takes, in the strip's coordinates.
    virtual Kit::RECT PageRect() const = 0;
    virtual void AddPage(IHostedView& view, const std::wstring& title, int pageId) = 0;
    // Removes the page (its window stays); the selected page becomes none.
    virtual bool RemovePage(int pageId) = 0;
    virtual bool HasPage(int pageId) const = 0;
    virtual int PageCount() const = 0;
    // -1 for none.
    virtual int SelectedPage() const = 0;
    virtual int FirstPage() const = 0;
    virtual void SelectPage(int pageId) = 0;
    virtual void UpdateTabs() = 0;
    virtual void LayoutTabs() = 0;
    // Moves the page and its window from the source strip to this one.
    virtual void MovePageFrom(int pageId, IHostedStrip& source) = 0;
    virtual TabStripRecord GetLayout() const = 0;
    // Places the strip (parent coordinates) and tells its rectangle in screen coordinates.
    virtual void MoveStrip(Kit::RECT rc) = 0;
    virtual Kit::RECT ScreenRect() const = 0;
    // Shows or hides the strip's window (the strips of a mode not on screen are hidden).
    virtual void ShowStrip(bool show) = 0;
    virtual void Redraw() = 0;
    // Puts the strip's window into the parent again (the parent got its real window later).
    virtual void Reattach(Kit::HWND parent) {}
};

// The view factory: one maker per view kind (the time-domain, spectrum and logic views
// register theirs). A maker gets the view id and the display mode; with id -1 it builds the
// view for a layout restore (the setup record follows).
using ViewMaker = std::function<std::unique_ptr<IHostedView>(int viewId, int displayMode)>;
using StripMaker = std::function<std::unique_ptr<IHostedStrip>()>;

class ViewFactory {
public:
    void Register(int kind, ViewMaker maker) { makers_[kind] = std::move(maker); }
    void RegisterStrip(StripMaker maker) { strip_ = std::move(maker); }
    bool Knows(int kind) const { return makers_.count(kind) != 0; }
    std::unique_ptr<IHostedView> Make(int kind, int viewId, int displayMode) const
    {
        auto it = makers_.find(kind);
        return it == makers_.end() ? nullptr : it->second(viewId, displayMode);
    }
    std::unique_ptr<IHostedStrip> MakeStrip() const { return strip_ ? strip_() : nullptr; }

private:
    std::map<int, ViewMaker> makers_;
    StripMaker strip_;
};

// The factory the program's main window uses; each view library adds its kinds at start-up.
ViewFactory& ProgramViewFactory();
// Registers the program's tab strip and the view kinds built so far.
void RegisterProgramViews(ViewFactory& factory);
// The view kinds of the program (time-domain views; spectrum and logic views join here).
void RegisterProgramViewKinds(ViewFactory& factory);

}  // namespace Tessaryn
