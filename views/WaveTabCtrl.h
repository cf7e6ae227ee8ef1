#pragma once
// The tab strip that hosts wave views as pages behind a row of 60 x 23 tabs. The strip keeps
// three page lists (hidden to the left, visible, hidden to the right), scrolls them with two
// arrows in a 30 x 23 box at the top right, and lets the user drag a tab out of the strip:
// the release outside posts WM_TAB_PAGE_DROPPED to the parent, which moves the page with
// MovePage on the target strip. The page windows belong to the main window; the strip only
// parents, sizes, shows and hides them. Self-drawn: it renders on a canvas and presents.
#include "files/ViewLayoutRecords.h"
#include "platform/Canvas.h"
#include "platform/kit/Window.h"
#include "views/ViewMessages.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace Tessaryn {
class ScopeStateStore;
}

namespace Tessaryn::UI {

struct TabPage {
    int id = 0;
    Kit::RECT tab{};
    Kit::CWindowWnd* window = nullptr;
    std::wstring title;
};

class CWaveTabCtrl : public Kit::CWindowWnd {
public:
    static constexpr int kTabWidth = 60;
    static constexpr int kTabHeight = 23;
    static constexpr ArgbColor kFace = 0xFFF0F0F0;
    static constexpr ArgbColor kSelectedFace = 0xFFFFFFFF;
    static constexpr ArgbColor kSelectedMark = 0xFF1F5FBF;
    static constexpr ArgbColor kShadow = 0xFFA0A0A0;
    static constexpr int SB_LINELEFT = 0;
    static constexpr int SB_LINERIGHT = 1;

    CWaveTabCtrl();
    ~CWaveTabCtrl() override;
    std::wstring GetWindowClassName() const override { return L"WaveTabCtrl"; }

    bool Create(Kit::HWND parent, Kit::RECT rect);
    bool AddPage(Kit::CWindowWnd* page, const std::wstring& title, int id);
    void UpdateTabs();
    void LayoutTabs();
    void SelectPage(int id);
    // Moves the page at the position of the source's visible list here; false (nothing moved)
    // for a position that is missing or out of the list.
    bool MovePage(CWaveTabCtrl& source, std::optional<int> position);
    std::optional<int> FindPage(int id) const;
    void GetLayout(TabStripRecord& out) const;
    void Scroll(int code);

    int SelectedId() const { return selected_; }
    const std::deque<TabPage>& HiddenLeft() const { return hiddenLeft_; }
    const std::deque<TabPage>& Visible() const { return visible_; }
    const std::deque<TabPage>& HiddenRight() const { return hiddenRight_; }
    Kit::RECT ScrollBarRect() const { return scrollRect_; }
    bool ScrollBarShown() const { return scrollShown_; }
    Kit::RECT PageArea() const;
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }

    // Draws the strip: tabs, separator, scroll arrows and, for the strip of the selected
    // view, the frame. selectedViewId is the store's selected view.
    void Render(ICanvas& canvas, int selectedViewId) const;
    // Renders with the raster canvas and presents the picture.
    void Repaint();
    // Where the selected view id comes from (the process store by default).
    void SetStore(const ScopeStateStore* store) { store_ = store; }

    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    // The strip that last drew the selected-view frame.
    static CWaveTabCtrl* FramedStrip();

private:
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void HideAllPageWindows();
    int SelectedViewId() const;

    int paintBackground_ = 1;
    int selected_ = -1;
    int inset_ = 1;
    Kit::RECT scrollRect_{};
    bool scrollShown_ = false;
    std::deque<TabPage> hiddenLeft_;
    std::deque<TabPage> visible_;
    std::deque<TabPage> hiddenRight_;
    int width_ = 0;
    int height_ = 0;
    bool captured_ = false;
    const ScopeStateStore* store_ = nullptr;
};

} // namespace Tessaryn::UI
