// The main window's panels: the channel panel (on/off, ranges, probes, coupling), the
// time-base, record-length and trigger panel, the readouts of the collapsed area with its
// clock, and the user probes offered in the probe combos.
#include "mainwindow/DuiView.h"

#include "core/DialogTexts.h"
#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "files/ProbeDialog.h"
#include "files/ProbeLibrary.h"
#include "mainwindow/Readouts.h"
#include "mainwindow/TimeBasePanel.h"
#include "mainwindow/UserProbeList.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace Tessaryn {

namespace {

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// Capitals name the controls and bar images, small letters the button images. The position in the
// string is the channel number, so channel 0 is A.
constexpr wchar_t kLetters[] = L"ABCD";
constexpr wchar_t kLowerLetters[] = L"abcd";

// The channel of a control named prefix + "A" ... "D"; -1 for any other name.
int ChannelOf(const std::wstring& name, std::wstring_view prefix)
{
    // The length must match exactly, which keeps a short prefix from taking a longer name:
    // "btnChannelA" has 11 characters and fails for "btn", which needs 4. "btnT" passes this test
    // and falls out on the letter.
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const wchar_t letter = name.back();
    return letter >= L'A' && letter <= L'D' ? int(letter - L'A') : -1;
}

// The mask keeps the index inside the four letters, so 5 would give B rather than read past the
// array. Callers that must refuse a bad channel test it themselves.
std::wstring Named(std::wstring_view prefix, int channel)
{
    return std::wstring(prefix) + kLetters[channel & 3];
}

// For names with the letter in the middle: prefix "TextChannel", channel 1 and suffix "Data" give
// "TextChannelBData".
std::wstring Named(std::wstring_view prefix, int channel, std::wstring_view suffix)
{
    return Named(prefix, channel) + std::wstring(suffix);
}

// Channel 0 switched on gives "images/a_on.png".
std::wstring ChannelImage(int channel, bool on)
{
    return std::wstring(L"images/") + kLowerLetters[channel & 3] + (on ? L"_on.png" : L"_off.png");
}

std::wstring ChannelBarImage(int channel, bool on)
{
    return std::wstring(L"images/") + kLetters[channel & 3] + (on ? L"1.png" : L"2.png");
}

// The combo lists the coupling the other way round from the record: coupling 0 is item 1, any
// other value is item 0. OnComboModeChange turns it back. With raise false that handler is not
// called.
void SelectCouplingItem(Kit::CComboUI* combo, int coupling, bool raise = true)
{
    if (combo)
        combo->SelectItem(coupling == 0 ? 1 : 0, false, raise);
}

void SetItemText(Kit::CComboUI* combo, int index, const std::wstring& text)
{
    if (Kit::CControlUI* item = combo->GetItemAt(index))
        item->SetText(text);
}

} // namespace

// ---- channel panel

void CDuiView::OnChannelSet(Kit::TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring name = msg.pSender->GetName();
    int channel = ChannelOf(name, L"btn");
    if (channel < 0)
        channel = ChannelOf(name, L"btnChannel");
    if (channel < 0)
        return;
    LOG(INFO) << "CDuiView::OnChannelSet";
    LOG(INFO) << "ChannelName = " << char('A' + channel);
    if (autoSetupPending_)
        return;
    // With the channel controls in view the range combo is moved and its handler does the work;
    // otherwise ToggleChannel changes the record itself.
    if (!areaCollapsed_ && channelLayoutShown_)
        OnChannelButton(Named(L"comboChannel", channel));
    else
        ToggleChannel(Named(L"btn", channel));
}

void CDuiView::OnChannelButton(const std::wstring& rangeCombo)
{
    LOG(INFO) << "CDuiView::OnChannelButton";
    auto* combo = FindControlAs<Kit::CComboUI>(rangeCombo);
    if (!combo)
        return;
    // Item 0 is off and item 1 is automatic, so a channel at item 5 goes to 0 and comes back at 1,
    // not at 5. The move raises OnComboInputAreaChange, which writes the record but commits just
    // for a user's choice, hence the commit here.
    combo->SelectItem(combo->GetCurSel() == 0 ? 1 : 0);
    CommitSettings();
}

void CDuiView::ToggleChannel(const std::wstring& button)
{
    const int channel = ChannelOf(button, L"btn");
    if (channel < 0)
        return;
    int code = 0, probe = 0, shown = 0;
    {
        std::lock_guard lock(settingsMutex_);
        ChannelValueRecord& c = channels_[std::size_t(channel)];
        c.rangeCode = ToggledRangeCode(c.rangeCode, c.probeIndex, probeMap_);
        code = c.rangeCode;
        probe = c.probeIndex;
        // An automatic code names no fixed range, so the label gets the range last found for the
        // channel.
        shown = IsRangeAuto(code) ? autoRanges_[std::size_t(channel)].rangeCode : code;
    }
    SetImage(button.c_str(), ChannelImage(channel, !IsRangeOff(code)));
    // The label and the channel bar follow the record too.
    UpdateScaleLabel(channel, IsRangeOff(code) ? code : shown, probe);
    // The pair rule may raise the channels' time base and the source rule may move the trigger
    // source, so both run before the channels are pushed and committed.
    ApplyPairRule();
    ApplyTriggerSourceRule();
    RefreshReadouts();
    PushSettingsBlock(STORE_CHANNELS);
    CommitSettings();
}

// While ChannelPairActive holds, the first two time bases are not offered, and one in use is
// raised to item 2 for every channel: index 0 or 1 becomes 2, index 7 stays. Channel 0 speaks for
// the shared time base. Without comboTime nothing changes, the records included.
void CDuiView::ApplyPairRule()
{
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboTime");
    if (!combo)
        return;
    bool pair = false;
    bool force = false;
    {
        std::lock_guard lock(settingsMutex_);
        pair = ChannelPairActive(channels_);
        if (pair && channels_[0].timeBaseIndex < 2) {
            for (auto& c : channels_)
                c.timeBaseIndex = 2;
            force = true;
        }
    }
    for (int i = 0; i < 2; ++i)
        if (Kit::CControlUI* item = combo->GetItemAt(i))
            item->SetVisible(!pair);
    // The flag is set just when the selection will really move. OnComboTimeChange clears it; set
    // for a selection that stays put, it would remain and swallow the user's next change. The lock
    // is released by now because that handler takes it.
    if (force && combo->GetCurSel() != 2) {
        timeBaseForced_ = true;
        combo->SelectItem(2);
    }
}

void CDuiView::ApplyTriggerSourceRule()
{
    bool changed = false;
    {
        std::lock_guard lock(settingsMutex_);
        const int source = TriggerSourceChannel(channels_, trigger_.source);
        changed = source != trigger_.source;
        trigger_.source = source;
    }
    // Level limits belong to the source channel's range and probe, so a new source needs the
    // levels clamped again. The call also pushes the trigger block, which carries the new source
    // to the store.
    if (changed)
        ClampTriggerLevels();
}

void CDuiView::OnComboInputAreaChange(Kit::TNotifyUI& msg)
{
    LOG(INFO) << "CDuiView::OnComboInputAreaChange";
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    const int channel = combo ? ChannelOf(combo->GetName(), L"comboChannel") : -1;
    if (channel < 0)
        return;
    const bool byUser = combo->SelectedByUser();
    int probe = 0;
    {
        std::lock_guard lock(settingsMutex_);
        probe = channels_[std::size_t(channel)].probeIndex;
    }
    OnMsgInputAreaChange(combo->GetCurSel(), probe, channel);
    ApplyPairRule();
    RefreshReadouts();
    // A user's choice is committed while running and redraws the stopped frame otherwise. A
    // selection made by code does neither; the method that moved the combo decides about the
    // commit.
    if (!stopped_ && byUser)
        CommitSettings();
    else if (stopped_ && byUser)
        ShowStoppedFrameAtRange(channel);
}

void CDuiView::ShowStoppedFrameAtRange(int channel)
{
    // The frame on the screen is drawn again on the new range, as a history step would: the
    // stored samples keep their values, the axis and the trace follow the panel. Switching a
    // channel on or off waits for the next start (the stored frame has no samples for it).
    ScopeStateStore& store = GetScopeStateStore();
    // This copy is changed in one field: coupling, probe and time base stay as stored even where
    // the panel has others.
    ChannelSettings stored = store.GetSection<STORE_CHANNELS>();
    {
        std::lock_guard lock(settingsMutex_);
        const ChannelValueRecord& chosen = channels_[std::size_t(channel)];
        ChannelValueRecord& kept = stored[std::size_t(channel)];
        if (ChannelIsOn(chosen) != ChannelIsOn(kept) || chosen.rangeCode == kept.rangeCode)
            return;
        kept.rangeCode = chosen.rangeCode;
    }
    // Stored before the replay is posted, so the new range is in place when the frame is worked
    // again.
    store.SetSection<STORE_CHANNELS>(stored);
    runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_REPLAY_FRAME); });
}

