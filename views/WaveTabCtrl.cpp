/*
 * Keeps a row of page tabs in three queues that read as one strip from left to right, and moves
 * pages between them as the room for tabs changes. AddPage queues a page and shows it; LayoutTabs
 * then gives each visible tab its rectangle, which both Render and the mouse hit test read, so a
 * layout has to come before a repaint. Scroll, MovePage and resizing end in that same layout and
 * repaint. The strips share one pointer to the strip that holds the selected-view frame, and
 * Repaint hands it on.
 */
#include "views/WaveTabCtrl.h"

#include "core/ScopeStateStore.h"
#include "platform/qt/RasterCanvas.h"

#include <algorithm>

namespace Tessaryn::UI {

namespace {

CWaveTabCtrl* g_framed = nullptr;
constexpr float kSmallestTitlePixels = 9.0f;  // a tab title is never written smaller

// Right and bottom edges are outside, so neighbouring rectangles never claim the same pixel. The
// first tab covers x 2 to 61, x 62 is the gap, and the second starts at 63.
bool Contains(const Kit::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RectF ToRectF(const Kit::RECT& r)
{
    return RectF{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                 static_cast<float>(r.Height())};
}

void ShowPage(const TabPage& p, bool show)
{
    if (p.window && p.window->GetHWND()) p.window->ShowWindow(show, false);
}

} // namespace

CWaveTabCtrl::CWaveTabCtrl() = default;

CWaveTabCtrl::~CWaveTabCtrl()
{
    // Without this, the next strip to take the frame would call Repaint on a destroyed strip
    // through g_framed.
    if (g_framed == this) g_framed = nullptr;
    DestroyWindow();
}

CWaveTabCtrl* CWaveTabCtrl::FramedStrip() { return g_framed; }

bool CWaveTabCtrl::Create(Kit::HWND parent, Kit::RECT rect)
{
    width_ = rect.Width();
    height_ = rect.Height();
    if (!CWindowWnd::Create(parent, L"", Kit::WS_CHILD | Kit::WS_VISIBLE, 0, rect.left, rect.top, rect.Width(),
                            rect.Height())) {
        return false;
    }
    // AddPage and LayoutTabs both subtract this box's width, 30 px, from the room for tabs, so it
    // must be set before the first page arrives.
    scrollRect_ = Kit::RECT{rect.right - 32, 0, rect.right - 2, kTabHeight};
    scrollShown_ = true;
    return true;
}

Kit::RECT CWaveTabCtrl::PageArea() const { return Kit::RECT{4, 25, width_ - 4, height_ - 4}; }

bool CWaveTabCtrl::AddPage(Kit::CWindowWnd* page, const std::wstring& title, int id)
{
    if (!page || !Kit::IsWindow(page->GetHWND())) {
        return false;
    }
    // The tab rectangle stays empty until LayoutTabs fills it.
    visible_.push_back(TabPage{id, {}, page, title});
    selected_ = id;
    // left - right is minus the box width. At width 400 this gives (-30 + 398 - 2) / 60 = 6 tabs,
    // so a seventh page pushes the front one to the hidden left list.
    const int capacity = (scrollRect_.left - scrollRect_.right + (width_ - 2) - 2) / kTabWidth;
    if (capacity < static_cast<int>(visible_.size())) {
        hiddenLeft_.push_back(visible_.front());
        visible_.pop_front();
    }
    if (!hiddenLeft_.empty() || !hiddenRight_.empty()) {
        scrollRect_ = Kit::RECT{width_ - 34, 0, width_ - 4, kTabHeight};
        scrollShown_ = true;
    }
    for (const TabPage& p : visible_) ShowPage(p, false);
    page->ShowWindow(true, false);
    return true;
}

void CWaveTabCtrl::UpdateTabs()
{
    LayoutTabs();
    // SelectPage returns at once for the id already selected, so this changes the shown page only
    // when nothing was selected; then the last visible tab is taken.
    if (!visible_.empty()) SelectPage(selected_ != -1 ? selected_ : visible_.back().id);
    Repaint();
}

void CWaveTabCtrl::LayoutTabs()
{
    if (hiddenLeft_.empty() && visible_.empty() && hiddenRight_.empty()) return;
    // A strip 200 wide holds (-30 + 194 - 2) / 60 = 2 tabs; with three visible, the front one goes
    // to the hidden left list.
    const int capacity = (scrollRect_.left - scrollRect_.right + (width_ - 6) - 2) / kTabWidth;
    int shown = static_cast<int>(visible_.size());
    if (capacity > shown) {
        for (int k = 0; k < capacity - shown; ++k) {
            // Pages return from the left first, taken from the back of that list because it is the
            // neighbour of the first visible tab. The right side is used only when the left is
            // empty.
            if (!hiddenLeft_.empty()) {
                visible_.push_front(hiddenLeft_.back());
                hiddenLeft_.pop_back();
            } else if (!hiddenRight_.empty()) {
                visible_.push_back(hiddenRight_.front());
                hiddenRight_.pop_front();
            } else {
                break;
            }
        }
    } else if (capacity < shown) {
        for (int k = 0; k < shown - capacity && !visible_.empty(); ++k) {
            hiddenLeft_.push_back(visible_.front());
            visible_.pop_front();
        }
    }
    scrollRect_ = Kit::RECT{width_ - 38, 0, width_ - 8, kTabHeight};
    scrollShown_ = !hiddenLeft_.empty() || !hiddenRight_.empty();
    int x = 2;
    const Kit::RECT area = PageArea();
    for (TabPage& p : visible_) {
        p.tab = Kit::RECT{x, 0, x + kTabWidth, kTabHeight};
        x += kTabWidth + 1;
        if (p.window && p.window->GetHWND()) p.window->MoveWindow(area);
    }
}

void CWaveTabCtrl::SelectPage(int id)
{
    if (id == selected_) {
        return;
    }
    const auto at = FindPage(id);
    if (at) selected_ = id;
    for (const TabPage& p : visible_) ShowPage(p, at && p.id == id);
    for (const TabPage& p : hiddenLeft_) ShowPage(p, false);
    for (const TabPage& p : hiddenRight_) ShowPage(p, false);
}

// Returns an index into the visible list only; a page scrolled out on either side counts as not
// found.
std::optional<int> CWaveTabCtrl::FindPage(int id) const
{
    for (std::size_t i = 0; i < visible_.size(); ++i)
        if (visible_[i].id == id) return static_cast<int>(i);
    return std::nullopt;
}

bool CWaveTabCtrl::MovePage(CWaveTabCtrl& source, std::optional<int> position)
{
    if (!position || *position < 0 || *position >= static_cast<int>(source.visible_.size())) {
        return false;
    }
    // A copy, because the erase below destroys the list entry while its window, title and id are
    // still needed.
    const TabPage page = source.visible_[static_cast<std::size_t>(*position)];
    if (!page.window || !Kit::IsWindow(page.window->GetHWND()) || !GetHWND()) {
        return false;
    }
    source.visible_.erase(source.visible_.begin() + *position);
    page.window->SetParent(GetHWND());
    AddPage(page.window, page.title, page.id);
    LayoutTabs();
    if (!visible_.empty()) {
        selected_ = -1; // force the selection to show the page
        SelectPage(page.id);
    }
    Repaint();
    // The source's selected id may be the one that left. Clearing it lets SelectPage show the last
    // visible page once the layout has refilled the row.
    source.selected_ = -1;
    source.LayoutTabs();
    if (!source.visible_.empty()) source.SelectPage(source.visible_.back().id);
    source.Repaint();
    return true;
}

void CWaveTabCtrl::GetLayout(TabStripRecord& out) const
{
    out.selectedPageId = selected_;
    out.pageIds.clear();
    for (const auto* list : {&hiddenLeft_, &visible_, &hiddenRight_})
        for (const TabPage& p : *list) out.pageIds.push_back(p.id);
}

void CWaveTabCtrl::Scroll(int code)
{
    if (code == SB_LINELEFT && !hiddenLeft_.empty()) {
        // One tab comes in and one goes out at the other end, so the number shown stays the same.
        // With 1, 2 hidden left and 3, 4 visible, a step gives 1 hidden left, 2, 3 visible and 4
        // hidden right.
        visible_.push_front(hiddenLeft_.back());
        hiddenLeft_.pop_back();
        if (!visible_.empty()) {
            hiddenRight_.push_front(visible_.back());
            visible_.pop_back();
        }
        UpdateTabs();
    } else if (code == SB_LINERIGHT && !hiddenRight_.empty()) {
        visible_.push_back(hiddenRight_.front());
        hiddenRight_.pop_front();
        if (!visible_.empty()) {
            hiddenLeft_.push_back(visible_.front());
            visible_.pop_front();
        }
        UpdateTabs();
    }
}

int CWaveTabCtrl::SelectedViewId() const
{
    const ScopeStateStore& store = store_ ? *store_ : GetScopeStateStore();
    return store.GetSection<STORE_VIEW_RECORD>().viewId;
}

void CWaveTabCtrl::Render(ICanvas& canvas, int selectedViewId) const
{
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    canvas.Clear(kFace);
    canvas.DrawLine(Pen{0xFF808080, 1.0f}, {2, 23}, {W - 5, 23});
    if (FindPage(selectedViewId) && selectedViewId == selected_) {
        canvas.DrawRectangle(Pen{0xFF808080, 3.0f}, RectF{0, 0, W - 1, H - 1});
    }
    Font font;
    font.pixelSize = 12.0f;
    for (const TabPage& p : visible_) {
        const float l = static_cast<float>(p.tab.left), t = static_cast<float>(p.tab.top);
        const float r = static_cast<float>(p.tab.right), b = static_cast<float>(p.tab.bottom);
        const float t2 = t + 2;
        const bool sel = p.id == selected_;
        // The selected face reaches one pixel lower, to y 24, so it covers the separator at y 23
        // and joins the tab to its page.
        canvas.FillRectangle(sel ? kSelectedFace : kFace, RectF{l, t2, r - l, (sel ? b + 1 : b) - t2});
        const Pen white{0xFFFFFFFF, 1.0f};
        canvas.DrawLines(white, {{l, b}, {l, t2 + 2}, {l + 2, t2}, {r, t2}});
        if (sel)  // the selected tab: white, with a bar in the accent colour along its top
            canvas.FillRectangle(kSelectedMark, RectF{l + 1, t2, r - 1 - l, 3});
        canvas.DrawLine(Pen{kShadow, 1.0f}, {r - 1, t2}, {r - 1, b});
        canvas.DrawLine(Pen{0xFF000000, 1.0f}, {r, t2 + 1}, {r, b});
        if (!p.title.empty()) {
            // A title wider than its tab ("Spectrum 1") is written smaller rather than cut.
            const RectF box{l + 5, t2 + 5, r - 2 - (l + 5), b - (t2 + 5)};
            Font fitted = font;
            // The text box is 53 px wide. A title measuring 70 px at size 12 is set at 12 * 53 /
            // 70, about 9.1; one of 80 px would need 7.95 and stops at 9, where the clip cuts the
            // rest.
            if (const float w = canvas.MeasureText(p.title, font).w; w > box.w)
                fitted.pixelSize = std::max(kSmallestTitlePixels, font.pixelSize * box.w / w);
            canvas.SetClip(box);
            canvas.DrawText(p.title, fitted, 0xFF000000, box);
            canvas.ResetClip();
        }
    }
    if (scrollShown_) {
        const RectF box = ToRectF(scrollRect_);
        canvas.FillRectangle(kFace, box);
        canvas.DrawRectangle(Pen{kShadow, 1.0f}, box);
        const float half = box.w / 2, cy = box.y + box.h / 2;
        // An arrow is grey when its side has no hidden pages, which is when Scroll does nothing
        // for it.
        const ArgbColor left = hiddenLeft_.empty() ? kShadow : 0xFF000000;
        const ArgbColor right = hiddenRight_.empty() ? kShadow : 0xFF000000;
        canvas.FillPolygon(left, {{box.x + 4, cy}, {box.x + half - 4, cy - 5}, {box.x + half - 4, cy + 5}});
        canvas.FillPolygon(right, {{box.x + box.w - 4, cy}, {box.x + half + 4, cy - 5}, {box.x + half + 4, cy + 5}});
        canvas.DrawLine(Pen{kShadow, 1.0f}, {box.x + half, box.y + 2}, {box.x + half, box.y + box.h - 2});
    }
}

void CWaveTabCtrl::Repaint()
{
    if (!GetHWND() || width_ <= 0 || height_ <= 0) return;
    const int viewId = SelectedViewId();
    QtKit::RasterCanvas canvas(width_, height_, kFace);
    Render(canvas, viewId);
    Present(canvas.ToArgbImage());
    // View ids repeat between display modes, so two strips may both hold the selected id: the
    // strip that loses the frame only repaints, it never takes the frame back.
    static bool handingOver = false;
    if (FindPage(viewId) && viewId == selected_ && g_framed != this && !handingOver) {
        CWaveTabCtrl* old = g_framed;
        // The pointer moves before the old strip repaints. Without handingOver, two strips that
        // both match would go on repainting each other without end.
        g_framed = this;
        if (old) {
            handingOver = true;
            old->Repaint(); // it loses its frame
            handingOver = false;
        }
    }
}

void CWaveTabCtrl::OnLButtonDown(int x, int y)
{
    // The box is tested before the tabs because they can overlap: at width 400 the sixth tab ends
    // at 367 and the box starts at 362.
    if (scrollShown_ && Contains(scrollRect_, x, y)) {
        Scroll(x < scrollRect_.left + scrollRect_.Width() / 2 ? SB_LINELEFT : SB_LINERIGHT);
        return;
    }
    for (const TabPage& p : visible_) {
        if (Contains(p.tab, x, y)) {
            SelectPage(p.id);
            Repaint();
            captured_ = true;
            return;
        }
    }
}

void CWaveTabCtrl::OnLButtonUp(int x, int y)
{
    if (!captured_) return;
    captured_ = false;
    // A release inside the strip is a plain click. Only one outside counts as a drop, and it
    // carries the selected id and the screen position.
    if (x >= 0 && y >= 0 && x < width_ && y < height_) return;
    const Kit::POINT screen = ClientToScreen(Kit::POINT{x, y});
    if (GetParentHWND())
        Kit::PostMessage(GetParentHWND(), WM_TAB_PAGE_DROPPED, static_cast<Kit::WPARAM>(selected_),
                         Kit::MAKELPARAM(screen.x, screen.y));
}

Kit::LRESULT CWaveTabCtrl::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    switch (msg) {
    case Kit::WM_SIZE:
        // Both sizes are stored first, since the layout derives capacity, scroll box and page area
        // from them.
        width_ = Kit::GET_X_LPARAM(lParam);
        height_ = Kit::GET_Y_LPARAM(lParam);
        paintBackground_ = 1;
        LayoutTabs();
        Repaint();
        return 0;
    case Kit::WM_LBUTTONDOWN:
        OnLButtonDown(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        return 0;
    case Kit::WM_LBUTTONUP:
        OnLButtonUp(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        return 0;
    default:
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
}

} // namespace Tessaryn::UI
