// The program's tab strip (CWaveTabCtrl) behind the main window's strip interface.
#include "mainwindow/ViewHosting.h"
#include "views/WaveTabCtrl.h"

namespace Tessaryn {

namespace {

class WaveTabStrip : public IHostedStrip {
public:
    Kit::HWND Create(Kit::RECT rc, Kit::HWND parent) override
    {
        // The parent is kept because RemovePage needs one for its temporary strip, and the
        // rectangle because ScreenRect takes its size from it.
        parent_ = parent;
        strip_.Create(parent, rc);
        rect_ = rc;
        return strip_.GetHWND();
    }
    Kit::HWND GetHWND() const override { return strip_.GetHWND(); }
    void ShowStrip(bool show) override { strip_.ShowWindow(show, false); }
    Kit::RECT PageRect() const override { return strip_.PageArea(); }
    void AddPage(IHostedView& view, const std::wstring& title, int pageId) override
    {
        strip_.AddPage(view.Window(), title, pageId);
    }
    bool RemovePage(int pageId) override
    {
        // The strip offers no removal: the page moves to a hidden strip that goes at once
        // (the page's window stays, it belongs to its view).
        const auto position = strip_.FindPage(pageId);
        if (!position)
            return false;
        // Lives on the stack, so it is destroyed when the function returns, after it has taken the
        // page. If it cannot be created, the page stays where it was and the result is false.
        UI::CWaveTabCtrl parking;
        if (!parking.Create(parent_, Kit::RECT{0, 0, 1, 1}))
            return false;
        parking.ShowWindow(false, false);
        // MovePage is called on the receiving strip and names the giving one, the same direction
        // as in MovePageFrom.
        return parking.MovePage(strip_, position);
    }
    bool HasPage(int pageId) const override
    {
        // A tab can be scrolled out on either side, so the visible list alone would miss pages
        // that still belong to the strip. PageCount adds up the same three lists: 2 hidden left, 5
        // visible and 1 hidden right make 8.
        for (const auto* list : {&strip_.HiddenLeft(), &strip_.Visible(), &strip_.HiddenRight()})
            for (const UI::TabPage& p : *list)
                if (p.id == pageId)
                    return true;
        return false;
    }
    int PageCount() const override
    {
        return int(strip_.HiddenLeft().size() + strip_.Visible().size() + strip_.HiddenRight().size());
    }
    int SelectedPage() const override { return strip_.SelectedId(); }
    int FirstPage() const override
    {
        // The lists are searched from left to right, so a tab hidden on the left comes before the
        // visible ones. An empty strip gives -1.
        for (const auto* list : {&strip_.HiddenLeft(), &strip_.Visible(), &strip_.HiddenRight()})
            if (!list->empty())
                return list->front().id;
        return -1;
    }
    void SelectPage(int pageId) override { strip_.SelectPage(pageId); }
    void UpdateTabs() override { strip_.UpdateTabs(); }
    void LayoutTabs() override { strip_.LayoutTabs(); }
    void MovePageFrom(int pageId, IHostedStrip& source) override
    {
        // The cast is unchecked: the source must be a WaveTabStrip too, which holds as long as
        // strips come from the factory function registered below.
        auto& from = static_cast<WaveTabStrip&>(source);
        strip_.MovePage(from.strip_, from.strip_.FindPage(pageId));
    }
    TabStripRecord GetLayout() const override
    {
        TabStripRecord record;
        strip_.GetLayout(record);
        return record;
    }
    void MoveStrip(Kit::RECT rc) override
    {
        rect_ = rc;
        strip_.MoveWindow(rc);
        strip_.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(rc.Width(), rc.Height()));
    }
    Kit::RECT ScreenRect() const override
    {
        // Without a backend, or before the strip has backend data, the stored rectangle is
        // returned as it is, in the parent's coordinates.
        Kit::RECT rc = rect_;
        if (Kit::IWindowBackend* backend = Kit::GetWindowBackend()) {
            auto& self = const_cast<UI::CWaveTabCtrl&>(strip_);
            if (self.backendData) {
                // Only the origin is converted and the size comes from rect_: an origin at (300,
                // 200) with rect_ {1, 148, 501, 474} gives {300, 200, 800, 526}.
                const Kit::POINT at = backend->ClientToScreen(self, Kit::POINT{0, 0});
                rc = Kit::RECT{at.x, at.y, at.x + rect_.Width(), at.y + rect_.Height()};
            }
        }
        return rc;
    }
    void Redraw() override { strip_.Repaint(); }
    void Reattach(Kit::HWND parent) override
    {
        // parent_ must follow the window, or RemovePage would create its temporary strip under the
        // old parent.
        parent_ = parent;
        strip_.SetParent(parent);
    }

private:
    UI::CWaveTabCtrl strip_;
    Kit::HWND parent_ = nullptr;
    Kit::RECT rect_{};
};

}  // namespace

// Sets up a factory completely: the strip maker here, then the three view kinds.
void RegisterProgramViews(ViewFactory& factory)
{
    factory.RegisterStrip([] { return std::make_unique<WaveTabStrip>(); });
    RegisterProgramViewKinds(factory);
}

}  // namespace Tessaryn