// Applies one position of the probe's range list to a channel. The combo handlers call it, and so
// do methods that have selected an item silently. It returns 0 on every path, so the result tells
// a caller nothing about success.
int CDuiView::OnMsgInputAreaChange(int position, int probe, int channel)
{
    LOG(INFO) << "CDuiView::OnMsgInputAreaChange";
    if (channel < 0 || channel >= kChannelCount)
        return 0;
    int code = 0, shown = 0, kind = 0;
    {
        std::lock_guard lock(settingsMutex_);
        // A probe without a list, or a position outside it, changes nothing.
        const std::optional<int> at = RangeCodeAt(position, probe, probeMap_);
        if (!at)
            return 0;
        code = *at;
        kind = ProbeListKind(probe, probeMap_);
        channels_[std::size_t(channel)].rangeCode = code;
        channels_[std::size_t(channel)].probeIndex = probe;
        autoRanges_[std::size_t(channel)].third = probe;
        shown = IsRangeAuto(code) ? autoRanges_[std::size_t(channel)].rangeCode : code;
    }
    UpdateScaleLabel(channel, shown, probe);
    // The state image is given the code as chosen, while the label above takes the found range
    // under an automatic code.
    ShowRangeState(channel, kind, code);
    // The channel may have gone on or off, so the sources on offer are worked out again. The same
    // call clamps the trigger levels to the new range.
    UpdateTriggerSourceCombo();
    return 0;
}

// Changes a channel's probe in three steps: relabel the range list, settle a position in it, and
// let OnMsgInputAreaChange apply both. The position is carried over, not the range: item 4 stays
// item 4 if the new list is long enough, whatever range stands there.
void CDuiView::OnVolageSpyChange(Kit::TNotifyUI& msg)
{
    LOG(INFO) << "CDuiView::OnVolageSpyChange";
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    const int channel = combo ? ChannelOf(combo->GetName(), L"comboVolageSpy") : -1;
    if (channel < 0)
        return;
    const bool byUser = combo->SelectedByUser();
    const int probe = combo->GetCurSel();
    if (probe < 0)
        return;
    auto* ranges = FindControlAs<Kit::CComboUI>(Named(L"comboChannel", channel));
    // For a built-in probe the index is itself the kind of range list; a user probe's index leads
    // through the map to its base kind.
    if (probe < kBuiltinProbeKinds) {
        ShowProbeRanges(ranges, probe);
    } else {
        UserProbeEntry entry;
        {
            std::lock_guard lock(settingsMutex_);
            // A probe missing from the map, or one whose base kind has no list, is left alone.
            if (ProbeListKind(probe, probeMap_) < 0)
                return;
            // The test above has shown that the map holds this probe, so at() finds it. The entry
            // is copied so that the labels can be made without the lock.
            entry = probeMap_.at(probe);
        }
        LabelUserProbeRanges(ranges, entry.baseKind, entry.gradient, entry.offset, entry.unit);
    }
    int position = ranges ? ranges->GetCurSel() : -1;
    // During an import the combo may still show an earlier range, so the record decides, as it
    // does when nothing is selected. The selection is silent because OnMsgInputAreaChange is
    // called directly afterwards.
    if (position < 0 || importing_) {
        int code = 0;
        {
            std::lock_guard lock(settingsMutex_);
            code = channels_[std::size_t(channel)].rangeCode;
        }
        position = RangeListPosition(code, probe);
        if (ranges)
            ranges->SelectItem(position, false, false);
    }
    OnMsgInputAreaChange(position, probe, channel);
    PushSettingsBlock(STORE_CHANNELS);
    if (byUser)
        CommitSettings();
}

void CDuiView::OnComboModeChange(Kit::TNotifyUI& msg)
{
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    const int channel = combo ? ChannelOf(combo->GetName(), L"comboMode") : -1;
    if (channel < 0)
        return;
    bool on = false;
    {
        std::lock_guard lock(settingsMutex_);
        ChannelValueRecord& c = channels_[std::size_t(channel)];
        // Item 0 records 1 and any other item 0, the reverse of SelectCouplingItem. A channel that
        // is off keeps the value too, but it is pushed and committed here just for one that is on.
        c.coupling = combo->GetCurSel() == 0 ? 1 : 0;
        on = ChannelIsOn(c);
    }
    if (on) {
        PushSettingsBlock(STORE_CHANNELS);
        CommitSettings();
    }
}

// Item i stands for place i of the kind's code list, with the off and automatic texts at 0 and 1.
// Spare items are hidden, not removed, so a longer list can use them again. A kind without codes
// leaves the combo as it was.
void CDuiView::ShowProbeRanges(Kit::CComboUI* combo, int kind)
{
    if (!combo)
        return;
    const std::vector<int>& codes = ProbeRangeCodes(kind);
    const int n = int(codes.size());
    if (n == 0)
        return;
    // With 6 codes and 12 items, items 6 to 11 are hidden, and a selection at 9 is moved to min(6,
    // 12) - 1 = 5.
    for (int i = 0; i < combo->GetCount(); ++i) {
        combo->GetItemAt(i)->SetVisible(i < n);
        if (i < n)
            SetItemText(combo, i, i == 0 ? Text(1205) : i == 1 ? Text(1206) : ChannelRangeRow(codes[std::size_t(i)]).label);
    }
    // The caller applies the range itself; the moved selection raises nothing.
    if (combo->GetCurSel() >= n)
        combo->SelectItem(std::min(n, combo->GetCount()) - 1, false, false);
}

// Leaves the texts of items 0 and 1 alone, since they name no range. From item 2 on the text is
// made from the base kind's range row and the user's gradient, offset and unit.
void CDuiView::LabelUserProbeRanges(Kit::CComboUI* combo, int kind, float gradient, float offset,
                                    const std::wstring& unit)
{
    if (!combo)
        return;
    const std::vector<int>& codes = ProbeRangeCodes(kind);
    const int n = int(codes.size());
    if (n == 0)
        return;
    const UserProbeEntry probe{kind, gradient, offset, unit};
    for (int i = 0; i < combo->GetCount(); ++i) {
        combo->GetItemAt(i)->SetVisible(i < n);
        if (i >= 2 && i < n)
            SetItemText(combo, i, UserProbeRangeText(ChannelRangeRow(codes[std::size_t(i)]), probe));
    }
    if (combo->GetCurSel() >= n)
        combo->SelectItem(std::min(n, combo->GetCount()) - 1, false, false);
}

// Unlike the two methods above, this one can lengthen a combo: empty items are added until the
// list fits, then labelled. The selection is not corrected, so the caller has to select an item
// afterwards.
void CDuiView::RebuildRangeItems(int probe, Kit::CComboUI* combo)
{
    if (!combo)
        return;
    int kind = -1;
    {
        std::lock_guard lock(settingsMutex_);
        kind = ProbeListKind(probe, probeMap_);
    }
    if (kind < 0)
        return;
    const std::vector<int>& codes = ProbeRangeCodes(kind);
    const int n = int(codes.size());
    while (combo->GetCount() < n)
        combo->AddString(L"");
    for (int i = 0; i < combo->GetCount(); ++i) {
        combo->GetItemAt(i)->SetVisible(i < n);
        if (i < n)
            SetItemText(combo, i, i == 0 ? Text(1205) : i == 1 ? Text(1206) : ChannelRangeRow(codes[std::size_t(i)]).label);
    }
}

// Takes settingsMutex_ itself, so callers must not hold it. The qualified name reaches the
// namespace function, which this member would otherwise hide.
int CDuiView::RangeListPosition(int code, int probe) const
{
    std::lock_guard lock(settingsMutex_);
    return Tessaryn::RangeListPosition(code, probe, probeMap_);
}

// Callers put the found range in place of an automatic code before they call, so the label names a
// range and not the way it was chosen.
void CDuiView::UpdateScaleLabel(int channel, int code, int probe)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    std::optional<std::wstring> text;
    {
        std::lock_guard lock(settingsMutex_);
        text = ScaleLabelText(code, probe, probeMap_);
    }
    // Without a text for this code and probe, the label and both button images stay as they are.
    if (!text)
        return;
    if (Kit::CControlUI* label = FindControl(Named(L"Text", channel)))
        label->SetText(*text);
    const bool on = !IsRangeOff(code);
    SetImage(Named(L"btn", channel).c_str(), ChannelImage(channel, on));
    SetImage(Named(L"btnChannel", channel).c_str(), ChannelBarImage(channel, on));
}

