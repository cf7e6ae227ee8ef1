/*
 * Runs the advanced settings dialogs of the serial protocols from one class and a set of tables. A
 * protocol id selects a dialog kind; the kind selects a layout and a list of options, each tying a
 * control name to an offset in DecodeChannelConfig. The constructor reads the current values into
 * pending_, InitWindow shows them and Notify records the user's changes there. OK then writes
 * pending_ to both the store's configuration and the caller's.
 */
#include "decode/AdvancedSetDialogs.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "decode/DecodePanelTables.h"

namespace Tessaryn {

using namespace Kit;

namespace {

using K = AdvancedOptionKind;

// The label, its text and the item texts (none: the layout's own items) of a kind of option.
struct KindTexts {
    const wchar_t* label;
    int labelText;
    std::vector<int> items;
};

// The protocol matters for two kinds only: the sample edge changes its label text for the two SPI
// protocols, and the invert option uses another label control for FlexRay. The order of the item
// texts fixes the item indexes that ItemOfValue and ValueOfItem translate, so reordering a list
// changes what a choice stores.
KindTexts TextsOf(AdvancedOptionKind kind, int protocolId)
{
    switch (kind) {
    case K::BitOrder: return {L"LabProBitOrder", 1922, {1924, 1925}};
    case K::PacketEdge: return {L"LabPacketStatEdge", 1938, {1926, 1927, 1928}};
    case K::SampleEdge:
        return {L"LabClockSimpEdge",
                protocolId == SERIAL_PROTOCOL_SPI || protocolId == SERIAL_PROTOCOL_SD_SPI ? 1923 : 1938,
                {1926, 1927, 1928}};
    case K::ChipSelect: return {L"LabChipSelAcState", 1931, {1932, 1933, 1934}};
    case K::Invert:
        return protocolId == SERIAL_PROTOCOL_FLEXRAY ? KindTexts{L"LabFlexrayInvert", 1939, {}}
                                                     : KindTexts{L"LabInverPacketBits", 1929, {}};
    case K::DataBits: return {L"LabDataBits", 1935, {}};
    case K::Parity: return {L"LabParityBits", 1936, {}};
    case K::StopBits: return {L"LabStopBits", 1937, {}};
    }
    return {nullptr, 0, {}};
}

// A data-bits combo lists the counts 4-8: item index = count - 4. The edge combos list
// "Rising edge", "Falling edge" and "Both edges", while the decoders read 1 as a start (or
// sampling) at level 1, 2 as one at level 0 and any other value as either polarity: the
// rising item stores 1, the falling item 2 and the both item 0, and a stored value that is
// neither 1 nor 2 shows as both.
bool IsEdgeKind(AdvancedOptionKind kind) { return kind == K::PacketEdge || kind == K::SampleEdge; }
// Turns a stored value into the combo item to select. A data-bits value of 8 gives item 4 and an
// edge value of 2 gives item 1; kinds without a rule of their own use the value as the index.
int ItemOfValue(AdvancedOptionKind kind, int value)
{
    if (IsEdgeKind(kind))
        return value == 1 ? 0 : (value == 2 ? 1 : 2);
    return kind == K::DataBits ? value - 4 : value;
}
// Reverses ItemOfValue for what the user picks. The round trip is not exact for edges: a stored 5
// shows as item 2, and picking that item stores 0.
int ValueOfItem(AdvancedOptionKind kind, int item)
{
    if (IsEdgeKind(kind))
        return item == 0 ? 1 : (item == 1 ? 2 : 0);
    return kind == K::DataBits ? item + 4 : item;
}

}  // namespace

const wchar_t* AdvancedDialogLayout(AdvancedDialogKind kind)
{
    switch (kind) {
    case AdvancedDialogKind::Generic: return L"UIXml/DialogAdvancedSetting.xml";
    case AdvancedDialogKind::Lin: return L"UIXml/DialogAdvancedSettingLin.xml";
    case AdvancedDialogKind::FlexRay: return L"UIXml/DialogAdvancedSettingFlexray.xml";
    case AdvancedDialogKind::Uart: return L"UIXml/DialogAdvancedSettingUart.xml";
    case AdvancedDialogKind::Spi: return L"UIXml/DialogAdvancedSettingSpi.xml";
    case AdvancedDialogKind::I2s: return L"UIXml/DialogAdvancedSettingI2c_s.xml";
    case AdvancedDialogKind::SdSpi: return L"UIXml/DialogAdvancedSettingSpi_c.xml";
    case AdvancedDialogKind::Digital: return L"UIXml/DialogAdvancedSetting512_429.xml";
    }
    return L"";
}

// Writes kind only when it returns true, so the caller must not rely on it after false. Several
// ids share a kind, such as 7 and 8; AdvancedOptionsOf tells them apart again by the protocol id.
bool AdvancedDialogKindOf(int protocolId, AdvancedDialogKind& kind)
{
    switch (protocolId) {
    case 1: case 2: case 9: case 12: case 14: kind = AdvancedDialogKind::Generic; return true;
    case 3: kind = AdvancedDialogKind::Lin; return true;
    case 4: kind = AdvancedDialogKind::FlexRay; return true;
    case 5: kind = AdvancedDialogKind::Uart; return true;
    case 6: kind = AdvancedDialogKind::Spi; return true;
    case 7: case 8: kind = AdvancedDialogKind::I2s; return true;
    case 10: kind = AdvancedDialogKind::SdSpi; return true;
    case 11: case 13: kind = AdvancedDialogKind::Digital; return true;
    default: return false;
    }
}

// The numbers are byte offsets into DecodeChannelConfig and must move with its layout. A protocol
// that does not belong to the dialog kind gives an empty list, which leaves the dialog with
// nothing to show or write. An option's position in the list is also its index in pending_.
std::vector<AdvancedOption> AdvancedOptionsOf(AdvancedDialogKind kind, int protocolId)
{
    switch (kind) {
    case AdvancedDialogKind::Generic: {
        // A generic dialog has just the bit order to offer, and only its offset differs by
        // protocol: id 9 uses offset 348.
        static constexpr std::pair<int, int> bitOrders[] = {{1, 28}, {2, 52}, {4, 112}, {9, 348}, {12, 480}, {14, 528}};
        for (const auto& [id, offset] : bitOrders)
            if (id == protocolId)
                return {{L"comboAdSBitOrder", K::BitOrder, offset, false}};
        return {};
    }
    case AdvancedDialogKind::Lin:
        if (protocolId != SERIAL_PROTOCOL_LIN)
            return {};
        return {{L"comboLinBitOrder", K::BitOrder, 80, false},
                {L"comboAdSLinPacketEdge", K::PacketEdge, 88, false},
                {L"checkBoxLinInvert", K::Invert, 84, false}};
    case AdvancedDialogKind::FlexRay:
        if (protocolId != SERIAL_PROTOCOL_FLEXRAY)
            return {};
        // The invert flag here is the only option marked as a byte field; the others are read and
        // written as whole integers.
        return {{L"comboAdSBitOrder", K::BitOrder, 112, false}, {L"CheckBoxFlexrayInvert", K::Invert, 116, true}};
    case AdvancedDialogKind::Uart:
        if (protocolId != SERIAL_PROTOCOL_UART)
            return {};
        return {{L"comboUartBitOrder", K::BitOrder, 144, false},
                {L"comboAdSUartPacketEdge", K::PacketEdge, 152, false},
                {L"checkBoxUartInvert", K::Invert, 148, false},
                {L"comboAdSUartStopBits", K::StopBits, 164, false},
                {L"comboAdSUartParityBits", K::Parity, 160, false},
                {L"comboAdSUartDataBits", K::DataBits, 156, false}};
    case AdvancedDialogKind::Spi:
        if (protocolId != SERIAL_PROTOCOL_SPI)
            return {};
        return {{L"comboAdSSpiBitOrder", K::BitOrder, 220, false},
                {L"comboAdSSpiSimpleEdge", K::SampleEdge, 224, false},
                {L"comboAdSSpiAcState", K::ChipSelect, 228, false},
                {L"comboAdSSpiDataBits", K::DataBits, 232, false}};
    case AdvancedDialogKind::I2s:
        if (protocolId != SERIAL_PROTOCOL_I2S && protocolId != SERIAL_PROTOCOL_I2C)
            return {};
        {
            // Both protocols keep the same two fields in the same order, so one base serves the
            // pair: 284 and 288 for I2S, 324 and 328 for I2C.
            const int base = protocolId == SERIAL_PROTOCOL_I2S ? 284 : 324;
            return {{L"comboAdSTsBitOrder", K::BitOrder, base, false},
                    {L"comboAdSSimpleEdge", K::SampleEdge, base + 4, false}};
        }
    case AdvancedDialogKind::SdSpi:
        if (protocolId != SERIAL_PROTOCOL_SD_SPI)
            return {};
        return {{L"comboAdSSpicBitOrder", K::BitOrder, 404, false},
                {L"comboAdSSpicSimpleEdge", K::SampleEdge, 408, false},
                {L"comboAdSSpicAcState", K::ChipSelect, 412, false}};
    case AdvancedDialogKind::Digital:
        if (protocolId != SERIAL_PROTOCOL_ARINC429 && protocolId != SERIAL_PROTOCOL_DMX512)
            return {};
        {
            // The packet edge follows the bit order by 4 bytes: 436 and 440 for ARINC 429, 504 and
            // 508 for DMX512.
            const int base = protocolId == SERIAL_PROTOCOL_ARINC429 ? 436 : 504;
            return {{L"comboDigBitOrder", K::BitOrder, base, false},
                    {L"comboAdSDigPacketEdge", K::PacketEdge, base + 4, false}};
        }
    }
    return {};
}

DUI_BEGIN_MESSAGE_MAP(CAdvancedSetDialogBase, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_END_MESSAGE_MAP()

CAdvancedSetDialogBase::CAdvancedSetDialogBase(AdvancedDialogKind kind, int channel, int protocolId,
                                               DecodeChannelConfig* caller, ScopeStateStore* store,
                                               const CResourceConfig* texts)
    : CDuiLib_XMLWnd(AdvancedDialogLayout(kind)),
      channel_(channel),
      caller_(caller),
      store_(store ? *store : GetScopeStateStore()),
      texts_(texts),
      kind_(kind),
      protocolId_(protocolId),
      options_(caller && channel >= 0 && channel <= 3 ? AdvancedOptionsOf(kind, protocolId)
                                                      : std::vector<AdvancedOption>{}),
      pending_(options_.size(), 0)
{
    // Without a caller, or with a channel outside 0-3, options_ is empty, so this loop never
    // touches a null caller_. The pointer is kept and written through on OK, so the caller's
    // configuration must live until then. Since pending_ takes its size from options_, options_
    // must be declared before it in the class.
    for (std::size_t i = 0; i < options_.size(); ++i)
        pending_[i] = options_[i].byteField ? ConfigByte(*caller_, options_[i].offset)
                                            : ConfigInt(*caller_, options_[i].offset);
}

// Uses the texts given to the constructor, or the shared resource configuration when none were
// given.
const std::wstring& CAdvancedSetDialogBase::Text(int key) const
{
    return (texts_ ? *texts_ : GetResourceConfig()).GetPromptText(key);
}

void CAdvancedSetDialogBase::InitWindow()
{
    if (CControlUI* title = FindControl(L"LabelAdvancedSetting"))
        title->SetText(Text(1920));
    if (CControlUI* ok = FindControl(L"btnOK"))
        ok->SetText(Text(1450));
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const AdvancedOption& option = options_[i];
        CControlUI* control = FindControl(option.control);
        // An option whose control is not in the layout keeps the value read by the constructor,
        // and OK writes that value back.
        if (!control)
            continue;
        const KindTexts texts = TextsOf(option.kind, protocolId_);
        if (CControlUI* label = FindControl(texts.label))
            label->SetText(Text(texts.labelText));
        if (auto* check = dynamic_cast<CCheckBoxUI*>(control)) {
            check->SetCheck(pending_[i] != 0, false);
        } else if (auto* combo = dynamic_cast<CComboUI*>(control)) {
            // Kinds without item texts rely on the items already in the layout, so the combo must
            // not be cleared for them.
            if (!texts.items.empty()) {
                combo->Clear();
                for (int key : texts.items) {
                    const int item = combo->AddString(Text(key));
                    if (CControlUI* element = combo->GetItemAt(item))
                        element->SetAttribute(L"textpadding", L"3,0,0,0");
                }
            }
            // The selection comes after the refill because its index refers to the new items.
            combo->SelectItem(ItemOfValue(option.kind, pending_[i]), false, false);
        }
    }
}

// Check boxes are taken from "selectchanged" and combos from "itemselect", so each control's value
// is read only on its own kind of message. Only pending_ changes here; neither configuration is
// touched before OK. The base class receives every message afterwards, including those handled
// here.
void CAdvancedSetDialogBase::Notify(TNotifyUI& msg)
{
    if ((msg.sType == L"itemselect" || msg.sType == L"selectchanged") && msg.pSender) {
        const std::wstring name = msg.pSender->GetName();
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (name != options_[i].control)
                continue;
            if (auto* check = dynamic_cast<CCheckBoxUI*>(msg.pSender); check && msg.sType == L"selectchanged")
                pending_[i] = check->GetCheck() ? 1 : 0;
            else if (auto* combo = dynamic_cast<CComboUI*>(msg.pSender); combo && msg.sType == L"itemselect")
                pending_[i] = ValueOfItem(options_[i].kind, combo->GetCurSel());
        }
    }
    CDuiLib_XMLWnd::Notify(msg);
}

