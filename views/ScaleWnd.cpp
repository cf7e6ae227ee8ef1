/*
 * Builds the readout rows from the view's ruler sets and shows them in a window with a lock button
 * per row. BuildReadoutRows fixes the order of the rows, and a row's index links its controls, its
 * letter and its set. Filling the texts, refreshing the lock images and handling a lock click each
 * build the rows anew, so no set pointer is kept between calls. The window reports minimising,
 * restoring and closing to its owner by messages.
 */
#include "views/ScaleWnd.h"

#include "core/ResourceConfig.h"
#include "views/Axis.h"
#include "views/ViewMessages.h"

#include <charconv>
#include <cmath>

namespace Tessaryn::UI {

namespace {

constexpr const wchar_t* kLocked = L"images/Locked.png";
constexpr const wchar_t* kUnlocked = L"images/UnLocked.png";
// Language texts of the title and the column headings (the name column's is 1801).
constexpr int kTextReadoutTitle = 1950;
constexpr int kTextReadoutFirst = 1951;
constexpr int kTextReadoutSecond = 1952;
constexpr int kTextReadoutDifference = 1953;

std::wstring Degrees(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return (r.ec == std::errc{} ? std::wstring(buf, r.ptr) : std::wstring(L"?")) + L"°";
}

// Skips a null list, null entries and sets without a second cursor, so the callback may use First
// and Last unchecked.
template <typename F>
void ForEachTwoCursorSet(const RulerSetList* list, F&& f)
{
    if (!list) return;
    for (const auto& s : *list) {
        if (s && s->HasTwoCursors()) f(*s);
    }
}

} // namespace

ReadoutTexts FormatPhaseRow(const CRulerSet& timeSet, const CRulerSet& phaseSet, const std::wstring& timeName)
{
    ReadoutTexts t{timeName + L"°", L"- -", L"- -", L"- -"};
    // Phase positions count from the right and time positions from the left; turning the former
    // round puts both on one scale.
    const double u0 = 1.0 - phaseSet.First()->position;
    const double u1 = 1.0 - phaseSet.Last()->position;
    // Subtracted in double, as the difference of two int numbers may not fit an int.
    const double L = std::fabs(static_cast<double>(phaseSet.First()->number) - phaseSet.Last()->number);
    const double t0 = timeSet.First()->position, t1 = timeSet.Last()->position;
    // Phase cursors that practically coincide span no scale; the dashes stay and the division is
    // avoided.
    if (std::fabs(u1 - u0) < 1e-5) return t;
    const double p0 = (t0 - u0) * L / (u1 - u0);
    const double p1 = (t1 - u0) * L / (u1 - u0);
    t.first = Degrees(p0);
    t.second = Degrees(p1);
    t.difference = Degrees(std::fabs(p0 - p1));
    return t;
}

// The sets in the rows are borrowed from the lists, so they may be used only while the lists are
// held still.
std::vector<ReadoutRow> BuildReadoutRows(const RulerSetLists& lists)
{
    std::vector<ReadoutRow> rows;
    auto add = [&](ReadoutRow row) {
        if (rows.size() < static_cast<std::size_t>(kReadoutRows)) rows.push_back(std::move(row));
    };
    CRulerSet* firstTime = nullptr;
    ForEachTwoCursorSet(lists.firstX, [&](CRulerSet& s) {
        if (!firstTime) firstTime = &s;
        add({s.FormatReadout(), &s});
    });
    // The phase row needs one unambiguous time base, so it appears only with exactly one time row.
    // It comes right after that row and moves the Y rows down by one.
    if (lists.secondX && lists.firstX && rows.size() == 1 && firstTime) {
        CRulerSet* phase = nullptr;
        ForEachTwoCursorSet(lists.secondX, [&](CRulerSet& s) {
            if (!phase) phase = &s;
        });
        if (phase) {
            // The row carries the phase set, so its button locks the phase cursors, though the
            // values shown are those of the time cursors.
            add({FormatPhaseRow(*firstTime, *phase, rows.front().texts.name), phase});
        }
    }
    ForEachTwoCursorSet(lists.y, [&](CRulerSet& s) { add({s.FormatReadout(), &s}); });
    return rows;
}

// ---- window

DUI_BEGIN_MESSAGE_MAP(CScaleWnd, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnMin", OnBtnMin)
DUI_ON_CLICK_CTRNAME(L"btnRestore", OnBtnRestore)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnClose)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKA", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKB", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKC", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKD", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKE", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKF", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKG", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKH", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKI", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKJ", OnBtnLock)
DUI_ON_CLICK_CTRNAME(L"BTN_LOCKK", OnBtnLock)
DUI_END_MESSAGE_MAP()

CScaleWnd::CScaleWnd() : CDuiLib_XMLWnd(L"UIXml/ScaleWindowUI.xml") {}

// Row 0 is A and row 10 is K; OnBtnLock reverses this mapping.
std::wstring CScaleWnd::RowControlName(const wchar_t* prefix, int row)
{
    return std::wstring(prefix) + static_cast<wchar_t>(L'A' + row);
}