void CDuiView::ShowRangeState(int channel, int kind, int code)
{
    if (Kit::CControlUI* c = FindControl(Named(L"RangeState", channel)))
        c->SetBkImage(RangeStateImage(code, kind));
}

// Brings the label, the button images and the range state to the record without writing a setting,
// so it can follow any change, also where a combo raised nothing.
void CDuiView::ShowChannelScale(int channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    int code = 0, probe = 0, kind = -1, shown = 0;
    {
        std::lock_guard lock(settingsMutex_);
        const ChannelValueRecord& c = channels_[std::size_t(channel)];
        code = c.rangeCode;
        probe = c.probeIndex;
        kind = ProbeListKind(probe, probeMap_);
        shown = IsRangeAuto(code) ? autoRanges_[std::size_t(channel)].rangeCode : code;
    }
    UpdateScaleLabel(channel, shown, probe);
    ShowRangeState(channel, kind, code);
}

void CDuiView::InitRangeCombos()
{
    for (int c = 0; c < kChannelCount; ++c)
        ShowProbeRanges(FindControlAs<Kit::CComboUI>(Named(L"comboChannel", c)), 3);
}

// The combos are moved first and the record is written last. Their handlers work from list
// positions and would otherwise have the last word on range, probe and coupling.
void CDuiView::ApplyImportedChannel(int channel, int timeBaseIndex, int code, int probe, int coupling)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    const int position = RangeListPosition(code, probe);
    int stored = code;
    {
        std::lock_guard lock(settingsMutex_);
        // A code the probe's list does not hold becomes the range the panel shows for it.
        const std::vector<int>& codes = ProbeListCodes(probe, probeMap_);
        // Off is kept as it is. Another code missing from the list is replaced by the code at the
        // position found above; if that position has none either, the file's code stays.
        if (!IsRangeOff(code) && std::find(codes.begin(), codes.end(), code) == codes.end())
            stored = RangeCodeAt(position, probe, probeMap_).value_or(code);
    }
    // The flag makes the probe's handler take the range from the record. The probe goes before the
    // range because its handler relabels the range list and may move the selection there.
    importing_ = true;
    SelectCouplingItem(FindControlAs<Kit::CComboUI>(Named(L"comboMode", channel)), coupling);
    if (auto* probes = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", channel)))
        probes->SelectItem(probe);
    if (auto* ranges = FindControlAs<Kit::CComboUI>(Named(L"comboChannel", channel)))
        ranges->SelectItem(position);
    importing_ = false;
    {
        // By now the handlers have stored their own values, and the pair rule may have raised the
        // time base; the imported values replace them. Any coupling other than 0 is stored as 1.
        std::lock_guard lock(settingsMutex_);
        ChannelValueRecord& c = channels_[std::size_t(channel)];
        c.timeBaseIndex = timeBaseIndex;
        c.rangeCode = stored;
        c.probeIndex = probe;
        c.coupling = uint8_t(coupling ? 1 : 0);
    }
    // A selection that did not move raised nothing: the label follows the record here.
    ShowChannelScale(channel);
}

// Carries found ranges to the controls. Moving a combo raises its handler, which writes the code
// at that position into the record, so an automatic channel then holds what was found. With the
// area collapsed just the label changes.
void CDuiView::ApplyAutoRanges()
{
    ChannelSettings channels;
    AutoRangeResults results;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        results = autoRanges_;
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const AutoRangeResult& r = results[std::size_t(c)];
        if (!r.timeBaseChosen)
            continue;
        const ChannelValueRecord& ch = channels[std::size_t(c)];
        if (areaCollapsed_) {
            UpdateScaleLabel(c, r.rangeCode, ch.probeIndex);
        } else if (auto* combo = FindControlAs<Kit::CComboUI>(Named(L"comboChannel", c))) {
            // A channel that is off goes to item 0, whatever range was found for it.
            combo->SelectItem(ChannelIsOn(ch) ? RangeListPosition(r.rangeCode, ch.probeIndex) : 0);
        }
    }
}

// With autoSetup the found ranges and time base are applied and committed. Otherwise labels and
// controls are brought to the records and nothing is committed.
void CDuiView::RangesChanged(bool autoSetup)
{
    ChannelSettings channels;
    AutoRangeResults results;
    {
        // These copies hold the state before ApplyAutoRanges moves the combos, so the loop after
        // it can still tell which channels were automatic.
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        results = autoRanges_;
    }
    if (autoSetup) {
        ApplyAutoRanges();
        ApplyAutoTimeBase();
        for (int c = 0; c < kChannelCount; ++c) {
            const auto i = std::size_t(c);
            if (!IsRangeOff(results[i].rangeCode) && IsRangeAuto(channels[i].rangeCode))
                UpdateScaleLabel(c, results[i].rangeCode, channels[i].probeIndex);
        }
        if (areaCollapsed_)
            ShowInfoPanels();
        CommitSettings();
        return;
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = std::size_t(c);
        UpdateScaleLabel(c, IsRangeAuto(channels[i].rangeCode) ? results[i].rangeCode : channels[i].rangeCode,
                         channels[i].probeIndex);
    }
    SyncChannelControls();
}

// Each channel goes in the order coupling, range items, probe, range, because a position has a
// meaning just within the list of the restored probe.
void CDuiView::ShowRestoredSettings()
{
    const ChannelSettings channels = Channels();
    const bool apply = areaCollapsed_ || !channelLayoutShown_;
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelValueRecord& ch = channels[std::size_t(c)];
        SelectCouplingItem(FindControlAs<Kit::CComboUI>(Named(L"comboMode", c)), ch.coupling);
        auto* ranges = FindControlAs<Kit::CComboUI>(Named(L"comboChannel", c));
        RebuildRangeItems(ch.probeIndex, ranges);
        // Selected silently: the probe's handler would settle on and apply a range of its own
        // before the restored one is set.
        if (auto* probes = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", c)))
            probes->SelectItem(ch.probeIndex, false, false);
        const int position = RangeListPosition(ch.rangeCode, ch.probeIndex);
        if (apply)
            OnMsgInputAreaChange(position, ch.probeIndex, c);
        else if (ranges)
            ranges->SelectItem(position);
        // A range combo already at the position raised nothing.
        ShowChannelScale(c);
    }
    // The views' axes take the ranges the panel shows.
    PushSettingsBlock(STORE_CHANNELS);
    ShowTriggerOnState();
    ShowTriggerPosition();
    const int mode = displayMode_;
    ShowTriggerControls(mode == MODE_SCOPE);
    EnableRecordLengthControls();
    for (const wchar_t* name : {L"btnMeasure", L"btnConfig", L"btnEdit"})
        EnableControl(name, mode != MODE_DIGITAL);
    ShowModeTimeCombo();
    // Comes last because it also refreshes the readouts, which then find the other settings in
    // place.
    ShowStoredRecordLength();
}

// ---- time base and record length

void CDuiView::OnComboTimeChange(Kit::TNotifyUI& msg)
{
    LOG(INFO) << "CDuiView::OnComboTimeChange";
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    // A notification whose sender is not a combo is taken as one for comboTime.
    if (!combo)
        combo = FindControlAs<Kit::CComboUI>(L"comboTime");
    if (!combo)
        return;
    const int sel = combo->GetCurSel();
    if (Kit::CControlUI* label = FindControl(L"TextH"))
        label->SetText(combo->GetItemText(sel));
    // The panel has one time base, so its index goes to each channel. Without a selection (-1) the
    // records keep theirs.
    if (sel >= 0) {
        std::lock_guard lock(settingsMutex_);
        for (auto& c : channels_)
            c.timeBaseIndex = sel;
    }
    // Reads and clears the flag in one step, so it silences a single notification, the one
    // ApplyPairRule causes. Label and records are up to date by here; refreshing and committing
    // are left to that rule's callers.
    if (timeBaseForced_.exchange(false))
        return;
    RefreshReadouts();
    if (!stopped_ && !autoSetupPending_)
        CommitSettings();
}

