/*
 * Runs the decode settings window on a working copy of four channel records that InitWindow reads
 * from the store and the OK handler writes back. Control names tie it together: a handler takes
 * the row and threshold from the sender's name, and the protocol's field table says which field of
 * the record to change. Choosing a row, a protocol or a decode check box goes through
 * ProtocolSelected, which sets the current channel and protocol and refills the panel. The panel
 * handlers then write to that current record, so these two members must be up to date before a
 * panel control is used.
 */
#include "decode/SerialDecodeDlg.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "decode/AdvancedSetDialogs.h"
#include "decode/DecodePanelTables.h"

namespace Tessaryn {

using namespace Kit;

namespace {

// Indexed directly by RowName without a range check, so a row passed there must be 0 to 3.
constexpr const wchar_t* kLetters[4] = {L"A", L"B", L"C", L"D"};
constexpr const wchar_t* kRowColour = L"#FFB0C4DE";
constexpr const wchar_t* kRowPlain = L"#FFF2F0F0";

std::wstring RowName(const wchar_t* stem, int row) { return stem + std::wstring(kLetters[row]); }

// The channel row a control name belongs to ("comboSelectProtocolC" -> 2), -1 for none.
int RowOfName(const std::wstring& name, const wchar_t* stem)
{
    for (int row = 0; row < 4; ++row)
        if (name == RowName(stem, row))
            return row;
    return -1;
}

// Line row (0-2) and which of its two thresholds a panel control edits: "EditThreshold21" ->
// row 1, first; -1 when the name is none of them.
int LineRowOf(const std::wstring& name, const wchar_t* stem, int& which)
{
    // The stem must be followed by exactly two characters, which makes the two index reads below
    // valid.
    const std::wstring s = stem;
    if (name.size() != s.size() + 2 || name.compare(0, s.size(), s) != 0)
        return -1;
    // The first digit is the row and the second the threshold, both counted from 1 in the name.
    // "EditThreshold32" gives row 2 and which 1.
    const int row = name[s.size()] - L'1';
    // Written before the range test, so `which` can hold a meaningless value when -1 is returned;
    // callers must test the row first.
    which = name[s.size() + 1] - L'1';
    return row >= 0 && row <= 2 && (which == 0 || which == 1) ? row : -1;
}

}  // namespace

// The bit rate is bound to Return and loss of focus, not to each text change, because its handler
// puts the stored number back when the text doesn't parse, which would overwrite a half-typed
// entry. A new control needs both an entry here and a name that its handler can take apart.
DUI_BEGIN_MESSAGE_MAP(CSerialDecodeDlg, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_CLICK_CTRNAME(L"btnAdvancedSettings", OnBtnAdvancedSettingsClicked)
DUI_ON_CLICK_CTRNAME(L"btnAutoSetup", OnBtnAutoSetupClicked)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxDemoA", OnCheckDecodeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxDemoB", OnCheckDecodeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxDemoC", OnCheckDecodeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxDemoD", OnCheckDecodeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxThreshold12", OnThresholdCheckChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxThreshold22", OnThresholdCheckChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxThreshold31", OnThresholdCheckChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxThreshold32", OnThresholdCheckChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckBoxTable", OnCheckTableChanged)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectProtocolA", OnComboProtocolSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectProtocolB", OnComboProtocolSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectProtocolC", OnComboProtocolSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectProtocolD", OnComboProtocolSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChnl1", OnComboSourceSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChnl2", OnComboSourceSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChnl3", OnComboSourceSelect)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectTableshow", OnComboTableShowSelect)
DUI_ON_RETURN_CTRNAME(L"LabelBateInfo", OnBitRateEdited)
DUI_ON_KILLFOCUS_CTRNAME(L"LabelBateInfo", OnBitRateEdited)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditThreshold11", OnThresholdEdited)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditThreshold12", OnThresholdEdited)
DUI_ON_RETURN_CTRNAME(L"EditThreshold21", OnThresholdEdited)
DUI_ON_KILLFOCUS_CTRNAME(L"EditThreshold21", OnThresholdEdited)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditThreshold22", OnThresholdEdited)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditThreshold31", OnThresholdEdited)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditThreshold32", OnThresholdEdited)
DUI_END_MESSAGE_MAP()

