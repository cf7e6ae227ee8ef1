#pragma once
// The cursor value readout: one row per ruler set with two main cursors (name, both values,
// difference, lock button), and in the time-domain view a phase row. Rows A to K; extra sets
// get no row. The window reaches the view's ruler sets only through the view's accessor,
// which holds the view's lock while it runs.
#include "core/DuiLibXMLWnd.h"
#include "views/RulerCursor.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn::UI {

// The view's three ruler-set lists (the view owns the sets); a null list is skipped.
using RulerSetList = std::vector<std::unique_ptr<CRulerSet>>;
struct RulerSetLists {
    const RulerSetList* firstX = nullptr;
    const RulerSetList* y = nullptr;
    const RulerSetList* secondX = nullptr; // phase sets; null in logic and spectrum views
};

// The owner view: runs f with its lists while it holds its lock.
class IRulerSetOwner {
public:
    virtual ~IRulerSetOwner() = default;
    virtual void WithRulerSets(const std::function<void(const RulerSetLists&)>& f) = 0;
};

inline constexpr int kReadoutRows = 11;
// The window's size: the width the layout's columns need, the title and heading rows and one
// row per two-cursor set; minimised, the title row alone.
inline constexpr int kReadoutWidth = 300;
inline constexpr int kReadoutRowHeight = 20;
inline constexpr int ReadoutHeight(int rows) { return kReadoutRowHeight * (2 + (rows > 0 ? rows : 0)); }
inline constexpr int kReadoutMinimisedHeight = kReadoutRowHeight;

struct ReadoutRow {
    ReadoutTexts texts;
    CRulerSet* set = nullptr; // the set whose lock the row's button toggles
};

// The rows in use, at most eleven: time rows, the phase row (only with a time row), Y rows.
std::vector<ReadoutRow> BuildReadoutRows(const RulerSetLists& lists);
// The phase row's texts from the first time set and the phase set.
ReadoutTexts FormatPhaseRow(const CRulerSet& timeSet, const CRulerSet& phaseSet, const std::wstring& timeName);

class CScaleWnd : public CDuiLib_XMLWnd {
public:
    CScaleWnd();

    void InitWindow() override;
    // Refills the rows; the view calls it with its lock held and its lists.
    void UpdateValues(const RulerSetLists& lists);
    void ResetRows();

    void SetOwner(IRulerSetOwner* owner, Kit::HWND ownerWindow)
    {
        owner_ = owner;
        ownerWindow_ = ownerWindow;
    }
    bool IsMinimised() const { return minimised_; }

    void OnBtnMin(Kit::TNotifyUI& msg);
    void OnBtnRestore(Kit::TNotifyUI& msg);
    void OnBtnClose(Kit::TNotifyUI& msg);
    void OnBtnLock(Kit::TNotifyUI& msg);

    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    static std::wstring RowControlName(const wchar_t* prefix, int row);

private:
    void RefreshLockImages();
    void SetLockImage(int row, bool locked);

    std::array<Kit::CControlUI*, kReadoutRows> names_{};
    std::array<Kit::CControlUI*, kReadoutRows> firsts_{};
    std::array<Kit::CControlUI*, kReadoutRows> seconds_{};
    std::array<Kit::CControlUI*, kReadoutRows> diffs_{};
    std::array<Kit::CControlUI*, kReadoutRows> locks_{};
    Kit::CControlUI* btnMin_ = nullptr;
    Kit::CControlUI* btnRestore_ = nullptr;
    IRulerSetOwner* owner_ = nullptr;
    Kit::HWND ownerWindow_ = nullptr;
    bool minimised_ = false;

    DUI_DECLARE_MESSAGE_MAP(CScaleWnd)
};

} // namespace Tessaryn::UI