void CDuiView::OnComboFFTRangeChange(Kit::TNotifyUI& msg)
{
    LOG(INFO) << "CDuiView::OnComboFFTRangeChange";
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    if (!combo || combo->GetCurSel() < 0)
        return;
    // Two combos share this handler, and the name decides which settings block is changed and
    // pushed. Any other combo leaves before the readouts and the commit.
    if (combo->GetName() == L"comboFFTRange") {
        {
            std::lock_guard lock(settingsMutex_);
            fftSettings_.rangeIndex = combo->GetCurSel();
        }
        PushSettingsBlock(STORE_FFT_SETTINGS);
    } else if (combo->GetName() == L"comboDigitRange") {
        {
            std::lock_guard lock(settingsMutex_);
            digitalOptions_.sampleRateIndex = combo->GetCurSel();
        }
        PushSettingsBlock(STORE_DIGITAL_OPTIONS);
    } else {
        return;
    }
    RefreshReadouts();
    if (displayMode_ == MODE_FREQUENCY)
        ShowFftInfo();
    if (!stopped_)
        CommitSettings();
}

void CDuiView::EnableRecordLengthControls()
{
    const bool enable = ModeTakesRecordLength(displayMode_);
    for (const wchar_t* name : {L"EditSampleRateSelect", L"ButSampleRateSelectUp", L"ButSampleRateSelectDown"})
        EnableControl(name, enable);
}

void CDuiView::OnBtnSampleRateSelectClicked(Kit::TNotifyUI& msg)
{
    if (!msg.pSender || !ModeTakesRecordLength(displayMode_))
        return;
    const bool down = msg.pSender->GetName() == L"ButSampleRateSelectDown";
    Kit::CControlUI* edit = FindControl(L"EditSampleRateSelect");
    if (!edit)
        return;
    // The step starts from the text in the box, not from recordLength_. A negative result means
    // there is no entry that way, and the button pressed is disabled.
    const int next = StepRecordLength(edit->GetText(), down ? -1 : 1);
    if (next < 0) {
        EnableControl(down ? L"ButSampleRateSelectDown" : L"ButSampleRateSelectUp", false);
        return;
    }
    // A successful step opens both directions again. A button at the end of the list is switched
    // off by the next press that finds no entry, not by the step that reaches the end.
    EnableControl(L"ButSampleRateSelectDown", true);
    EnableControl(L"ButSampleRateSelectUp", true);
    const std::wstring& entry = RecordLengthList()[std::size_t(next)];
    edit->SetText(entry);
    {
        std::lock_guard lock(settingsMutex_);
        recordLength_ = ParseRecordLength(entry);
    }
    PushSettingsBlock(STORE_RECORD_LENGTH);
    RefreshReadouts();
    CommitSettings();
}

void CDuiView::OnEditSampleRateSelectKillFocus(Kit::TNotifyUI&)
{
    Kit::CControlUI* edit = FindControl(L"EditSampleRateSelect");
    if (!edit)
        return;
    const std::wstring text = edit->GetText();
    // An emptied box takes the default length; anything else must read as a length.
    const std::optional<RecordLength> typed =
        AcceptRecordLength(text.empty() ? RecordLengthList()[kDefaultRecordLengthEntry] : text);
    RecordLength current;
    {
        std::lock_guard lock(settingsMutex_);
        current = recordLength_;
        // The old length is read and the new one written under the same lock, so the comparison
        // below is with the value really replaced.
        if (typed)
            recordLength_ = *typed;
    }
    if (!typed) {
        // The box shows the length in use again before the user is told, so the focus the
        // message takes finds nothing left to apply.
        edit->SetText(RecordLengthText(current));
        Kit::MessageBox(GetHWND(), Text(kTextRecordLengthUnreadable), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
        return;
    }
    // Shown as the list writes it, so the box, the readout and the capture agree.
    edit->SetText(RecordLengthText(*typed));
    // Focus passing through the box without a change ends here and neither pushes nor commits.
    if (*typed == current)
        return;
    PushSettingsBlock(STORE_RECORD_LENGTH);
    RefreshReadouts();
    CommitSettings();
}

// The store is the source here: the box and the window's copy follow it and nothing is pushed
// back. A length found in the list is shown in the list's own wording.
void CDuiView::ShowStoredRecordLength()
{
    const RecordLength stored = GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>();
    const std::wstring text = RecordLengthText(stored);
    const int entry = FindRecordLengthEntry(text);
    if (Kit::CControlUI* edit = FindControl(L"EditSampleRateSelect"))
        edit->SetText(entry >= 0 ? RecordLengthList()[std::size_t(entry)] : text);
    {
        std::lock_guard lock(settingsMutex_);
        recordLength_ = stored;
    }
    RefreshReadouts();
}

// The length goes through its text form, so recordLength_ holds just what the box shows, with any
// rounding the text brings.
void CDuiView::ApplyImportedRecordLength(const RecordLength& length)
{
    const std::wstring text = RecordLengthText(length);
    {
        std::lock_guard lock(settingsMutex_);
        recordLength_ = ParseRecordLength(text);
    }
    if (Kit::CControlUI* edit = FindControl(L"EditSampleRateSelect"))
        edit->SetText(text);
    PushSettingsBlock(STORE_RECORD_LENGTH);
}

// Both blocks replace the window's copies whole. ShowModeTimeCombo then selects silently, so no
// combo handler commits in the middle of an import.
void CDuiView::ApplyImportedOptions(const FftSettings& fft, const DigitalOptions& digital)
{
    {
        std::lock_guard lock(settingsMutex_);
        fftSettings_ = fft;
        digitalOptions_ = digital;
    }
    PushSettingsBlock(STORE_FFT_SETTINGS);
    PushSettingsBlock(STORE_DIGITAL_OPTIONS);
    ShowModeTimeCombo();
}

void CDuiView::InitTimeBaseCombos()
{
    auto* time = FindControlAs<Kit::CComboUI>(L"comboTime");
    if (time) {
        time->SetEnabled(true);
        time->SetVisible(true);
    }
    // The span choices are the spans the frequency axis and the FFT stage use, in their order.
    if (auto* spans = FindControlAs<Kit::CComboUI>(L"comboFFTRange")) {
        // Clear takes the selection along with the items, so the index is kept and selected again
        // silently. Item i is span i, which lets rangeIndex serve as an item index.
        const int sel = spans->GetCurSel();
        spans->Clear();
        for (int i = 0; i < kFftRangeCount; ++i)
            AddComboTextItem(spans, FftSpanText(i));
        if (sel >= 0)
            spans->SelectItem(sel, false, false);
    }
    for (const wchar_t* name : {L"comboFFTRange", L"comboDigitRange"})
        if (Kit::CControlUI* c = FindControl(name))
            c->SetVisible(false);
    if (time && time->GetCurSel() >= 0) {
        std::lock_guard lock(settingsMutex_);
        for (auto& c : channels_)
            c.timeBaseIndex = time->GetCurSel();
    }
}

void CDuiView::ShowModeTimeCombo()
{
    const wchar_t* names[3] = {L"comboTime", L"comboFFTRange", L"comboDigitRange"};
    const int mode = displayMode_;
    // An index into names: 1 in frequency mode, 2 in digital mode, 0 in scope mode and any other.
    const int shown = mode == MODE_FREQUENCY ? 1 : mode == MODE_DIGITAL ? 2 : 0;
    for (int i = 0; i < 3; ++i)
        if (Kit::CControlUI* c = FindControl(names[i])) {
            c->SetVisible(i == shown);
            if (i == shown)
                c->SetEnabled(true);
        }
    auto* combo = FindControlAs<Kit::CComboUI>(names[shown]);
    if (!combo)
        return;
    ChannelSettings channels;
    FftSettings fft;
    DigitalOptions digital;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        fft = fftSettings_;
        digital = digitalOptions_;
    }
    if (shown == 0) {
        combo->SelectItem(channels[0].timeBaseIndex, false, false);
    } else if (shown == 2) {
        combo->SelectItem(digital.sampleRateIndex, false, false);
    } else {
        // An active channel pair rules out the first span: its item is hidden and rangeIndex 0
        // becomes 1, while 3 stays 3. What the combo then has selected is written back, so record
        // and combo agree.
        const bool pair = ChannelPairActive(channels);
        if (Kit::CControlUI* first = combo->GetItemAt(0))
            first->SetVisible(!pair);
        int sel = fft.rangeIndex;
        if (pair && sel == 0)
            sel = 1;
        combo->SelectItem(sel, false, false);
        std::lock_guard lock(settingsMutex_);
        fftSettings_.rangeIndex = combo->GetCurSel();
    }
}