CSerialDecodeDlg::CSerialDecodeDlg(ScopeStateStore* store, const CResourceConfig* texts)
    : CDuiLib_XMLWnd(L"UIXml/SerialDecodeUI.xml"), store_(store ? *store : GetScopeStateStore()), texts_(texts)
{
    // Starts with the store's ranges so that the dialog works without a further call;
    // RunDecodeSettingsDialog replaces them with the caller's. The decode records are not read
    // until InitWindow.
    SetChannelRanges(store_.GetSection<STORE_CHANNELS>(), store_.GetSection<STORE_AUTO_RANGE>());
}

const std::wstring& CSerialDecodeDlg::Text(int key) const
{
    // The process-wide texts are looked up at each call when no configuration was given, so texts_
    // may stay null for the whole life of the dialog.
    return (texts_ ? *texts_ : GetResourceConfig()).GetPromptText(key);
}

// Keeps one resolved code per channel, which later decides whether the row is enabled and whether
// the channel is offered as a source. For example, if channel 1 has code 35 and automatic ranging
// chose 7, then rangeCodes_[1] becomes 7.
void CSerialDecodeDlg::SetChannelRanges(const ChannelSettings& channels, const AutoRangeResults& autoRanges)
{
    for (std::size_t ch = 0; ch < 4; ++ch) {
        int code = channels[ch].rangeCode;
        if (code == 1 || code == 35)  // an automatic range: the range automatic ranging chose
            code = autoRanges[ch].rangeCode;
        rangeCodes_[ch] = code;
    }
}

int CSerialDecodeDlg::RowAtPoint(int x, int y)
{
    // Both ends of a band belong to it and the bands touch without overlapping: y 118 is row 1, y
    // 119 is row 2, and y 77 is no row. These are fixed client coordinates, so moving the rows in
    // the layout means changing them here too.
    static constexpr int bands[4][2] = {{78, 98}, {99, 118}, {119, 138}, {139, 158}};
    if (x < 6 || x > 377)
        return -1;
    for (int row = 0; row < 4; ++row)
        if (y >= bands[row][0] && y <= bands[row][1])
            return row;
    return -1;
}

// Like the two setters after it, this skips a name the layout doesn't contain, so callers can run
// through lists of names without checking each control.
void CSerialDecodeDlg::SetVisible(const std::wstring& name, bool visible)
{
    if (CControlUI* c = FindControl(name))
        c->SetVisible(visible);
}

void CSerialDecodeDlg::SetEnabled(const std::wstring& name, bool enabled)
{
    if (CControlUI* c = FindControl(name))
        c->SetEnabled(enabled);
}

void CSerialDecodeDlg::SetText(const std::wstring& name, const std::wstring& text)
{
    if (CControlUI* c = FindControl(name))
        c->SetText(text);
}

void CSerialDecodeDlg::ShowContainers(bool show)
{
    SetVisible(L"ProtocolContainer", show);
    SetVisible(L"DisplayContainer", show);
}

