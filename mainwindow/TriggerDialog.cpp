/*
 * Runs the trigger settings window: it shows the page of the chosen trigger kind, keeps the edits
 * in step with their buttons and writes the result into model. Opening, a new source channel or a
 * click on a kind button leads to ShowRecordKind or ShowKindPage, which fill the controls from
 * model.trigger. Picks in the lists go into the model at once, while typed levels, hysteresis and
 * times stay in the edits until the kind is left or OK is clicked. EditTexts gathers those texts
 * for both cases.
 */
#include "mainwindow/TriggerDialog.h"

#include "core/DialogTexts.h"
#include "core/ResourceConfig.h"

#include <algorithm>
#include <iterator>

namespace Tessaryn {
namespace {

// The step buttons of the level, hysteresis and time edits; hidden until a page shows them.
constexpr const wchar_t* kStepButtons[] = {L"ButThSelectUp1",   L"ButThSelectDown1",  L"ButThSelectUp2",
                                           L"ButThSelectDown2", L"ButCzhSelectUp",    L"ButCzhSelectDown",
                                           L"ButTimeSelectUp",  L"ButTimeSelectDown", L"ButTimeSelectUp2",
                                           L"ButTimeSelectDown2"};

// The edits and lists of the kind page, each on a row of its own.
constexpr const wchar_t* kPageEdits[] = {L"ComboDirect", L"EditValue", L"EditValueEnd", L"ComboZhiValue",
                                         L"ComboTerm",   L"ComboTime", L"ComboTime2"};

// The position in TriggerKindNames is used directly as the trigger kind, so the order of that
// table has to match the kind numbers. Gives -1 for a name not in it.
int KindOfButton(const std::wstring& name)
{
    const auto it = std::find_if(TriggerKindNames.begin(), TriggerKindNames.end(),
                                 [&](const wchar_t* n) { return name == n; });
    return it == TriggerKindNames.end() ? -1 : int(std::distance(TriggerKindNames.begin(), it));
}

// A message without a sender gives an empty name, which matches no level control and no kind
// button, so those handlers do nothing.
std::wstring SenderName(const Kit::TNotifyUI& msg) { return msg.pSender ? msg.pSender->GetName() : std::wstring(); }

}  // namespace

// Controls that come in pairs share one handler, which tells them apart by the sender's name. A
// new kind button needs an entry here as well as its name in TriggerKindNames, because
// OnKindButtonClicked ignores names it cannot find there.
DUI_BEGIN_MESSAGE_MAP(CTriggerDialog, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"ButThSelectUp1", OnLevelUpClicked)
DUI_ON_CLICK_CTRNAME(L"ButThSelectDown1", OnLevelDownClicked)
DUI_ON_CLICK_CTRNAME(L"ButThSelectUp2", OnLevelUpClicked)
DUI_ON_CLICK_CTRNAME(L"ButThSelectDown2", OnLevelDownClicked)
DUI_ON_CLICK_CTRNAME(L"ButCzhSelectUp", OnHysteresisUpClicked)
DUI_ON_CLICK_CTRNAME(L"ButCzhSelectDown", OnHysteresisDownClicked)
DUI_ON_CLICK_CTRNAME(L"ButTimeSelectUp", OnTimeUpClicked)
DUI_ON_CLICK_CTRNAME(L"ButTimeSelectDown", OnTimeDownClicked)
DUI_ON_CLICK_CTRNAME(L"ButTimeSelectUp2", OnTimeUpClicked)
DUI_ON_CLICK_CTRNAME(L"ButTimeSelectDown2", OnTimeDownClicked)
DUI_ON_KILLFOCUS_CTRNAME(L"EditValue", OnLevelKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"EditValueEnd", OnLevelKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"ComboZhiValue", OnHysteresisKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"ComboTime", OnTimeKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"ComboTime2", OnTimeKillFocus)
DUI_ON_CLICK_CTRNAME(L"border", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"AdvanceBorder", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"Wicket", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"PulseWidth", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"Gap", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"WinPulseWidth", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"LevelDis", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"WickeDis", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"ShortPulse", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"Logic", OnKindButtonClicked)
DUI_ON_CLICK_CTRNAME(L"bOK", OnOK)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCloseButton)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChannelT", OnComboChannelTChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboTrigger", OnComboTriggerChange)
DUI_ON_ITEMSELECT_CTRNAME(L"ComboDirect", OnComboDirectChange)
DUI_ON_ITEMSELECT_CTRNAME(L"ComboTerm", OnComboTermChange)
DUI_END_MESSAGE_MAP()