void CScaleWnd::InitWindow()
{
    // The title names the window; the heading row names the columns.
    const CResourceConfig& texts = GetResourceConfig();
    if (auto* title = FindControl(L"LabelScaleName")) title->SetText(texts.GetPromptText(kTextReadoutTitle));
    const std::pair<const wchar_t*, int> headings[] = {{L"LabelScaleHeadName", 1801},
                                                       {L"LabelScaleHead1", kTextReadoutFirst},
                                                       {L"LabelScaleHead2", kTextReadoutSecond},
                                                       {L"LabelScaleHeadDValue", kTextReadoutDifference}};
    for (const auto& [name, key] : headings) {
        if (auto* heading = FindControl(name)) heading->SetText(texts.GetPromptText(key));
    }
    btnMin_ = FindControl(L"btnMin");
    btnRestore_ = FindControl(L"btnRestore");
    for (int r = 0; r < kReadoutRows; ++r) {
        names_[r] = FindControl(RowControlName(L"LabelScaleName", r));
        firsts_[r] = FindControl(RowControlName(L"LabelScale1", r));
        seconds_[r] = FindControl(RowControlName(L"LabelScale2", r));
        diffs_[r] = FindControl(RowControlName(L"LabelScaleDValue", r));
        locks_[r] = FindControl(RowControlName(L"BTN_LOCK", r));
        if (locks_[r]) locks_[r]->SetToolTip(GetResourceConfig().GetPromptText(1930));
    }
    // Must come after the lookups, as it works through the control pointers stored above.
    ResetRows();
}

// Clears the values and shows every lock as open; the names and the sets' own lock flags are not
// touched.
void CScaleWnd::ResetRows()
{
    for (int r = 0; r < kReadoutRows; ++r) {
        for (auto* c : {firsts_[r], seconds_[r], diffs_[r]})
            if (c) c->SetText(L"---");
        SetLockImage(r, false);
    }
}

void CScaleWnd::SetLockImage(int row, bool locked)
{
    if (row < 0 || row >= kReadoutRows || !locks_[row]) return;
    locks_[row]->SetBkImage(locked ? kLocked : kUnlocked);
    locks_[row]->SetAttribute(L"normalimage", locked ? kLocked : kUnlocked); // the button's face
}

// Rows past those in use are hidden and keep their old texts. Lock images are not updated here.
void CScaleWnd::UpdateValues(const RulerSetLists& lists)
{
    const std::vector<ReadoutRow> rows = BuildReadoutRows(lists);
    for (std::size_t r = 0; r < rows.size() && r < static_cast<std::size_t>(kReadoutRows); ++r) {
        const ReadoutTexts& t = rows[r].texts;
        if (names_[r]) names_[r]->SetText(t.name);
        if (firsts_[r]) firsts_[r]->SetText(t.first);
        if (seconds_[r]) seconds_[r]->SetText(t.second);
        if (diffs_[r]) diffs_[r]->SetText(t.difference);
    }
    // Only the rows in use take room: the owner sizes the window to 20 + 20 per row.
    for (int r = 0; r < kReadoutRows; ++r) {
        if (Kit::CControlUI* row = FindControl(RowControlName(L"RowScale", r))) {
            row->SetVisible(r < static_cast<int>(rows.size()));
        }
    }
}

void CScaleWnd::RefreshLockImages()
{
    if (!owner_) return;
    owner_->WithRulerSets([this](const RulerSetLists& lists) {
        const std::vector<ReadoutRow> rows = BuildReadoutRows(lists);
        for (int r = 0; r < kReadoutRows; ++r) {
            // The row count is tested before the row is read; a row without a set shows the open
            // lock.
            SetLockImage(r, r < static_cast<int>(rows.size()) && rows[r].set && rows[r].set->locked);
        }
    });
}

// One handler serves all the lock buttons and finds its row from the last letter of the sender's
// name.
void CScaleWnd::OnBtnLock(Kit::TNotifyUI& msg)
{
    if (!msg.pSender || !owner_) return;
    const std::wstring name = msg.pSender->GetName();
    // "BTN_LOCK" has eight characters and the row letter makes nine.
    if (name.size() != 9) return;
    const int row = name.back() - L'A';
    if (row < 0 || row >= kReadoutRows) return;
    // The rows are rebuilt inside the accessor because the sets may have changed since they were
    // last shown; a click on a row that no longer exists does nothing.
    owner_->WithRulerSets([&](const RulerSetLists& lists) {
        const std::vector<ReadoutRow> rows = BuildReadoutRows(lists);
        if (row < static_cast<int>(rows.size()) && rows[row].set) {
            CRulerSet* set = rows[row].set;
            set->locked = !set->locked;
            SetLockImage(row, set->locked);
        }
    });
}

void CScaleWnd::OnBtnMin(Kit::TNotifyUI&)
{
    minimised_ = true;
    if (btnMin_) btnMin_->SetVisible(false);
    if (btnRestore_) btnRestore_->SetVisible(true);
    // Posted, so the owner moves the window after this click has been handled.
    if (ownerWindow_) Kit::PostMessage(ownerWindow_, WM_VIEW_MOVE_SCALE, 0, 0);
}

void CScaleWnd::OnBtnRestore(Kit::TNotifyUI&)
{
    minimised_ = false;
    if (btnMin_) btnMin_->SetVisible(true);
    if (btnRestore_) btnRestore_->SetVisible(false);
    if (ownerWindow_) Kit::PostMessage(ownerWindow_, WM_VIEW_FIT_SCALE, 0, 0);
}

void CScaleWnd::OnBtnClose(Kit::TNotifyUI&)
{
    // Sent rather than posted: the owner has dealt with the hiding before the rows are cleared and
    // the window disappears.
    if (ownerWindow_) Kit::SendMessage(ownerWindow_, WM_VIEW_HIDE_SCALE, 0, 0);
    ResetRows();
    ShowWindow(false, false);
}

Kit::LRESULT CScaleWnd::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // A change of size brings the lock images up to date with the sets; the message still goes on
    // to the base class.
    if (msg == Kit::WM_SIZE) RefreshLockImages();
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

} // namespace Tessaryn::UI