void CSerialDecodeDlg::InitWindow()
{
    static constexpr std::pair<const wchar_t*, int> texts[] = {
        {L"LabelSerialDecodeTitle", 1343}, {L"LabelScaleName", 1122}, {L"LabelScale1", 1901},
        {L"LabelScale2", 1902},            {L"LabelInfoProtocolSettings", 1904},
        {L"LabelInfoDisplaySettings", 1905}, {L"LabelTable", 1910},  {L"LabelShowInfo", 1911},
        {L"LabelInfo", 1908},              {L"btnAutoSetup", 1914},  {L"listHex", 1917},
        {L"listBinary", 1918},             {L"btnOK", 1450},         {L"btnCancel", 1451},
        {L"LabelInfoBaudRate", 1912},      {L"LabelChannelName0", 1122}, {L"LabelChannelName1", 1122},
        {L"LabelThreshold01", 1906},       {L"LabelThreshold1", 1906}, {L"LabelThreshold02", 1907},
        {L"LabelThreshold2", 1907},        {L"btnAdvancedSettings", 1920}};
    for (const auto& [name, key] : texts)
        SetText(name, Text(key));
    static constexpr std::pair<const wchar_t*, int> tips[] = {
        {L"btnAutoSetup", 1914}, {L"comboSelectTableshow", 1916}, {L"btnOK", 1450}, {L"btnCancel", 1451}};
    for (const auto& [name, key] : tips)
        if (CControlUI* c = FindControl(name))
            c->SetToolTip(Text(key));

    // The working copy must be loaded before the loops below, which set the combos and check boxes
    // from it. Later edits change this copy.
    configs_ = store_.GetSection<STORE_DECODE_CONFIGS>();
    for (int row = 0; row < 4; ++row) {
        auto* combo = FindControlAs<CComboUI>(RowName(L"comboSelectProtocol", row));
        if (combo) {
            combo->SetToolTip(Text(1915));
            // The items: "none" in the language, then the protocol names in item order.
            combo->Clear();
            // Items are added in item order because the selection below uses ProtocolItemIndex as
            // a position in this list. Their texts matter too: ProtocolSelected turns the chosen
            // text back into a protocol id.
            for (int item = 0; item < kProtocolItemCount; ++item) {
                const int index = combo->AddString(item == 0 ? Text(1903) : ProtocolItemText(ProtocolOfItem(item)));
                if (CControlUI* element = combo->GetItemAt(index)) {
                    element->SetAttribute(L"textpadding", L"3,0,0,0");
                    if (item == 0)
                        element->SetName(RowName(L"listNone", row));
                }
            }
            // The last argument keeps DuiLib from sending a selection notification, so filling the
            // window doesn't run the handlers that write to the records.
            combo->SelectItem(ProtocolItemIndex(configs_[std::size_t(row)].protocolId), false, false);
        }
        if (auto* check = FindControlAs<CCheckBoxUI>(RowName(L"CheckBoxDemo", row)))
            check->SetCheck(configs_[std::size_t(row)].enabled != 0, false);
    }
    // The panel opens on the first channel with a protocol, whether or not its decoding is
    // enabled. With protocols 0, 3, 5, 0 it shows channel 1 with protocol 3; with four zeros the
    // panel is hidden and the current channel and protocol stay 0.
    bool shown = false;
    for (int ch = 0; ch < 4; ++ch) {
        EnableChannelRow(ch, !IsRangeOff(rangeCodes_[std::size_t(ch)]));
        const int protocol = configs_[std::size_t(ch)].protocolId;
        if (!shown && protocol != 0) {
            shown = true;
            ShowContainers(true);
            ShowProtocolPanel(ch, protocol);
            currentProtocol_ = protocol;
            currentChannel_ = ch;
        }
    }
    if (!shown)
        ShowContainers(false);
}

void CSerialDecodeDlg::EnableChannelRow(int row, bool enable)
{
    for (const wchar_t* stem : {L"LabelChannel", L"comboSelectProtocol", L"CheckBoxContainer", L"CheckBoxDemo"})
        SetEnabled(RowName(stem, row), enable);
}

LRESULT CSerialDecodeDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // These messages end here and don't reach the base class. A double click on the caption would
    // by default maximise the window, while RowAtPoint relies on fixed positions.
    case WM_SIZE:
    case WM_NCLBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        return 0;
    case WM_LBUTTONDOWN:
        // A click in a row's band selects that row, and the message then goes on to the base class
        // so that the control under the pointer still receives it.
        if (const int row = RowAtPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); row >= 0)
            SelectChannelRow(row, kRowColour);
        break;
    default:
        break;
    }
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