// There is one time base but a result per channel, so the first result that chose one decides and
// the rest are ignored. The selection raises OnComboTimeChange, which gives the index to each
// channel.
void CDuiView::ApplyAutoTimeBase()
{
    AutoRangeResults results;
    {
        std::lock_guard lock(settingsMutex_);
        results = autoRanges_;
    }
    for (const AutoRangeResult& r : results)
        if (r.timeBaseChosen) {
            if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboTime"))
                combo->SelectItem(r.timeBaseIndex);
            return;
        }
}

// ---- trigger

void CDuiView::OnBtnTriggerClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnBtnTriggerClicked";
    const bool on = !triggerOn_;
    // The button switches between items 0 and 1; a further sweep mode has to be chosen in the
    // combo.
    SetTriggerOn(on, on ? 1 : 0);
}

// Brings the flag, the combo, both T buttons and the record to one state. Nothing happens while a
// control it needs is missing or an auto setup is pending.
void CDuiView::SetTriggerOn(bool on, int item)
{
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboTrigger");
    if (!combo || !FindControl(L"btnT") || !FindControl(L"btnChannelT") || autoSetupPending_)
        return;
    // The combo's own notification comes back here: the outer call finishes the round.
    if (settingTrigger_ > 0)
        return;
    // SelectItem below raises OnComboTriggerChange, which calls this method again, and the count
    // turns that inner call away. It must drop back before the method ends, so a return between
    // the two would block each later call.
    ++settingTrigger_;
    triggerOn_ = on;
    EnableTriggerPosition(on);
    // Without the combo in view the record is written here. Otherwise the combo's handler writes
    // it, with the item as the sweep mode.
    if (areaCollapsed_ || !channelLayoutShown_) {
        {
            std::lock_guard lock(settingsMutex_);
            trigger_.sweepMode = on ? SWEEP_AUTO : SWEEP_OFF;
            if (on && trigger_.kind == TRIG_NONE)
                trigger_.kind = TRIG_EDGE;
        }
        PushSettingsBlock(STORE_TRIGGER);
    } else {
        combo->SelectItem(item);
    }
    SetImage(L"btnT", on ? L"images/t_on.png" : L"images/t_off.png");
    SetImage(L"btnChannelT", on ? L"images/T1.png" : L"images/T2.png");
    --settingTrigger_;
    CommitSettings();
}

void CDuiView::OnComboTriggerChange(Kit::TNotifyUI& msg)
{
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    if (!combo || combo->GetCurSel() < 0)
        return;
    const bool byUser = combo->SelectedByUser();
    const int a = combo->GetCurSel();
    SetTriggerOn(a != 0, a);
    // Repeated here because SetTriggerOn may have returned early, as an inner call or for a
    // missing control.
    EnableTriggerPosition(a != 0);
    {
        std::lock_guard lock(settingsMutex_);
        // The item index is stored as the sweep mode, where 0 counts as off. A trigger that has no
        // kind yet starts as edge at position 0.5 with direction 0.
        trigger_.sweepMode = a;
        if (trigger_.kind == TRIG_NONE) {
            trigger_.position = 0.5f;
            trigger_.kind = TRIG_EDGE;
            trigger_.direction = 0;
        }
    }
    // This also pushes the trigger block, which is how the new sweep mode reaches the store.
    ShowTriggerPosition();
    if (byUser)
        CommitSettings();
}

void CDuiView::OnComboChannelTChange(Kit::TNotifyUI& msg)
{
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    if (!combo)
        return;
    const int a = combo->GetCurSel();
    {
        std::lock_guard lock(settingsMutex_);
        // Also ends the notification that UpdateTriggerSourceCombo causes by selecting the source
        // already recorded, which would otherwise push and commit once more.
        if (a < 0 || a == trigger_.source)
            return;
        trigger_.source = a;
    }
    PushSettingsBlock(STORE_TRIGGER);
    CommitSettings();
}

void CDuiView::ShowTriggerOnState()
{
    int sweep = 0;
    {
        std::lock_guard lock(settingsMutex_);
        sweep = trigger_.sweepMode;
    }
    // Showing the state is no choice: the combo raises nothing. The T buttons' flag follows,
    // so their next press turns the shown state round.
    if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboTrigger"))
        combo->SelectItem(sweep, false, false);
    triggerOn_ = sweep != 0;
    SetImage(L"btnT", sweep != 0 ? L"images/t_on.png" : L"images/t_off.png");
    SetImage(L"btnChannelT", sweep != 0 ? L"images/T1.png" : L"images/T2.png");
    ShowTriggerSettingImage();
    // Outside scope mode the position controls stay disabled even with a trigger on.
    EnableTriggerPosition(sweep != 0 && displayMode_ == MODE_SCOPE);
}

// Offers the channels that are on as trigger sources. Moving the selection raises
// OnComboChannelTChange, which takes the lock and writes the source, so the selection is made from
// copies with the lock released.
void CDuiView::UpdateTriggerSourceCombo()
{
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboChannelT");
    if (!combo)
        return;
    ChannelSettings channels;
    int source = 0;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        source = trigger_.source;
    }
    bool any = false;
    for (int c = 0; c < kChannelCount && c < combo->GetCount(); ++c) {
        const bool on = ChannelIsOn(channels[std::size_t(c)]);
        combo->GetItemAt(c)->SetVisible(on);
        any = any || on;
    }
    if (any) {
        combo->SelectItem(TriggerSourceChannel(channels, source));
        combo->SetEnabled(true);
    } else if (source >= 0 && source < combo->GetCount()) {
        // With no channel on, the recorded source stays visible in a disabled combo, so the combo
        // does not end up with its selected item hidden.
        combo->GetItemAt(source)->SetVisible(true);
        combo->SelectItem(source);
        combo->SetEnabled(false);
    }
    ClampTriggerLevels();
}

void CDuiView::ClampTriggerLevels()
{
    {
        std::lock_guard lock(settingsMutex_);
        // A source out of range is clamped for the lookup alone, and trigger_.source keeps its
        // value. With four channels a source of 7 would look at channel 3.
        const int source = std::clamp(trigger_.source, 0, kChannelCount - 1);
        const ChannelValueRecord& c = channels_[std::size_t(source)];
        // Under an automatic range the limits follow the range last found for the channel.
        const int code = IsRangeAuto(c.rangeCode) ? autoRanges_[std::size_t(source)].rangeCode : c.rangeCode;
        Tessaryn::ClampTriggerLevels(trigger_, TriggerLevelLimits(code, c.probeIndex, probeMap_));
    }
    // Pushed even when no level moved, because ApplyTriggerSourceRule relies on it to store a new
    // source.
    PushSettingsBlock(STORE_TRIGGER);
}

// Disabling moves the combo to item 0, whose handler switches the trigger off. Enabling does not
// bring the earlier sweep mode back.
void CDuiView::EnableTriggerControls(bool enable)
{
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboTrigger");
    if (!combo || !FindControl(L"comboChannelT") || !FindControl(L"btnTriggerSetting"))
        return;
    EnableControl(L"btnTriggerSetting", enable);
    if (!enable)
        combo->SelectItem(0);
    ShowTriggerSettingImage();
}

// The image depends on the record and on whether the button is enabled, so this has to follow a
// change of either.
void CDuiView::ShowTriggerSettingImage()
{
    Kit::CControlUI* button = FindControl(L"btnTriggerSetting");
    if (!button)
        return;
    TriggerRecord trigger;
    {
        std::lock_guard lock(settingsMutex_);
        trigger = trigger_;
    }
    button->SetAttribute(L"normalimage", TriggerSettingImage(trigger, button->IsEnabled()));
}

void CDuiView::ShowTriggerControls(bool show)
{
    for (const wchar_t* name : {L"btnChannelT", L"btnT", L"comboTrigger", L"comboChannelT", L"btnTriggerSetting"})
        if (Kit::CControlUI* c = FindControl(name)) {
            c->SetEnabled(show);
            c->SetVisible(show);
        }
    for (const wchar_t* name : {L"EditTrigger", L"EditAdvanced"})
        if (Kit::CControlUI* c = FindControl(name))
            c->SetVisible(show);
    int sweep = 0;
    {
        std::lock_guard lock(settingsMutex_);
        sweep = trigger_.sweepMode;
    }
    // The mode alone decides about the controls above; the position controls need a trigger that
    // is on as well.
    EnableTriggerPosition(show && sweep != 0);
}

void CDuiView::OnBtnTrigPerUpClicked(Kit::TNotifyUI&)
{
    {
        std::lock_guard lock(settingsMutex_);
        trigger_.position = StepTriggerPosition(trigger_.position, true);
    }
    ShowTriggerPosition();
    CommitSettings();
}

