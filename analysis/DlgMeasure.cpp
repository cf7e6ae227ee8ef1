/*
 * Builds the add-measurement dialog and the helpers that list measurements as rows of a result
 * panel. A choice list pairs text numbers with types in display order, and both the dialog and the
 * row helpers look measurements up through it. InitWindow fills the combos and runs the selection
 * handlers once, so result is set before the user touches anything; later selections update it
 * directly. OK copies the shown texts into the members that the getters return. Mode, channels and
 * preselected type have to be set before the window is created.
 */
#include "analysis/DlgMeasure.h"

#include "core/DialogTexts.h"
#include "core/ResourceConfig.h"

#include <algorithm>

namespace Tessaryn {

namespace {

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// Text number of the single entry in the part combo, also shown as the part of each row from
// AppendMeasureRows.
constexpr int kPartText = 1440;

}  // namespace

const std::vector<MeasureChoice>& TimeDomainMeasureChoices()
{
    // A position here is the index in the type combo, so order matters and the text numbers need
    // not run in sequence: position 4 is {1424, MEASURE_RMS}, between 1413 and 1414.
    static const std::vector<MeasureChoice> list{
        {1410, MEASURE_MAX},           {1411, MEASURE_MIN},          {1412, MEASURE_PEAK_TO_PEAK},
        {1413, MEASURE_STD_DEV},       {1424, MEASURE_RMS},          {1414, MEASURE_PERIOD},
        {1415, MEASURE_MEAN},          {1416, MEASURE_DUTY},         {1417, MEASURE_FALL_SLOPE},
        {1418, MEASURE_FREQUENCY},     {1423, MEASURE_RISE_SLOPE},   {1422, MEASURE_RISE_TIME},
        {1419, MEASURE_FALL_TIME},     {1420, MEASURE_POSITIVE_WIDTH}, {1421, MEASURE_NEGATIVE_WIDTH},
        {1435, MEASURE_MAX_TIME},      {1436, MEASURE_MIN_TIME},     {1432, MEASURE_AC_RMS},
        {1438, MEASURE_POSITIVE_AREA}, {1437, MEASURE_NEGATIVE_AREA}, {1439, MEASURE_AREA},
        {1433, MEASURE_POSITIVE_DUTY}, {1434, MEASURE_NEGATIVE_DUTY}, {1426, MEASURE_TOP},
        {1427, MEASURE_BASE},          {1425, MEASURE_AMPLITUDE},    {1428, MEASURE_OVERSHOOT_A},
        {1429, MEASURE_PRESHOOT_A},    {1430, MEASURE_PRESHOOT_B},   {1431, MEASURE_OVERSHOOT_B},
    };
    return list;
}

const std::vector<MeasureChoice>& SpectrumMeasureChoices()
{
    static const std::vector<MeasureChoice> list = [] {
        std::vector<MeasureChoice> l;
        // Text numbers and types advance together, so both must stay consecutive: k = 2 pairs text
        // 2103 with SPECTRUM_FIRST + 2.
        for (int k = 0; k <= SPECTRUM_LAST - SPECTRUM_FIRST; ++k)
            l.push_back({2101 + k, SPECTRUM_FIRST + k});
        return l;
    }();
    return list;
}

int MeasureChoicePosition(const std::vector<MeasureChoice>& list, MeasureType type)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].type == type)
            return int(i);
    // Callers handle this differently: AppendMeasureRows leaves the name empty, while FillLists
    // falls back to the text match.
    return -1;
}

std::vector<MeasureItem> ViewMeasureItems(std::vector<MeasureItem> items, int viewId)
{
    // The list came in by value, so the caller's own list keeps its other views' items.
    std::erase_if(items, [viewId](const MeasureItem& item) { return item.viewId != viewId; });
    // Stable, so items with equal numbers keep the order they had in the list.
    std::stable_sort(items.begin(), items.end(),
                     [](const MeasureItem& a, const MeasureItem& b) { return a.itemNumber < b.itemNumber; });
    return items;
}

