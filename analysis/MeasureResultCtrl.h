#pragma once
// The measurement result panel of a view: a child window with one list row per measurement
// (row 0 holds the column titles) and buttons to minimise, close and restore the panel.
// Each row keeps one text per column; the callers address texts by index, text index 3k being
// column k.
#include "analysis/MeasurePanel.h"
#include "core/DuiLibXMLWnd.h"

namespace Tessaryn {

// Panel to its owner; lParam 1 says the measurement panel sent it.
inline constexpr Kit::UINT WM_PANEL_MINIMISE_REQUEST = 0x591;
inline constexpr Kit::UINT WM_PANEL_CLOSE_REQUEST = 0x592;
inline constexpr Kit::UINT WM_PANEL_RESTORE_REQUEST = 0x593;
// A left button release in the panel, passed on to the owner (it selects its view).
inline constexpr Kit::UINT WM_PANEL_OWNER_MOUSEUP = 0x532;

class CMeasureResultCtrl : public CDuiLib_XMLWnd, public IMeasureResultPanel {
public:
    CMeasureResultCtrl();
    ~CMeasureResultCtrl() override;

    void SetOwner(Kit::HWND owner) { owner_ = owner; }
    Kit::HWND GetOwner() const { return owner_; }
    // Creates the panel's window ("DUIDialogMeasureResult", hidden) as a child of the owner.
    void CreatePanel();

    // One empty row when the list exists.
    void AppendRow() override;
    // Column k of the row; "" without the list or the row.
    std::wstring GetCellText(int row, int column) const override;

    // IMeasureResultPanel (the window is created on first use).
    void Show(bool show) override;
    bool IsShown() const override { return GetHWND() && IsWindowVisible(); }
    void Move(Kit::RECT rc) override;
    bool HasList() const override { return list_ != nullptr; }
    int GetCurSel() const override;
    int GetCount() const override;
    void SelectItem(int row) override;
    bool RemoveAt(int row) override;
    void SetText(int row, int textIndex, const std::wstring& text) override;

    void InitWindow() override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    void OnMinimise(Kit::TNotifyUI& msg);
    void OnClosePanel(Kit::TNotifyUI& msg);
    void OnRestore(Kit::TNotifyUI& msg);

private:
    void EnsureWindow();
    void ShowMinimised(bool minimised);

    Kit::HWND owner_ = nullptr;
    Kit::CListUI* list_ = nullptr;

    DUI_DECLARE_MESSAGE_MAP(CMeasureResultCtrl)
};

}  // namespace Tessaryn