CTriggerDialog::CTriggerDialog() : CDuiLib_XMLWnd(L"UIXml/TriggerKindUI.xml") {}

// ---- small control helpers

void CTriggerDialog::Show(const wchar_t* name, bool shown)
{
    if (Kit::CControlUI* c = FindControl(name))
        c->SetVisible(shown);
}

void CTriggerDialog::SetText(const wchar_t* name, const std::wstring& text)
{
    if (Kit::CControlUI* c = FindControl(name))
        c->SetText(text);
}

void CTriggerDialog::SetPrompt(const wchar_t* name, int key) { SetControlPromptText(*this, name, key); }

// A missing control reads as empty text, the same as an empty edit.
std::wstring CTriggerDialog::Text(const wchar_t* name) const
{
    const Kit::CControlUI* c = FindControl(name);
    return c ? c->GetText() : std::wstring();
}

// ---- set-up

void CTriggerDialog::InitWindow()
{
    SetPrompt(L"LabelAdvancedSetting", 1111);
    Show(L"Logic", false);
    Show(L"LogicMark", false);
    // Comes before ShowRecordKind, because it hides all the step buttons and the page then shows
    // those it uses.
    InitControls();
    if (auto* sources = FindControlAs<Kit::CComboUI>(L"comboChannelT")) {
        // The loop stops at the shorter of the channel count and the list.
        for (int i = 0; i < kChannelCount && i < sources->GetCount(); ++i) {
            const int code = model.channels[std::size_t(i)].rangeCode;
            // Channels with range code 0 or 34 are hidden, not removed, so an item's index stays
            // the channel number that OnComboChannelTChange stores as the source.
            sources->GetItemAt(i)->SetVisible(code != 0 && code != 34);
        }
        sources->SelectItem(model.trigger.source, false, false);
    }
    if (auto* sweep = FindControlAs<Kit::CComboUI>(L"comboTrigger"))
        sweep->SelectItem(model.trigger.sweepMode, false, false);
    ShowRecordKind();
}

void CTriggerDialog::InitControls()
{
    // Names and text keys are paired by index, so both tables need the same order and
    // TriggerKindTexts at least as many entries.
    for (std::size_t k = 0; k < TriggerKindNames.size(); ++k)
        SetPrompt(TriggerKindNames[k], TriggerKindTexts[k]);
    SetPrompt(L"bOK", 1450);
    SetPrompt(L"btnCancel", 1451);
    SetPrompt(L"comboNo", 1100);
    SetPrompt(L"comboAuto", 1101);
    SetPrompt(L"comboReiteration", 1102);
    SetPrompt(L"comboSingleness", 1103);
    SetPrompt(L"TxtTrigger", 2321);
    SetPrompt(L"TxtChannel", 1122);
    SetPrompt(L"TxtDirect", 2317);
    for (const wchar_t* name : kStepButtons)
        Show(name, false);
}

void CTriggerDialog::ShowRecordKind()
{
    // A record without a kind is shown as the edge kind.
    const int kind = model.trigger.kind == TRIG_NONE ? TRIG_EDGE : model.trigger.kind;
    if (KindPage(kind)) {
        ShowKindPage(kind, true);
        return;
    }
    // The logic kind (or a kind this program does not know): no page, no kind marked. The
    // page's place stays, empty, so the kind buttons keep theirs.
    Show(L"NormalCont", true);
    Show(L"LogicCont", false);
    for (const wchar_t* name : kPageEdits)
        if (Kit::CControlUI* c = FindControl(name); c && c->GetParent())
            c->GetParent()->SetVisible(false);
    // No table index equals -1, so every mark gets its normal image.
    ShowKindButtons(-1);
}

// Sets the image of every mark, not just the new one, so the mark of the previous kind is cleared
// in the same pass. A mark is found by its button's name plus "Mark", such as "borderMark".
void CTriggerDialog::ShowKindButtons(int kind)
{
    // Each kind's mark stands before its button, so the marks line up whatever the texts.
    for (std::size_t k = 0; k < TriggerKindNames.size(); ++k)
        if (Kit::CControlUI* c = FindControl(std::wstring(TriggerKindNames[k]) + L"Mark"))
            c->SetAttribute(L"bkimage", int(k) == kind ? L"Pop/TriMethSelDown.png" : L"Pop/TriMethSelNormal.png");
}