void CDuiView::OnBtnTrigPerDownClicked(Kit::TNotifyUI&)
{
    {
        std::lock_guard lock(settingsMutex_);
        trigger_.position = StepTriggerPosition(trigger_.position, false);
    }
    ShowTriggerPosition();
    CommitSettings();
}

void CDuiView::OnEditTrigPercentChange(Kit::TNotifyUI&)
{
    Kit::CControlUI* edit = FindControl(L"EditTrigPercent");
    if (!edit)
        return;
    const std::wstring text = edit->GetText();
    const float x = ParseTriggerPercent(text);
    bool changed = false;
    {
        std::lock_guard lock(settingsMutex_);
        // The text the box shows stands for the position as it is (which it rounds).
        if (text == TriggerPercentText(trigger_.position))
            return;
        // Differences up to 0.00001 count as none: 0.300001 read against 0.3 commits nothing. The
        // box is rewritten all the same, so the typed text takes its usual form.
        changed = std::fabs(x - trigger_.position) > 0.00001f;
        if (changed)
            trigger_.position = x;
    }
    ShowTriggerPosition();
    if (changed)
        CommitSettings();
}

// Two steps in one: the box is rewritten and the trigger block pushed, so callers store a changed
// sweep mode or position by it. ShowTriggerPositionText does the text alone.
void CDuiView::ShowTriggerPosition()
{
    ShowTriggerPositionText();
    PushSettingsBlock(STORE_TRIGGER);
}

void CDuiView::ShowTriggerPositionText()
{
    float position = 0.5f;
    {
        std::lock_guard lock(settingsMutex_);
        position = trigger_.position;
    }
    if (Kit::CControlUI* edit = FindControl(L"EditTrigPercent"))
        edit->SetText(TriggerPercentText(position));
}

void CDuiView::EnableTriggerPosition(bool enable)
{
    for (const wchar_t* name : {L"BtnTrigPerUp", L"BtnTrigPerDown", L"EditTrigPercent"})
        EnableControl(name, enable);
}

// ---- readouts, panel geometry and clock

void CDuiView::OnBtnDeployClicked(Kit::TNotifyUI&)
{
    Kit::CControlUI* area = FindControl(L"vChannelParamSetingArea");
    // While the area was collapsed, changes could reach the records without moving the combos, so
    // the controls are brought up to date on opening. The clock belongs to the collapsed display
    // and stops.
    if (areaCollapsed_) {
        areaCollapsed_ = false;
        if (area)
            area->SetVisible(true);
        SetImage(L"btnDeploy", L"Pop/DeployUp.png");
        SetImage(L"btnChannelDeploySet", L"Pop/DeployDown.png");
        SyncChannelControls();
        HideInfoPanels();
        clock_.Stop();
        return;
    }
    // Set before ShowInfoPanels, because ShowReadouts fills the channel and FFT texts just while
    // the area is collapsed.
    areaCollapsed_ = true;
    if (area)
        area->SetVisible(false);
    SetImage(L"btnDeploy", L"Pop/DeployDown.png");
    SetImage(L"btnChannelDeploySet", L"Pop/DeployUp.png");
    ShowInfoPanels();
    StartClock();
}

void CDuiView::OnBtnExpandClicked(Kit::TNotifyUI&)
{
    if (Kit::CControlUI* c = FindControl(L"ProperLayout"))
        c->SetVisible(false);
    if (Kit::CControlUI* c = FindControl(L"ChannelLayout"))
        c->SetVisible(true);
    channelLayoutShown_ = true;
    SetRightPanelWidth(kRightPanelWidth);
    // While the panel was shrunk the channel buttons changed records without the combos, which
    // catch up here. With the area still collapsed that is left to OnBtnDeployClicked.
    if (!areaCollapsed_)
        SyncChannelControls();
}

void CDuiView::OnBtnShrinkClicked(Kit::TNotifyUI&)
{
    if (Kit::CControlUI* c = FindControl(L"ProperLayout"))
        c->SetVisible(true);
    if (Kit::CControlUI* c = FindControl(L"ChannelLayout"))
        c->SetVisible(false);
    channelLayoutShown_ = false;
    SetRightPanelWidth(kShrunkPanelWidth);
}

void CDuiView::SetRightPanelWidth(int width)
{
    // The panel keeps the width the views leave it, so its "<" stays in reach when shrunk.
    if (Kit::CControlUI* panel = FindControl(L"rightPanel"))
        panel->SetFixedWidth(width);
    rightPanelWidth_ = width;
    ArrangeWaveTabs();
}

void CDuiView::SyncChannelControls()
{
    if (autoSetupPending_)
        return;
    ChannelSettings channels;
    ProbeRangeMap map;
    int sweep = 0;
    {
        // One set of copies, the probe map included, serves the loop. That is why it calls the
        // namespace's RangeListPosition with its own map instead of the member, which would lock
        // for each channel.
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        map = probeMap_;
        sweep = trigger_.sweepMode;
    }
    // The controls are brought to the records; nothing is applied again.
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelValueRecord& ch = channels[std::size_t(c)];
        if (auto* probes = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", c)))
            probes->SelectItem(ch.probeIndex, false, false);
        auto* ranges = FindControlAs<Kit::CComboUI>(Named(L"comboChannel", c));
        // The list is labelled before the range is selected, since labelling may move the
        // selection. A user probe missing from the map leaves the labels as they are.
        if (ch.probeIndex < kBuiltinProbeKinds) {
            ShowProbeRanges(ranges, ch.probeIndex);
        } else if (ProbeListKind(ch.probeIndex, map) >= 0) {
            const UserProbeEntry& e = map.at(ch.probeIndex);
            LabelUserProbeRanges(ranges, e.baseKind, e.gradient, e.offset, e.unit);
        }
        if (ranges)
            ranges->SelectItem(ChannelIsOn(ch) ? Tessaryn::RangeListPosition(ch.rangeCode, ch.probeIndex, map) : 0,
                               false, false);
        // Silent, because OnComboModeChange would push and commit the channels for a mere display.
        SelectCouplingItem(FindControlAs<Kit::CComboUI>(Named(L"comboMode", c)), ch.coupling, false);
        ShowChannelScale(c);
    }
    if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboTrigger"))
        combo->SelectItem(sweep, false, false);
    const bool on = sweep != 0 || triggerOn_;
    SetImage(L"btnT", on ? L"images/t_on.png" : L"images/t_off.png");
    SetImage(L"btnChannelT", on ? L"images/T1.png" : L"images/T2.png");
}

void CDuiView::StartClock()
{
    for (const wchar_t* name : {L"TextCatchData", L"TextCatchTimeData"})
        if (Kit::CControlUI* c = FindControl(name))
            c->SetVisible(true);
    Kit::CControlUI* date = FindControl(L"TextCatchData");
    Kit::CControlUI* time = FindControl(L"TextCatchTimeData");
    // The callback keeps both pointers, either of which may be null, so the labels must exist as
    // long as the clock runs. Opening the area again stops it.
    const bool started = clock_.Start([date, time](const std::tm& now) {
        if (date)
            date->SetText(ClockDateText(now));
        if (time)
            time->SetText(ClockTimeText(now));
    });
    if (!started)
        Kit::MessageBox(GetHWND(), Text(2403), L"Tessaryn", Kit::MB_OK);
}

void CDuiView::ShowInfoPanels()
{
    ChannelSettings channels;
    AutoRangeResults results;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        results = autoRanges_;
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelValueRecord& ch = channels[std::size_t(c)];
        // While an auto setup is pending the found range is shown in place of the recorded one.
        // Otherwise an automatic code gives way to the found range below: recorded automatic with
        // 6 found shows 6.
        int code = autoSetupPending_ ? results[std::size_t(c)].rangeCode : ch.rangeCode;
        // A channel that is off is passed over, not hidden; ShowChannelInfo sets the visibility
        // both ways.
        if (IsRangeOff(code))
            continue;
        if (IsRangeAuto(code))
            code = results[std::size_t(c)].rangeCode;
        ShowChannelRangeInfo(c, code, ch.probeIndex, ch.coupling);
    }
    if (Kit::CControlUI* c = FindControl(L"VFFTData"))
        c->SetVisible(displayMode_ == MODE_FREQUENCY);
    if (Kit::CControlUI* c = FindControl(L"VCatchData"))
        c->SetVisible(true);
    RefreshReadouts();
}