void CAdvancedSetDialogBase::OnBtnOKClicked(TNotifyUI&)
{
    if (options_.empty())
        return;  // a protocol this dialog does not know: nothing to write, nothing closes
    // The section is read again at this point instead of when the dialog opens, so changes the
    // store has received meanwhile, in other channels or other fields, are carried along when the
    // whole section is written back.
    DecodeConfigs configs = store_.GetSection<STORE_DECODE_CONFIGS>();
    DecodeChannelConfig& stored = configs[std::size_t(channel_)];
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const AdvancedOption& option = options_[i];
        // Only the fields of the listed options are written, so any other differences between the
        // caller's configuration and the stored one remain. Updating both keeps the caller's copy
        // in step with the store for these fields. A non-empty options_ guarantees that caller_ is
        // not null and channel_ is within 0-3.
        for (DecodeChannelConfig* target : {&stored, caller_}) {
            // A byte field is reduced to 0 or 1, while an integer field receives the pending value
            // unchanged.
            if (option.byteField)
                SetConfigByte(*target, option.offset, uint8_t(pending_[i] != 0));
            else
                SetConfigInt(*target, option.offset, pending_[i]);
        }
    }
    store_.SetSection<STORE_DECODE_CONFIGS>(configs);
    Close(IDOK);
}

// Returns null for a protocol without an advanced dialog, so the caller has to check before use.
// The caller owns the returned dialog.
std::unique_ptr<CAdvancedSetDialogBase> MakeAdvancedSetDialog(int protocolId, int channel, DecodeChannelConfig* caller,
                                                             ScopeStateStore* store, const CResourceConfig* texts)
{
    AdvancedDialogKind kind;
    if (!AdvancedDialogKindOf(protocolId, kind))
        return nullptr;
    return std::make_unique<CAdvancedSetDialogBase>(kind, channel, protocolId, caller, store, texts);
}

}  // namespace Tessaryn