void AppendMeasureRow(IMeasureResultPanel& panel, const std::wstring& channel, const std::wstring& type,
                      const std::wstring& part)
{
    // Read before the row is added: with 2 rows present, the new one has index 2.
    const int row = panel.GetCount();
    panel.AppendRow();
    panel.SetText(row, 0, channel);
    panel.SetText(row, 3, type);
    panel.SetText(row, 6, part);
    // Texts go to every third index; this loop covers the five value cells 9, 12, 15, 18 and 21.
    for (int index = 9; index <= 21; index += 3)
        panel.SetText(row, index, L"---");
    panel.SetText(row, 24, L"0");
}

void AppendMeasureRows(IMeasureResultPanel& panel, const std::vector<MeasureItem>& items,
                       const std::vector<MeasureChoice>& choices)
{
    for (const MeasureItem& item : items) {
        // The list must suit the items' mode, because a type missing from it gives a row without a
        // measurement name.
        const int at = MeasureChoicePosition(choices, static_cast<MeasureType>(item.type));
        AppendMeasureRow(panel,
                         item.channel >= 0 && item.channel < 4 ? std::wstring(1, wchar_t(L'A' + item.channel)) : L" ",
                         at >= 0 ? Text(choices[std::size_t(at)].textKey) : L"", Text(kPartText));
    }
}

DUI_BEGIN_MESSAGE_MAP(CDlgMeasure, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCancel)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectChannel", OnComboChannelSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectType", OnComboTypeSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectPart", OnComboPartSelect)
DUI_END_MESSAGE_MAP()

CDlgMeasure::CDlgMeasure() : CDuiLib_XMLWnd(L"UIXml/DialogAddMeasure.xml"), typeText_(L"最大") {}

// The texts are only stored here. FillLists compares them with the entries in the current
// language, and a text that matches none selects the first entry.
CDlgMeasure::CDlgMeasure(std::wstring channelText, std::wstring typeText, std::wstring partText)
    : CDuiLib_XMLWnd(L"UIXml/DialogAddMeasure.xml"), channelText_(std::move(channelText)),
      typeText_(std::move(typeText)), partText_(std::move(partText))
{
}

void CDlgMeasure::SetTitle(const std::wstring& title)
{
    // Stored even when the control is not there yet, so that InitWindow and ShowModal can apply it
    // later.
    title_ = title;
    if (Kit::CControlUI* c = FindControl(L"dialogAddMeasureTitle"))
        c->SetText(title);
}