void CSerialDecodeDlg::SelectChannelRow(int row, const std::wstring& colour)
{
    // The loop sets the colour of all four rows, not just the chosen one, which removes the
    // highlight from the row selected before.
    for (int r = 0; r < 4; ++r)
        for (const wchar_t* stem : {L"LabelChannel", L"comboSelectProtocol", L"CheckBoxContainer"})
            if (CControlUI* c = FindControl(RowName(stem, r)))
                c->SetAttribute(L"bkcolor", r == row ? colour : kRowPlain);
    ProtocolSelected(row);
}

void CSerialDecodeDlg::ProtocolSelected(int row)
{
    // Set first, because Current() and the panel handlers find their record through this index.
    currentChannel_ = row;
    auto* combo = FindControlAs<CComboUI>(RowName(L"comboSelectProtocol", row));
    const int item = combo ? combo->GetCurSel() : -1;
    // A row whose stored protocol has no item (SD_SPI, or an id from a damaged file) keeps it.
    currentProtocol_ = item >= 0 ? ProtocolIdFromName(combo->GetItemText(item)) : configs_[std::size_t(row)].protocolId;
    // The id is stored even when it is outside 1 to 14, so choosing "none" is recorded in the row
    // before the panel is hidden.
    configs_[std::size_t(row)].protocolId = currentProtocol_;
    if (currentProtocol_ < 1 || currentProtocol_ > 14) {
        ShowContainers(false);
        return;
    }
    ShowContainers(true);
    ShowProtocolPanel(row, currentProtocol_);
}

void CSerialDecodeDlg::OnComboProtocolSelect(TNotifyUI& msg)
{
    if (const int row = RowOfName(msg.pSender->GetName(), L"comboSelectProtocol"); row >= 0)
        ProtocolSelected(row);
}

void CSerialDecodeDlg::OnCheckDecodeChanged(TNotifyUI& msg)
{
    const int row = RowOfName(msg.pSender->GetName(), L"CheckBoxDemo");
    auto* check = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    if (row < 0 || !check)
        return;
    // Written through the row from the sender's name, not through Current(), because another row
    // may still be current until ProtocolSelected runs on the next line.
    configs_[std::size_t(row)].enabled = check->GetCheck() ? 1 : 0;
    ProtocolSelected(row);
}

void CSerialDecodeDlg::OnCheckTableChanged(TNotifyUI& msg)
{
    auto* check = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    if (!check)
        return;
    // The format combo can be used only while the table is switched on; its stored format is kept
    // when the table is switched off.
    SetEnabled(L"comboSelectTableshow", check->GetCheck());
    Current().showTable = check->GetCheck() ? 1 : 0;
}

void CSerialDecodeDlg::OnComboTableShowSelect(TNotifyUI& msg)
{
    auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
    // The item's position is itself the stored format, and ShowProtocolPanel selects by the same
    // number, so reordering the items changes the meaning of stored settings. A combo without a
    // selection changes nothing.
    if (combo && combo->GetCurSel() >= 0)
        Current().displayFormat = combo->GetCurSel();
}

void CSerialDecodeDlg::OnBtnOKClicked(TNotifyUI&)
{
    // A whole-section write under the store's lock: a replay copying the section meanwhile
    // sees the old records or the new ones, never a mixture.
    store_.SetSection<STORE_DECODE_CONFIGS>(configs_);
    // ShowModal returns this code, and RunDecodeSettingsDialog takes it as the sign to commit, so
    // the store must be written first.
    Close(IDOK);
}

