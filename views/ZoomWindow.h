#pragma once
// The zoom window of a waveform view: a caption row with minimise, restore and close buttons
// and the zoom overview hosted below it. The view owns the overview; the window borrows it.
#include "core/DuiLibXMLWnd.h"
#include "views/ZoomFrame.h"

namespace Tessaryn::UI {

class CZoomWaveView;

class CZoomWnd : public CDuiLib_XMLWnd {
public:
    // The overview must outlive the window.
    explicit CZoomWnd(CZoomWaveView& overview);
    ~CZoomWnd() override;

    void InitWindow() override;
    std::unique_ptr<Kit::CControlUI> CreateControl(const std::wstring& className) override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    void OnBtnCloseClicked(Kit::TNotifyUI& msg) override;
    void OnBtnMinClicked(Kit::TNotifyUI& msg);
    void OnBtnRestoreClicked(Kit::TNotifyUI& msg);

    bool IsVisible() const { return IsWindowVisible(); }
    // Collapsed to its caption row.
    bool IsMinimised() const { return minimised_; }
    CZoomWaveView& Overview() { return overview_; }

    // Caption row and overview size.
    static constexpr int kCaptionHeight = kZoomCaptionHeight;
    static constexpr int kOverviewWidth = kZoomOverviewWidth;
    static constexpr int kOverviewHeight = kZoomOverviewHeight;

private:
    CZoomWaveView& overview_;
    Kit::CWndHostUI* host_ = nullptr;
    bool minimised_ = false;
    int restoredHeight_ = kCaptionHeight + kOverviewHeight + 4;

    DUI_DECLARE_MESSAGE_MAP(CZoomWnd)
};

} // namespace Tessaryn::UI