void CDuiView::HideInfoPanels()
{
    for (const wchar_t* name : {L"VFFTData", L"VChannelAData", L"VChannelBData", L"VChannelCData", L"VChannelDData",
                                L"VCatchData"})
        if (Kit::CControlUI* c = FindControl(name))
            c->SetVisible(false);
}

void CDuiView::ShowChannelRangeInfo(int channel, int code, int probe, int coupling)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    std::optional<std::wstring> range;
    {
        std::lock_guard lock(settingsMutex_);
        range = ChannelRangeText(code, probe, probeMap_);
    }
    // A code and probe without a range text leave the channel's block as it was, shown or hidden.
    if (!range)
        return;
    if (Kit::CControlUI* c = FindControl(Named(L"TextChannel", channel, L"Data")))
        c->SetText(Text(1200 + channel));
    if (Kit::CControlUI* c = FindControl(Named(L"TextScope", channel, L"Data")))
        c->SetText(*range);
    // 1208 is also the text of the "_AC" combo item and 1209 that of "_DC", so a coupling other
    // than 0 reads as AC.
    if (Kit::CControlUI* c = FindControl(Named(L"TextChannel", channel, L"CouplingData")))
        c->SetText(Text(coupling ? 1208 : 1209));
    if (Kit::CControlUI* c = FindControl(Named(L"VChannel", channel, L"Data")))
        c->SetVisible(true);
}

// The samples argument counts in digital mode alone. Scope mode takes rate and points from the
// store's time-base row, and frequency mode works both out from the FFT settings.
void CDuiView::ShowReadouts(int mode, int samples)
{
    if (mode == MODE_SCOPE) {
        const TimeBaseRecord row = GetScopeStateStore().GetSection<STORE_TIMEBASE_ROW>();
        ShowSampleInfo(row.effectiveRate, row.effectivePoints);
    } else if (mode == MODE_DIGITAL) {
        int rateIndex = 0;
        {
            std::lock_guard lock(settingsMutex_);
            rateIndex = digitalOptions_.sampleRateIndex;
        }
        ShowSampleInfo(DigitalSampleRate(rateIndex), samples);
    } else if (mode == MODE_FREQUENCY) {
        FftSettings fft;
        {
            std::lock_guard lock(settingsMutex_);
            fft = fftSettings_;
        }
        // Rate and points are both doubled, so 4096 points read as 8192. Each is widened before
        // the product, which keeps the doubling out of int arithmetic.
        ShowSampleInfo(double(FftRangeSampleRate(fft.rangeIndex)) * 2.0, (long long)fft.points * 2);
    }
    if (!areaCollapsed_)
        return;
    ShowChannelInfo();
    const ViewCounts counts = GetScopeStateStore().GetSection<STORE_VIEW_COUNTS>();
    // Follows the spectrum views counted in the store, not the mode, as ShowScopeFftInfo fills the
    // same texts outside frequency mode.
    if (Kit::CControlUI* c = FindControl(L"VFFTData"))
        c->SetVisible(counts.spectrumViews != 0);
    if (mode == MODE_FREQUENCY)
        ShowFftInfo();
    else
        ShowScopeFftInfo();
}

void CDuiView::ShowChannelInfo()
{
    ChannelSettings channels;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelValueRecord& ch = channels[std::size_t(c)];
        if (Kit::CControlUI* v = FindControl(Named(L"VChannel", c, L"Data")))
            v->SetVisible(ChannelIsOn(ch));
        if (Kit::CControlUI* t = FindControl(Named(L"TextChannel", c, L"Data")))
            t->SetText(Text(1200 + c));
        if (Kit::CControlUI* t = FindControl(Named(L"TextChannel", c, L"CouplingData")))
            t->SetText(Text(ch.coupling ? 1208 : 1209));
        // Just the automatic range is written here, over a found range that ShowInfoPanels may
        // have put there. A fixed range's text comes from ShowChannelRangeInfo.
        if (IsRangeAuto(ch.rangeCode))
            if (Kit::CControlUI* t = FindControl(Named(L"TextScope", c, L"Data")))
                t->SetText(Text(1206));
    }
}

void CDuiView::ShowSampleInfo(double rate, long long count)
{
    const SampleReadout texts = SampleReadoutTexts(rate, count);
    if (Kit::CControlUI* c = FindControl(L"TextSamplesTimeData"))
        c->SetText(texts.interval);
    if (Kit::CControlUI* c = FindControl(L"TextSampleRateData"))
        c->SetText(texts.rate + Text(3009));
    if (Kit::CControlUI* c = FindControl(L"TextSampleIndexData"))
        c->SetText(texts.count);
}

namespace {

void ShowFftTexts(CDuiView& window, const FftReadout& r)
{
    // A window key of 0 stands for no window name: the text is emptied and the key is not looked
    // up.
    const std::pair<const wchar_t*, std::wstring> texts[] = {
        {L"TextFFTWindowData", r.windowKey ? Text(r.windowKey) : std::wstring()},
        {L"TextFFTVBinsIndexData", r.bins},
        {L"TextBinWidthData", r.binWidth},
        {L"TextOnTimeGateData", r.gate},
    };
    for (const auto& [name, text] : texts)
        if (Kit::CControlUI* c = window.FindControl(name))
            c->SetText(text);
}

} // namespace

void CDuiView::ShowFftInfo()
{
    FftSettings fft;
    {
        std::lock_guard lock(settingsMutex_);
        fft = fftSettings_;
    }
    ShowFftTexts(*this, FrequencyFftReadout(fft));
}

void CDuiView::ShowScopeFftInfo()
{
    FftSettings fft;
    {
        std::lock_guard lock(settingsMutex_);
        fft = fftSettings_;
    }
    // Unlike the frequency mode's readout, this one also depends on the time-base row in the
    // store.
    ShowFftTexts(*this, ScopeFftReadout(fft, GetScopeStateStore().GetSection<STORE_TIMEBASE_ROW>()));
}

void CDuiView::LoadControlTexts()
{
    struct Entry {
        const wchar_t* name;
        int text;     // 0: none
        int tooltip;  // 0: none
    };
    static const Entry entries[] = {
        {L"btnMin", 0, 1000}, {L"btnMax", 0, 1001}, {L"btnRestore", 0, 1002}, {L"btnClose", 0, 1003},
        {L"btnFile", 1010, 0}, {L"btnEdit", 1011, 0}, {L"btnMeasure", 1012, 0}, {L"btnTool", 1013, 0},
        {L"btnHelp", 1015, 0}, {L"btnMode", 1016, 0},
        {L"btnA", 0, 1200}, {L"btnB", 0, 1201}, {L"btnC", 0, 1202}, {L"btnD", 0, 1203}, {L"btnT", 0, 2321},
        {L"btnConfig", 0, 1030}, {L"btnHome", 0, 1031}, {L"comboTime", 0, 1032}, {L"btnSelect", 0, 1033},
        {L"btnHand", 0, 1034}, {L"btnZoomIn", 0, 1035}, {L"btnZoomOut", 0, 1036}, {L"btnWindowZoomOut", 0, 1037},
        {L"btnFullWnd", 0, 1038}, {L"btnUndo", 0, 1039}, {L"btnStart", 0, 1040}, {L"btnStop", 0, 1041},
        {L"btnBufferBack", 0, 1045}, {L"btnBufferFront", 0, 1046}, {L"btnScopeMode", 0, 1047},
        {L"btnAfterGlowMode", 0, 1048}, {L"btnfrequencyMode", 0, 1049}, {L"btnDigitalMode", 0, 1050},
        {L"comboFFTRange", 0, 1052}, {L"comboTrigger", 0, 2321}, {L"comboChannelT", 0, 1110},
        {L"btnTriggerSetting", 0, 1111},
        {L"comboNo", 1100, 0}, {L"comboAuto", 1101, 0}, {L"comboReiteration", 1102, 0}, {L"comboSingleness", 1103, 0},
        {L"EditTrigger", 2321, 0}, {L"EditAdvanced", 1044, 0},
        {L"LABELChannelDeploySet", 3000, 0}, {L"LabelPropertyTitle", 3001, 0}, {L"btnExpand", 0, 3001},
        {L"TextSamplesTime", 3002, 0}, {L"TextSampleRate", 3003, 0}, {L"TextSampleIndex", 3004, 0},
        {L"TextFFTWindow", 2302, 0}, {L"TextFFTVBinsIndex", 3005, 0}, {L"TextBinWidth", 3006, 0},
        {L"TextOnTimeGate", 3007, 0}, {L"TextCatch", 3010, 0},
        {L"EditTrigPercent", 0, 1051}, {L"EditSampleRateSelect", 0, 3004},
    };
    for (const Entry& e : entries)
        if (Kit::CControlUI* c = FindControl(e.name)) {
            // A 0 leaves what the control already has: comboTime gets a tooltip and keeps its
            // text.
            if (e.text)
                c->SetText(Text(e.text));
            if (e.tooltip)
                c->SetToolTip(Text(e.tooltip));
        }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // The names are built from the channel's letter: for channel 0, text 1208 goes to
        // "comboA_AC" and 1209 to "comboA_DC".
        const std::pair<std::wstring, int> texts[] = {
            {Named(L"comboItemClose", ch), 1205}, {Named(L"comboItemAuto", ch), 1206},
            {Named(L"combo", ch, L"_AC"), 1208},  {Named(L"combo", ch, L"_DC"), 1209},
            {Named(L"TextChannel", ch), 1122},    {Named(L"TextScope", ch), 3008},
            {Named(L"TextChannel", ch, L"Coupling"), 1207},
        };
        for (const auto& [name, key] : texts)
            if (Kit::CControlUI* c = FindControl(name))
                c->SetText(Text(key));
        const std::pair<std::wstring, int> tips[] = {
            {Named(L"comboChannel", ch), 1204}, {Named(L"comboMode", ch), 1207}, {Named(L"comboVolageSpy", ch), 1830}};
        for (const auto& [name, key] : tips)
            if (Kit::CControlUI* c = FindControl(name))
                c->SetToolTip(Text(key));
    }
    if (Kit::CControlUI* c = FindControl(L"TextCatchTime"))
        c->SetText(Text(2319) + L" :");
    if (Kit::CControlUI* c = FindControl(L"btnAfterGlowMode"))
        c->SetVisible(false);
    // Disabled at first; ShowTriggerControls enables them when it is called for scope mode.
    for (const wchar_t* name : {L"btnChannelT", L"btnT", L"comboTrigger", L"comboChannelT", L"btnTriggerSetting"})
        EnableControl(name, false);
    // Just the box takes the default here. recordLength_ is not touched, and
    // ShowStoredRecordLength later writes both from the store.
    if (Kit::CControlUI* c = FindControl(L"EditSampleRateSelect"))
        c->SetText(RecordLengthList()[kDefaultRecordLengthEntry]);
}