void CSerialDecodeDlg::OnBtnAdvancedSettingsClicked(TNotifyUI&)
{
    // The option dialog receives a pointer into configs_ and the store as well, so it can change
    // both while this dialog is still open. A protocol for which no dialog is made leaves the
    // button without effect.
    auto dialog = MakeAdvancedSetDialog(currentProtocol_, currentChannel_, &Current(), &store_, texts_);
    if (!dialog)
        return;
    dialog->Create(GetHWND(), L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
    dialog->CenterWindow();
    // The flag is set but not cleared again, so cancelling a later option dialog, or this one,
    // doesn't undo the need to commit.
    if (dialog->ShowModal() == IDOK)
        advancedWritten_ = true;
    dialog->DestroyWindow();
}

// ---- the protocol panel

void CSerialDecodeDlg::ShowProtocolPanel(int channel, int protocolId)
{
    // The channel is used as an index into configs_ below, so a value outside 0 to 3 must leave
    // here.
    if (channel < 0 || channel > 3)
        return;
    if (protocolId >= 1 && protocolId <= 14)
        FillProtocolPanel(channel, protocolId);
    else
        ShowContainers(false);
    // The table check, format and caption are set even when the containers have just been hidden.
    const DecodeChannelConfig& config = configs_[std::size_t(channel)];
    if (auto* table = FindControlAs<CCheckBoxUI>(L"CheckBoxTable"))
        table->SetCheck(config.showTable != 0, false);
    if (auto* format = FindControlAs<CComboUI>(L"comboSelectTableshow"))
        format->SelectItem(config.displayFormat, false, false);
    SetText(L"TextProtocolInfo", ProtocolCaption(channel, protocolId));
}

void CSerialDecodeDlg::FillProtocolPanel(int channel, int protocolId)
{
    // A reference, because filling the panel also corrects the record: sources are replaced and
    // thresholds may be clamped. The order is sources, then clamping, then texts, so that the edit
    // fields show the values that are kept.
    DecodeChannelConfig& config = configs_[std::size_t(channel)];
    const PanelLayout layout = PanelLayoutOf(protocolId);
    const PanelFields fields = PanelFieldsOf(protocolId);
    // The line combos first: each lists the channels that are on and shows the stored source,
    // or the first channel listed when that one is off. The record takes the channel shown, so
    // what decodes is what the dialog says (and SD_SPI's clamp below reads the shown source).
    for (int row = 0; row < 3; ++row) {
        // Rows the protocol doesn't use yield no combo, so their source field isn't read or
        // written.
        auto* combo = layout.rows[std::size_t(row)] ? FindControlAs<CComboUI>(L"comboChnl" + std::to_wstring(row + 1)) : nullptr;
        if (!combo)
            continue;
        const int source = fields.rows[std::size_t(row)].source;
        FillSourceCombo(combo, ConfigInt(config, source));
        // With no channel on there is nothing to select: the combo is left empty and the stored
        // source is kept. This test also protects the index into sourceItemChannels_ below.
        if (sourceItemChannels_.empty()) {
            combo->SelectItem(-1, false, false);
            continue;
        }
        combo->SelectItem(sourceItemToSelect_, false, false);
        SetConfigInt(config, source, sourceItemChannels_[std::size_t(sourceItemToSelect_)]);
    }
    const bool clamped = IsClampedProtocol(protocolId);
    if (clamped)
        ClampPanelThresholds(config, channel, protocolId, rangeCodes_);
    const auto format = [clamped](float v) { return clamped ? FormatClampedThreshold(v) : FormatThreshold(v); };

    for (const wchar_t* name : {L"LabelInfoBaudRate", L"LabelBateInfo", L"LabelInfoBaudRateUnit", L"LabelChannelName1",
                                L"LabelThreshold1"})
        SetVisible(name, layout.bitRateRow);
    SetVisible(L"LabelChannelName0", !layout.bitRateRow);
    SetVisible(L"LabelThreshold01", !layout.bitRateRow);
    SetVisible(L"LabelThreshold2", false);
    SetVisible(L"LabelThreshold02", false);
    if (layout.bitRateRow) {
        SetEnabled(L"LabelBateInfo", true);
        SetText(L"LabelBateInfo", FormatInteger(ConfigInt(config, fields.bitRate)));
    }
    // Despite its name this box doesn't switch a second threshold: it enables the select line, and
    // has its own field. The row loop below touches only boxes whose names end in 2, so it doesn't
    // disturb this one.
    SetVisible(L"CheckBoxThreshold31", layout.selectCheck);
    if (layout.selectCheck) {
        SetEnabled(L"CheckBoxThreshold31", true);
        if (auto* check = FindControlAs<CCheckBoxUI>(L"CheckBoxThreshold31"))
            check->SetCheck(ConfigByte(config, fields.selectLineEnabled) != 0, false);
    }
    for (int row = 0; row < 3; ++row) {
        const std::wstring n = std::to_wstring(row + 1);
        const bool shown = layout.rows[std::size_t(row)];
        for (const std::wstring& name : {L"LabelName" + n, L"comboChnl" + n, L"EditThreshold" + n + L"1"})
            SetVisible(name, shown);
        // The second threshold's controls are hidden in each row, but a shown row still has their
        // state and text loaded from the record.
        SetVisible(L"CheckBoxThreshold" + n + L"2", false);
        SetVisible(L"EditThreshold" + n + L"2", false);
        if (!shown)
            continue;
        const PanelLineFields& f = fields.rows[std::size_t(row)];
        const bool use2 = ConfigByte(config, f.useThreshold2) != 0;
        SetEnabled(L"comboChnl" + n, true);
        SetEnabled(L"EditThreshold" + n + L"1", true);
        SetEnabled(L"CheckBoxThreshold" + n + L"2", true);
        SetEnabled(L"EditThreshold" + n + L"2", use2);
        if (auto* check = FindControlAs<CCheckBoxUI>(L"CheckBoxThreshold" + n + L"2"))
            check->SetCheck(use2, false);
        // A row without a fixed label in the layout table takes its name from the language texts.
        const wchar_t* label = layout.rowLabels[std::size_t(row)];
        SetText(L"LabelName" + n, label ? std::wstring(label) : Text(1921));
        SetText(L"EditThreshold" + n + L"1", format(ConfigFloat(config, f.threshold1)));
        SetText(L"EditThreshold" + n + L"2", format(ConfigFloat(config, f.threshold2)));
    }
}

// Leaves its result in two members: the channel behind each item and the item to select. With
// channels 0, 2 and 3 on, the map is {0, 2, 3}: stored source 3 selects item 2, while source 1,
// which is off, selects item 0.
void CSerialDecodeDlg::FillSourceCombo(CComboUI* combo, int channel)
{
    combo->Clear();
    // The map is rebuilt for each line combo but depends only on the ranges, so the lists are
    // equal and OnComboSourceSelect can use the last one for any of the three.
    sourceItemChannels_.clear();
    for (int ch = 0; ch < 4; ++ch) {
        // The channels as the main window has them now (the store's copy is only brought up to
        // date at the next start), the same that enable the rows.
        if (IsRangeOff(rangeCodes_[std::size_t(ch)]))
            continue;
        const int item = combo->AddString(Text(1200 + ch));
        if (CControlUI* element = combo->GetItemAt(item))
            element->SetAttribute(L"textpadding", L"3,0,0,0");
        sourceItemChannels_.push_back(ch);
    }
    // Item 0 is also the result when the list is empty, so the caller has to check for that before
    // using it as an index.
    sourceItemToSelect_ = 0;
    for (std::size_t j = 0; j < sourceItemChannels_.size(); ++j)
        if (sourceItemChannels_[j] == channel)
            sourceItemToSelect_ = int(j);
}

void CSerialDecodeDlg::OnComboSourceSelect(TNotifyUI& msg)
{
    auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
    const std::wstring name = msg.pSender->GetName();
    // The length test comes first so that the tenth character exists; "comboChnl2" gives row 1.
    const int row = name.size() == 10 ? name[9] - L'1' : -1;  // "comboChnl1" .. "comboChnl3"
    if (!combo || row < 0 || row > 2)
        return;
    const int item = combo->GetCurSel();
    const int field = PanelFieldsOf(currentProtocol_).rows[std::size_t(row)].source;
    // An item's position isn't its channel number: with channels 0 and 2 on, item 1 stores channel
    // 2. A negative field means the current protocol has no such line.
    if (item >= 0 && item < int(sourceItemChannels_.size()) && field >= 0)
        SetConfigInt(Current(), field, sourceItemChannels_[std::size_t(item)]);
}

void CSerialDecodeDlg::OnThresholdCheckChanged(TNotifyUI& msg)
{
    auto* check = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    if (!check)
        return;
    const std::wstring name = check->GetName();
    const bool on = check->GetCheck();
    // The last two characters pair a box with its edit field: "CheckBoxThreshold31" enables or
    // disables "EditThreshold31".
    SetEnabled(L"EditThreshold" + name.substr(name.size() - 2), on);
    const PanelFields fields = PanelFieldsOf(currentProtocol_);
    int field = -1;
    // Needs its own branch: LineRowOf would return row 2 with which 0, and the general branch
    // accepts only which 1.
    if (name == L"CheckBoxThreshold31") {
        field = fields.selectLineEnabled;
    } else {
        int which = 0;
        const int row = LineRowOf(name, L"CheckBoxThreshold", which);
        if (row >= 0 && which == 1)
            field = fields.rows[std::size_t(row)].useThreshold2;
    }
    if (field >= 0)
        SetConfigByte(Current(), field, on ? 1 : 0);
}

void CSerialDecodeDlg::OnBitRateEdited(TNotifyUI& msg)
{
    const int field = PanelFieldsOf(currentProtocol_).bitRate;
    // A protocol without a bit rate has a negative field here, and the edit is ignored.
    if (field < 0)
        return;
    // Only a positive bit rate that fits is stored; anything else shows the stored one again.
    if (const auto rate = ParseBitRate(msg.pSender->GetText()))
        SetConfigInt(Current(), field, *rate);
    else
        msg.pSender->SetText(FormatInteger(ConfigInt(Current(), field)));
}

void CSerialDecodeDlg::OnThresholdEdited(TNotifyUI& msg)
{
    int which = 0;
    const int row = LineRowOf(msg.pSender->GetName(), L"EditThreshold", which);
    if (row < 0)
        return;
    // The field is looked up for the current protocol at each edit, since the same edit control
    // serves different fields from one protocol to another. "EditThreshold12" gives row 0 and
    // threshold2.
    const PanelLineFields f = PanelFieldsOf(currentProtocol_).rows[std::size_t(row)];
    const int field = which == 0 ? f.threshold1 : f.threshold2;
    if (field >= 0)
        SetConfigFloat(Current(), field, ParseThreshold(msg.pSender->GetText()));
}

bool RunDecodeSettingsDialog(HWND owner, ScopeStateStore& store, const ChannelSettings& channels,
                             const AutoRangeResults& autoRanges)
{
    CSerialDecodeDlg dialog(&store);
    // Must come before Create, because InitWindow enables the rows and fills the source lists from
    // these ranges.
    dialog.SetChannelRanges(channels, autoRanges);
    dialog.Create(owner, L"DUISerialDecode", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    const int result = dialog.ShowModal();
    // Cancelling after an option dialog ended with OK still returns true; cancelling without one
    // returns false.
    const bool commit = result == IDOK || dialog.AdvancedOptionsWritten();
    dialog.DestroyWindow();
    return commit;
}

}  // namespace Tessaryn