// directionFromRecord is true when the page is shown for the stored record and false after a click
// on a kind button; the model gets it together with the item selected so far and answers with the
// item to select.
void CTriggerDialog::ShowKindPage(int kind, bool directionFromRecord)
{
    Kit::CControlUI* normal = FindControl(L"NormalCont");
    Kit::CControlUI* logic = FindControl(L"LogicCont");
    const TriggerKindPage* page = KindPage(kind);
    // Checked before anything changes, so a layout without either container, or a kind without a
    // page, leaves the window as it was.
    if (!normal || !logic || !page)
        return;
    logic->SetVisible(false);
    normal->SetVisible(true);
    ShowKindButtons(kind);

    auto* directions = FindControlAs<Kit::CComboUI>(L"ComboDirect");
    // Read before Clear, which would lose the selection that EnterKindPage is given.
    const int selected = directions ? directions->GetCurSel() : -1;
    if (directions)
        directions->Clear();
    // The model enters the page before the edits are filled, since the calls below read
    // model.trigger.
    const int item = model.EnterKindPage(kind, directionFromRecord, selected);
    const bool hasDirections = !page->directionTexts.empty();
    if (directions && hasDirections) {
        for (const int key : page->directionTexts)
            AddComboTextItem(directions, GetResourceConfig().GetPromptText(key));
        directions->SelectItem(item, false, false);
    }
    // A page without directions leaves the list empty and hides it with its label.
    Show(L"TxtDirect", hasDirections);
    Show(L"ComboDirect", hasDirections);

    ShowLevelEdits(page->twoLevels);
    ShowHysteresis(page->hysteresis);
    ShowCondition(page->condition);
    ShowTimeEdit(false, page->firstTime);
    // The second time is shown only for conditions 2 and 3, the last two of the four in the list,
    // and only on a page that has one.
    ShowTimeEdit(true, page->secondTime && model.trigger.timeCondition > 1);
    // Has to come last: it reads the visibility that the calls above gave to the edits.
    ShowRowsOfEdits();
}

void CTriggerDialog::ShowRowsOfEdits()
{
    // A row of the page stands or goes with its edit, so the page has no gaps.
    for (const wchar_t* name : kPageEdits)
        if (Kit::CControlUI* c = FindControl(name); c && c->GetParent())
            c->GetParent()->SetVisible(c->IsVisible());
}

void CTriggerDialog::ShowLevelEdits(bool twoLevels)
{
    SetPrompt(L"TextValue", 2314);
    SetPrompt(L"TextValueEnd", 2315);
    // The first level belongs to every page; the second group follows twoLevels.
    for (const wchar_t* name : {L"TextValue", L"EditValue", L"ButThSelectUp1", L"ButThSelectDown1"})
        Show(name, true);
    for (const wchar_t* name : {L"TextValueEnd", L"EditValueEnd", L"ButThSelectUp2", L"ButThSelectDown2"})
        Show(name, twoLevels);
    if (!twoLevels) {
        // Replaces the label set above, which is meant for the first of two levels. A single level
        // comes from the field level, a pair from windowLevel1 and windowLevel2, so the two page
        // types do not share a stored value.
        SetPrompt(L"TextValue", 2334);
        SetText(L"EditValue", model.StoredLevelText(model.trigger.level));
        SetText(L"EditValueEnd", L"");
    } else {
        SetText(L"EditValue", model.StoredLevelText(model.trigger.windowLevel1));
        SetText(L"EditValueEnd", model.StoredLevelText(model.trigger.windowLevel2));
    }
}

void CTriggerDialog::ShowHysteresis(bool shown)
{
    for (const wchar_t* name : {L"TextCizhi", L"ComboZhiValue", L"ButCzhSelectUp", L"ButCzhSelectDown"})
        Show(name, shown);
    SetPrompt(L"TextCizhi", 2316);
    // Hysteresis is stored as a fraction and shown in per cent, so 0.05 appears as 5 per cent.
    if (shown)
        SetText(L"ComboZhiValue", FixedTwo(double(model.trigger.hysteresis) * 100.0) + L"%");
}

void CTriggerDialog::ShowCondition(bool shown)
{
    SetPrompt(L"TextTerm", 2318);
    Show(L"TextTerm", shown);
    Show(L"ComboTerm", shown);
    if (!shown)
        return;
    if (auto* term = FindControlAs<Kit::CComboUI>(L"ComboTerm")) {
        // Emptied first, or the four texts would be added again each time a page with a condition
        // is shown.
        term->Clear();
        for (const int key : {2335, 2336, 2337, 2338})
            AddComboTextItem(term, GetResourceConfig().GetPromptText(key));
        // The item index is the stored condition, 0 to 3, so the order of the keys above is part
        // of the record's meaning. OnComboTermChange writes the index back the same way.
        term->SelectItem(model.trigger.timeCondition, false, false);
    }
}

