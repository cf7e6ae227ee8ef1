/*
 * Lets the main window run without real view or strip windows: calls leave their arguments or a
 * count in public fields that a test reads back, and the window handles stay null. RegisterDoubles
 * must run on the ViewFactory before the window asks it for views; from then on the factory hands
 * out these classes. A view gets the hub's messages as its own subscriber and acknowledges them
 * from inside OnMessage, while a strip keeps its pages as plain lists of ids and titles.
 */
#pragma once
// Small recording doubles of a view and a tab strip for the main window's tests. The view
// answers the hub's phases at once, as a real view's worker would.
#include "core/OscControl.h"
#include "core/Subscriber.h"
#include "mainwindow/ViewHosting.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Tessaryn::Testing {

class RecordingView : public IHostedView, public CSubscriber {
public:
    RecordingView(int kind, int id) : kind_(kind), id_(id) {}
    int GetViewId() const override { return id_; }
    int GetViewKind() const override { return kind_; }
    CSubscriber* Subscriber() override { return this; }
    void SetOwner(Kit::HWND, int number) override { number_ = number; }
    int GetDisplayNumber() const override { return number_; }
    Kit::HWND CreateViewWindow(Kit::HWND, Kit::RECT rc) override
    {
        rect = rc;
        return nullptr;
    }
    Kit::HWND GetHWND() const override { return nullptr; }
    void ShowView(bool show) override { shown = show; }
    void MoveView(Kit::RECT rc) override { rect = rc; }
    ViewStateRecord GetViewState() const override { return ViewStateRecord{kind_, 0, 0, {}, id_, number_, 0.0f, 1.0f}; }
    void SaveViewSetup(ViewSetupRecord& out) const override
    {
        out.viewKind = kind_;
        out.viewId = id_;
        out.displayNumber = number_;
    }
    // Replaces the kind and id given to the constructor too, so after a load the view reports the
    // saved identity.
    void LoadViewSetup(const ViewSetupRecord& setup) override
    {
        kind_ = setup.viewKind;
        id_ = setup.viewId;
        number_ = setup.displayNumber;
    }
    void OnWheelZoom(Kit::WPARAM, Kit::LPARAM) override { ++wheels; }
    void ZoomFull() override {}
    void UndoZoom() override {}

    int OnMessage(const OscMessage* m) override
    {
        // Passes UI messages of every type but, of the acquisition messages, only frames. A UI
        // message other than start or stop gets through here, matches no branch below and is not
        // acknowledged.
        if (m->category != MSG_CAT_UI && !(m->category == MSG_CAT_ACQUISITION && m->type == MSG_ACQ_FRAME))
            return 0;
        COscControl* hub = COscControl::Instance();
        if (IsMessage(*m, MSG_CAT_UI, MSG_START)) {
            ++starts;
            hub->Acknowledge(*this, MSG_CAT_VIEW, MSG_VIEW_STARTED);
        }
        else if (IsMessage(*m, MSG_CAT_UI, MSG_STOP))
            hub->Acknowledge(*this, MSG_CAT_VIEW, MSG_VIEW_STOPPED);
        else if (IsMessage(*m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            // Counted before the acknowledgement, so whoever that releases already finds the new
            // count.
            ++frames;
            hub->Acknowledge(*this, MSG_CAT_VIEW, MSG_VIEW_DONE);
        }
        return 0;
    }

    Kit::RECT rect{};
    bool shown = true;
    // Atomic, so a test can read the counts while messages are delivered on another thread.
    std::atomic<int> frames{0};
    std::atomic<int> starts{0};
    int wheels = 0;

private:
    int kind_;
    int id_;
    int number_ = 0;
};

// pages and titles run in parallel: the same index is the same page, so both change together.
// selected holds a page id, not an index, and -1 stands for none.
class RecordingStrip : public IHostedStrip {
public:
    Kit::HWND Create(Kit::RECT rc, Kit::HWND) override
    {
        rect = rc;
        return nullptr;
    }
    Kit::HWND GetHWND() const override { return nullptr; }
    void ShowStrip(bool show) override { shown = show; }
    // Relative to the strip, as its left and top are not added. A strip of 1200x760 gives left 2,
    // top 23, right 1198 and bottom 758.
    Kit::RECT PageRect() const override { return Kit::RECT{2, 23, rect.Width() - 2, rect.Height() - 2}; }
    void AddPage(IHostedView&, const std::wstring& title, int pageId) override
    {
        pages.push_back(pageId);
        titles.push_back(title);
        selected = pageId;
    }
    bool RemovePage(int pageId) override
    {
        auto it = std::find(pages.begin(), pages.end(), pageId);
        if (it == pages.end())
            return false;
        // The title goes first because its index is worked out from the iterator, which erasing
        // from pages invalidates.
        titles.erase(titles.begin() + (it - pages.begin()));
        pages.erase(it);
        // Any removal clears the selection, also when another page was selected; the caller
        // selects the next one.
        selected = -1;
        return true;
    }
    bool HasPage(int pageId) const override { return std::find(pages.begin(), pages.end(), pageId) != pages.end(); }
    int PageCount() const override { return int(pages.size()); }
    int SelectedPage() const override { return selected; }
    int FirstPage() const override { return pages.empty() ? -1 : pages.front(); }
    // An id the strip does not hold leaves the selection as it was.
    void SelectPage(int pageId) override { selected = HasPage(pageId) ? pageId : selected; }
    void UpdateTabs() override {}
    void LayoutTabs() override {}
    // Requires source to be a RecordingStrip that holds pageId, since neither is checked. The
    // title is copied before RemovePage erases it there; the page goes to the end here and becomes
    // the selected one.
    void MovePageFrom(int pageId, IHostedStrip& source) override
    {
        auto& from = static_cast<RecordingStrip&>(source);
        const auto it = std::find(from.pages.begin(), from.pages.end(), pageId);
        const std::wstring title = from.titles[it - from.pages.begin()];
        from.RemovePage(pageId);
        pages.push_back(pageId);
        titles.push_back(title);
        selected = pageId;
    }
    TabStripRecord GetLayout() const override { return TabStripRecord{selected, pages}; }
    void MoveStrip(Kit::RECT rc) override { rect = rc; }
    Kit::RECT ScreenRect() const override { return rect; }
    void Redraw() override {}

    Kit::RECT rect{};
    std::vector<int> pages;
    std::vector<std::wstring> titles;
    int selected = -1;
    bool shown = true;
};

inline void RegisterDoubles(ViewFactory& factory)
{
    // kind is captured by value because the factory calls the lambda after the loop has ended. The
    // second argument of the call is ignored.
    for (int kind : {VIEW_KIND_SCOPE, VIEW_KIND_SPECTRUM, VIEW_KIND_DIGITAL})
        factory.Register(kind, [kind](int id, int) { return std::make_unique<RecordingView>(kind, id); });
    factory.RegisterStrip([] { return std::make_unique<RecordingStrip>(); });
}

}  // namespace Tessaryn::Testing