// ---- user probes

ProbeList CDuiView::UserProbes() const
{
    // Returned by value, as in the three getters below, so the caller can work on its copy after
    // the lock is gone.
    std::lock_guard lock(settingsMutex_);
    return userProbes_;
}

ProbeRangeMap CDuiView::ProbeMap() const
{
    std::lock_guard lock(settingsMutex_);
    return probeMap_;
}

TriggerRecord CDuiView::Trigger() const
{
    std::lock_guard lock(settingsMutex_);
    return trigger_;
}

RecordLength CDuiView::CurrentRecordLength() const
{
    std::lock_guard lock(settingsMutex_);
    return recordLength_;
}

void CDuiView::PublishProbeMap()
{
    // Callers hold the run stopped: the stages read the store's map only while running.
    std::lock_guard lock(settingsMutex_);
    // Built from userProbes_, so a new list must be in place before the call, and callers must not
    // hold the lock. The window's map and the store's are equal afterwards.
    probeMap_ = BuildProbeRangeMap(userProbes_);
    GetScopeStateStore().ProbeLibrary() = probeMap_;
}

// Appends without looking at what is there, so TrimProbeCombos has to come first or the names
// appear twice. The order matters: an item's index is the probe index, so with twelve built-in
// kinds the third user probe is 14.
void CDuiView::AddUserProbeItems()
{
    const ProbeList probes = UserProbes();
    for (int c = 0; c < kChannelCount; ++c)
        if (auto* combo = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", c)))
            for (const ProbeRecord& p : probes)
                combo->AddString(p.name);
    PublishProbeMap();
}

void CDuiView::TrimProbeCombos()
{
    for (int c = 0; c < kChannelCount; ++c) {
        auto* combo = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", c));
        if (!combo)
            continue;
        // A combo on a user probe moves to the default kind before that item goes. The move raises
        // OnVolageSpyChange, so the channel's record lets go of the probe too.
        if (combo->GetCurSel() >= kBuiltinProbeKinds)
            combo->SelectItem(kDefaultProbeKind);
        while (combo->GetCount() > kBuiltinProbeKinds)
            combo->RemoveAt(combo->GetCount() - 1);
    }
}

void CDuiView::ApplyLoadedSettings(const ProbeList& probes)
{
    ScopeStateStore& store = GetScopeStateStore();
    // The combo handlers raised below push the window's channels and trigger over the stored ones.
    // The stored sections are therefore kept here and put back at the end, and a push added after
    // that would undo it.
    const ChannelSettings keptChannels = store.GetSection<STORE_CHANNELS>();
    const TriggerRecord keptTrigger = store.GetSection<STORE_TRIGGER>();
    {
        std::lock_guard lock(settingsMutex_);
        for (auto& c : channels_)
            c.rangeCode = 0;
        userProbes_ = probes;
    }
    TrimProbeCombos();
    AddUserProbeItems();
    store.SetSection<STORE_CHANNELS>(keptChannels);
    store.SetSection<STORE_TRIGGER>(keptTrigger);
}

void CDuiView::OnMenuProbeClicked(Kit::TNotifyUI&)
{
    // The run must be stopped and idle before the list changes, as PublishProbeMap expects. It
    // stays stopped after Cancel too.
    stopped_ = true;
    HubStop(true);
    WaitForIdle();
    const std::optional<ProbeDialogResult> result = RunProbeDialog(UserProbes(), GetHWND());
    if (!result)
        return;  // Cancel or close: nothing changes and nothing is written
    ApplyProbeDialogResult(result->userList);
    // The library is written from its own copy; the window's list may change meanwhile.
    SaveCustomProbesLater(UserProbes());
}

void CDuiView::ApplyProbeDialogResult(const ProbeList& probes)
{
    ProbeList before;
    std::array<int, kChannelCount> probeOf{};
    {
        std::lock_guard lock(settingsMutex_);
        before = userProbes_;
        // Probe indexes count through the list, so a changed list can shift them: with twelve
        // built-in kinds the second user probe is 13, and 12 once the first is deleted. The new
        // indexes are worked out while both lists are at hand.
        for (int c = 0; c < kChannelCount; ++c)
            probeOf[std::size_t(c)] = RemapProbeIndex(channels_[std::size_t(c)].probeIndex, before, probes);
        userProbes_ = probes;
    }
    // Items follow the list: twelve built-in kinds, then one per user probe in list order.
    for (int c = 0; c < kChannelCount; ++c) {
        auto* combo = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", c));
        if (!combo)
            continue;
        while (combo->GetCount() > kBuiltinProbeKinds)
            combo->RemoveAt(combo->GetCount() - 1);
        for (const ProbeRecord& p : probes)
            combo->AddString(p.name);
    }
    // The map must match the new list before the loop below looks up kinds and range positions in
    // it.
    PublishProbeMap();
    for (int c = 0; c < kChannelCount; ++c) {
        const int probe = probeOf[std::size_t(c)];
        int code = 0;
        {
            std::lock_guard lock(settingsMutex_);
            channels_[std::size_t(c)].probeIndex = probe;
            code = channels_[std::size_t(c)].rangeCode;
        }
        if (auto* combo = FindControlAs<Kit::CComboUI>(Named(L"comboVolageSpy", c)))
            combo->SelectItem(probe, false, false);
        auto* ranges = FindControlAs<Kit::CComboUI>(Named(L"comboChannel", c));
        const ProbeRangeMap map = ProbeMap();
        if (probe < kBuiltinProbeKinds) {
            ShowProbeRanges(ranges, probe);
        } else if (ProbeListKind(probe, map) >= 0) {
            const UserProbeEntry& e = map.at(probe);
            LabelUserProbeRanges(ranges, e.baseKind, e.gradient, e.offset, e.unit);
        }
        // The position comes from the recorded range code, not from the combo's selection, because
        // the probe's list may have changed under it. A channel that is off goes to item 0.
        const int position = IsRangeOff(code) ? 0 : RangeListPosition(code, probe);
        if (ranges)
            ranges->SelectItem(position, false, false);
        // The combos above were moved silently, so the range is applied by this call, whether or
        // not a selection moved.
        OnMsgInputAreaChange(position, probe, c);
    }
    PushSettingsBlock(STORE_CHANNELS);
}

} // namespace Tessaryn