void CTriggerDialog::ShowTimeEdit(bool second, bool shown)
{
    const wchar_t* label = second ? L"TextTime2" : L"TextTime";
    const wchar_t* edit = second ? L"ComboTime2" : L"ComboTime";
    SetPrompt(label, second ? 2320 : 2319);
    for (const wchar_t* name : {label, edit, second ? L"ButTimeSelectUp2" : L"ButTimeSelectUp",
                                second ? L"ButTimeSelectDown2" : L"ButTimeSelectDown"})
        Show(name, shown);
    const int kind = model.trigger.kind;
    // The text is set even while the edit is hidden, so EditTexts then hands on the stored time.
    // The range test relies on the kinds from TRIG_PULSE_WIDTH to TRIG_WINDOW_DROPOUT having
    // consecutive numbers; for other kinds the edit keeps its text.
    if (kind >= TRIG_PULSE_WIDTH && kind <= TRIG_WINDOW_DROPOUT)
        SetText(edit, second ? StoredTimeText(model.trigger.time2, model.trigger.time2Unit)
                             : StoredTimeText(model.trigger.time1, model.trigger.time1Unit));
}

// ---- level, hysteresis and time edits

DialogValue* CTriggerDialog::LevelEntryFor(const std::wstring& control, const wchar_t*& edit)
{
    if (control == L"ButThSelectUp1" || control == L"ButThSelectDown1" || control == L"EditValue") {
        edit = L"EditValue";
        return &levelEntry_;
    }
    if (control == L"ButThSelectUp2" || control == L"ButThSelectDown2" || control == L"EditValueEnd") {
        edit = L"EditValueEnd";
        return &levelEndEntry_;
    }
    return nullptr;
}

void CTriggerDialog::OnLevelKillFocus(Kit::TNotifyUI& msg)
{
    const wchar_t* edit = nullptr;
    if (DialogValue* entry = LevelEntryFor(SenderName(msg), edit)) {
        // The typed text is read into the entry and written back from it, so the edit shows the
        // value as it was understood, in the usual form.
        model.ParseLevelText(Text(edit), *entry);
        SetText(edit, TriggerDialogModel::LevelText(*entry));
    }
}

void CTriggerDialog::OnLevelUpClicked(Kit::TNotifyUI& msg)
{
    const wchar_t* edit = nullptr;
    if (DialogValue* entry = LevelEntryFor(SenderName(msg), edit)) {
        // The step starts from the text now in the edit, not from the entry's older value, so a
        // number just typed is what gets stepped.
        model.StepLevelUp(Text(edit), *entry);
        SetText(edit, TriggerDialogModel::LevelText(*entry));
    }
}

void CTriggerDialog::OnLevelDownClicked(Kit::TNotifyUI& msg)
{
    const wchar_t* edit = nullptr;
    if (DialogValue* entry = LevelEntryFor(SenderName(msg), edit)) {
        model.StepLevelDown(Text(edit), *entry);
        SetText(edit, TriggerDialogModel::LevelText(*entry));
    }
}

void CTriggerDialog::OnHysteresisKillFocus(Kit::TNotifyUI&)
{
    // There is a single hysteresis edit, so no lookup by sender is needed. The focus and step
    // handlers all read the edit, compute a new value and write the text back.
    hysteresisEntry_.value = HysteresisAfterFocusLoss(Text(L"ComboZhiValue"));
    SetText(L"ComboZhiValue", HysteresisText(hysteresisEntry_.value));
}

void CTriggerDialog::OnHysteresisUpClicked(Kit::TNotifyUI&)
{
    hysteresisEntry_.value = HysteresisStepUp(Text(L"ComboZhiValue"));
    SetText(L"ComboZhiValue", HysteresisText(hysteresisEntry_.value));
}

void CTriggerDialog::OnHysteresisDownClicked(Kit::TNotifyUI&)
{
    hysteresisEntry_.value = HysteresisStepDown(Text(L"ComboZhiValue"));
    SetText(L"ComboZhiValue", HysteresisText(hysteresisEntry_.value));
}

void CTriggerDialog::OnTimeUpClicked(Kit::TNotifyUI& msg)
{
    // The second edit is chosen by its own button's name; any other sender means the first.
    const wchar_t* edit = SenderName(msg) == L"ButTimeSelectUp2" ? L"ComboTime2" : L"ComboTime";
    // Without the edit there is no text to step from, and timeEntry_ stays as it is.
    if (!FindControl(edit))
        return;
    // Both time edits share timeEntry_, which holds just the value handled last. The lasting
    // values are the texts in the edits, which EditTexts collects.
    timeEntry_ = StepTimeUp(Text(edit));
    SetText(edit, TimeEntryText(timeEntry_));
}