int CDlgMeasure::ShowModal(Kit::HWND owner)
{
    // An existing window is reused, and then InitWindow's preselection is not requested again from
    // here.
    if (!GetHWND())
        Create(owner, L"DUIDialogMeasure", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    if (title_)
        SetTitle(*title_);
    CenterWindow();
    // Qualified because the ShowModal of this class hides the inherited one.
    const int answer = CWindowWnd::ShowModal();
    // The choice outlives the window in result and the text members, where the getters read it.
    DestroyWindow();
    return answer;
}

const std::vector<MeasureChoice>& CDlgMeasure::Choices() const
{
    // Evaluated on each call. A mode changed while the dialog is open would make OnComboTypeSelect
    // read a different list from the one the combo shows.
    return mode == MODE_FREQUENCY ? SpectrumMeasureChoices() : TimeDomainMeasureChoices();
}

void CDlgMeasure::InitWindow()
{
    // Must be filled before FillLists, which calls OnComboChannelSelect, and that looks the letter
    // up here.
    channelMap_ = {{L"A", 0}, {L"B", 1}, {L"C", 2}, {L"D", 3}};
    FillLists(Choices());
    SetControlPromptText(*this, L"dialogAddMeasureTitle", 1330);
    // Has to follow the standard title text above, which would otherwise replace the caller's
    // title.
    if (title_)
        SetTitle(*title_);
    SetControlPromptText(*this, L"LabelSelectChannel", 1401);
    SetControlPromptText(*this, L"LabelSelectType", 1402);
    SetControlPromptText(*this, L"LabelSelectGraphMeasure", 1403);
    SetControlPromptText(*this, L"btnOK", 1450);
    SetControlPromptTip(*this, L"btnOK", 1450);
    SetControlPromptText(*this, L"btnCancel", 1451);
    SetControlPromptTip(*this, L"btnCancel", 1451);
    SetControlPromptText(*this, L"btnAddvance", 1043);
    SetControlPromptTip(*this, L"btnAddvance", 1043);
    SetControlPromptTip(*this, L"btnHelp", 1400);
    SetControlPromptTip(*this, L"btnClose", 1003);
    SetControlPromptTip(*this, L"comboSelectChannel", 1401);
    SetControlPromptTip(*this, L"comboSelectType", 1402);
    SetControlPromptTip(*this, L"comboSelectPart", 1404);
}

void CDlgMeasure::FillLists(const std::vector<MeasureChoice>& choices)
{
    channelCombo_ = FindControlAs<Kit::CComboUI>(L"comboSelectChannel");
    typeCombo_ = FindControlAs<Kit::CComboUI>(L"comboSelectType");
    partCombo_ = FindControlAs<Kit::CComboUI>(L"comboSelectPart");
    // The handlers ignore their argument, so an empty notification is enough to call them directly
    // and bring result in line with each preselection.
    Kit::TNotifyUI none{};

    if (channelCombo_) {
        channelCombo_->Clear();
        int chosen = 0;
        // With channels {1, 3} and the text "D", the entries are "B" and "D", entry 1 is chosen
        // and the handler sets result.channel to 3.
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            const int c = channels_[i];
            const std::wstring letter = c >= 0 && c <= 3 ? std::wstring(1, wchar_t(L'A' + c)) : L" ";
            AddComboTextItem(channelCombo_, letter);
            if (letter == channelText_ && chosen == 0)
                chosen = int(i);
        }
        channelCombo_->SelectItem(chosen);
        OnComboChannelSelect(none);
    }
    if (typeCombo_) {
        typeCombo_->Clear();
        // Here -1 means no match yet, so the first of several equal names wins.
        int chosen = -1;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const std::wstring& name = Text(choices[i].textKey);
            AddComboTextItem(typeCombo_, name);
            if (chosen < 0 && name == typeText_)
                chosen = int(i);
        }
        // A known type overrides the text match; one that is not in this list leaves that match
        // standing.
        if (preselectType_) {
            const int position = MeasureChoicePosition(choices, *preselectType_);
            if (position >= 0)
                chosen = position;
        }
        typeCombo_->SelectItem(chosen < 0 ? 0 : chosen);
        OnComboTypeSelect(none);
    }
    if (partCombo_) {
        partCombo_->Clear();
        AddComboTextItem(partCombo_, Text(kPartText));
        partCombo_->SelectItem(0);
        OnComboPartSelect(none);
    }
}

void CDlgMeasure::OnComboChannelSelect(Kit::TNotifyUI&)
{
    if (!channelCombo_)
        return;
    // A text without a map entry, such as the blank shown for a channel outside 0 to 3, leaves the
    // previous channel in result.
    const auto it = channelMap_.find(channelCombo_->GetItemText(channelCombo_->GetCurSel()));
    if (it != channelMap_.end())
        result.channel = it->second;
}

void CDlgMeasure::OnComboTypeSelect(Kit::TNotifyUI&)
{
    if (!typeCombo_)
        return;
    const auto& choices = Choices();
    const int position = typeCombo_->GetCurSel();
    // The range check covers a combo with no selection. In the time-domain list position 5 gives
    // MEASURE_PERIOD.
    result.type = position >= 0 && position < int(choices.size()) ? choices[std::size_t(position)].type : MEASURE_NONE;
}

void CDlgMeasure::OnComboPartSelect(Kit::TNotifyUI&)
{
    if (partCombo_)
        result.part = partCombo_->GetCurSel();
}

void CDlgMeasure::OnBtnOKClicked(Kit::TNotifyUI&)
{
    auto text = [](Kit::CComboUI* combo) { return combo ? combo->GetItemText(combo->GetCurSel()) : std::wstring(); };
    // The texts change only on OK, so after a cancel the getters still return the opening ones. In
    // contrast, result follows each selection, so callers need ShowModal's answer to know whether
    // it counts.
    channelText_ = text(channelCombo_);
    typeText_ = text(typeCombo_);
    partText_ = text(partCombo_);
    Close(Kit::IDOK);
}

}  // namespace Tessaryn