void CTriggerDialog::OnTimeDownClicked(Kit::TNotifyUI& msg)
{
    const wchar_t* edit = SenderName(msg) == L"ButTimeSelectDown2" ? L"ComboTime2" : L"ComboTime";
    if (!FindControl(edit))
        return;
    timeEntry_ = StepTimeDown(Text(edit));
    SetText(edit, TimeEntryText(timeEntry_));
}

void CTriggerDialog::OnTimeKillFocus(Kit::TNotifyUI& msg)
{
    // Here the first edit is matched by name and anything else means the second, the reverse of
    // the step handlers.
    const wchar_t* edit = SenderName(msg) == L"ComboTime" ? L"ComboTime" : L"ComboTime2";
    timeEntry_ = TimeAfterFocusLoss(Text(edit));
    SetText(edit, TimeEntryText(timeEntry_));
}

// ---- kinds, combos and the end

void CTriggerDialog::OnKindButtonClicked(Kit::TNotifyUI& msg)
{
    const int kind = KindOfButton(SenderName(msg));
    if (kind < 0)
        return;
    // What the page shows now is kept for its kind before the next page replaces it.
    if (KindPage(model.trigger.kind))
        model.LeaveKindPage(EditTexts());
    model.trigger.kind = kind;
    if (KindPage(kind))
        ShowKindPage(kind, false);
    else
        ShowRecordKind();
}

void CTriggerDialog::OnComboChannelTChange(Kit::TNotifyUI&)
{
    auto* sources = FindControlAs<Kit::CComboUI>(L"comboChannelT");
    // GetCurSel is negative when nothing is selected, and that must not become a channel index.
    if (!sources || sources->GetCurSel() < 0)
        return;
    model.trigger.source = sources->GetCurSel();
    // The source is stored first so that the record is prepared with the new channel in place; the
    // page is then refilled from that record, including the direction.
    model.PrepareRecord();
    ShowRecordKind();
}

void CTriggerDialog::OnComboTriggerChange(Kit::TNotifyUI&)
{
    auto* sweep = FindControlAs<Kit::CComboUI>(L"comboTrigger");
    if (sweep && sweep->GetCurSel() >= 0)
        model.trigger.sweepMode = sweep->GetCurSel();
}

void CTriggerDialog::OnComboDirectChange(Kit::TNotifyUI&)
{
    auto* directions = FindControlAs<Kit::CComboUI>(L"ComboDirect");
    // The model is given the list position, not a direction value; what it means depends on the
    // page that filled the list.
    if (directions && directions->GetCurSel() >= 0)
        model.SelectDirection(directions->GetCurSel());
}

void CTriggerDialog::OnComboTermChange(Kit::TNotifyUI&)
{
    auto* term = FindControlAs<Kit::CComboUI>(L"ComboTerm");
    if (!term || term->GetCurSel() < 0)
        return;
    model.trigger.timeCondition = term->GetCurSel();
    // The condition is stored before this and the rows are settled after it. Going from condition
    // 1 to 2 brings in the second time, filled from the record.
    ShowTimeEdit(true, model.trigger.timeCondition > 1);
    ShowRowsOfEdits();
}

void CTriggerDialog::OnBtnOKClicked(Kit::TNotifyUI&)
{
    // The texts are taken while the controls still exist, so Commit has to come before Close.
    model.Commit(EditTexts());
    Close(Kit::IDOK);
}

TriggerEditTexts CTriggerDialog::EditTexts() const
{
    // The values are matched by position to the fields of TriggerEditTexts: the two levels, the
    // hysteresis, then the two times. Reordering either side would swap values without a compile
    // error, as all five are strings.
    return {Text(L"EditValue"), Text(L"EditValueEnd"), Text(L"ComboZhiValue"), Text(L"ComboTime"),
            Text(L"ComboTime2")};
}

// Skips Commit, so the edits' texts are not taken over. Kind, source, sweep mode and condition
// were written to model.trigger when they were picked and are not put back here; IDCANCEL is what
// tells the caller of the cancel.
void CTriggerDialog::OnBtnCancelClicked(Kit::TNotifyUI&) { Close(Kit::IDCANCEL); }

// The close button cancels, like Cancel.
void CTriggerDialog::OnBtnCloseClicked(Kit::TNotifyUI&) { Close(Kit::IDCANCEL); }

}  // namespace Tessaryn
