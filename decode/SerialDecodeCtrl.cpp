/*
 * Keeps four channel tabs and thirteen result lists in step with the decode settings and results.
 * A protocol id becomes a slot (id - 1) and then a list index, and showing, clearing and filling a
 * list all go through this mapping. InitWindow has to run first, as it looks up the controls by
 * name; a control that was not found stays null and is skipped later. RefreshTabs stores the
 * protocols of the enabled channels and picks the current tab, and ShowDecodeResults then fills
 * that tab's list. A selected row comes back as a message with its packet number.
 */
#include "decode/SerialDecodeCtrl.h"

#include "core/ResourceConfig.h"
#include "decode/DecodeRowTable.h"

#include <cwchar>
#include <cwctype>

namespace Tessaryn {

using namespace Kit;

namespace {

// Indexed by channel number; the letter completes control names and tab image paths.
constexpr const wchar_t* kLetters[4] = {L"A", L"B", L"C", L"D"};

// The list of a slot: CAN high and CAN low (slots 0 and 1) share the first.
int ListIndexOfSlot(int slot)
{
    if (slot < 0 || slot > 13)
        return -1;
    // Slot 1 gives 0 like slot 0, slot 2 gives 1, and slot 13 gives 12, the last of the thirteen
    // lists.
    return slot == 0 ? 0 : slot - 1;
}

bool SameTextNoCase(const std::wstring& a, const std::wstring& b)
{
    // Equal lengths are needed before the loop, which indexes b with positions of a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

}  // namespace

std::wstring DecodeTabCaption(int protocolId)
{
    static const wchar_t* const captions[14] = {L"-Can High", L"-Can Low", L"-Lin",     L"-FlexRay", L"-UART",
                                                L"-SPI",      L"-I2S",     L"-I2C",     L"-1Wire",   L"-SD_SPI",
                                                L"-Arinc429", L"-USB",     L"-DMX512",  L"-DCC"};
    // Ids count from 1: id 5 reads captions[4], "-UART".
    return protocolId >= 1 && protocolId <= 14 ? captions[protocolId - 1] : L"";
}

DUI_BEGIN_MESSAGE_MAP(CSerialDecodeCtrl, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnDecodeListMin", OnBtnDecodeListMinClicked)
DUI_ON_CLICK_CTRNAME(L"btnDecodeListMax", OnBtnDecodeListMaxClicked)
DUI_ON_CLICK_CTRNAME(L"btnDecodeListRestore", OnBtnDecodeListRestoreClicked)
DUI_END_MESSAGE_MAP()

CSerialDecodeCtrl::CSerialDecodeCtrl(const CResourceConfig* texts)
    : CDuiLib_XMLWnd(L"UIXml/DecodeResultUI.xml"), texts_(texts)
{
}

const std::wstring& CSerialDecodeCtrl::Text(int key) const
{
    return (texts_ ? *texts_ : GetResourceConfig()).GetPromptText(key);
}

void CSerialDecodeCtrl::InitWindow()
{
    for (int c = 0; c < 4; ++c) {
        containers_[c] = FindControl(std::wstring(L"Container") + kLetters[c]);
        options_[c] = FindControlAs<COptionUI>(std::wstring(L"OPTION_CHANNEL_") + kLetters[c]);
        labels_[c] = FindControl(std::wstring(L"Label_CHANNEL_") + kLetters[c]);
        if (containers_[c])
            containers_[c]->SetVisible(false);
    }
    // List i belongs to protocol id i + 2, in line with ListIndexOfSlot: list 0 takes its name
    // from id 2 (shared with id 1), list 12 from id 14. Each of these ids needs a row format,
    // since its name is read directly.
    for (int i = 0; i < kDecodeListCount; ++i)
        lists_[i] = FindControlAs<CListUI>(DecodeRowFormatOf(i + 2)->listName);
    // Id 0 has no list, so this hides them all until a tab becomes current.
    ShowProtocolList(0);
    if (CControlUI* min = FindControl(L"btnDecodeListMin"))
        min->SetToolTip(Text(1806));
    if (CControlUI* restore = FindControl(L"btnDecodeListRestore"))
        restore->SetToolTip(Text(1002));
    if (CControlUI* title = FindControl(L"DecodeResult"))
        title->SetText(Text(1408));
    protocols_ = {};
}

CListUI* CSerialDecodeCtrl::ListOfSlot(int slot) const
{
    const int index = ListIndexOfSlot(slot);
    return index < 0 ? nullptr : lists_[std::size_t(index)];
}

CListUI* CSerialDecodeCtrl::ListOfProtocol(int protocolId) const { return ListOfSlot(protocolId - 1); }

int CSerialDecodeCtrl::GetTabProtocol(int channel) const
{
    return channel >= 0 && channel < 4 ? protocols_[std::size_t(channel)] : 0;
}

// The channel must be 0-3, which the callers ensure. Channel 1 gives "images/Decode_B2.png" when
// selected and "images/Decode_B1.png" otherwise.
void CSerialDecodeCtrl::SetTabImage(int channel, bool selected)
{
    if (COptionUI* option = options_[std::size_t(channel)]) {
        const std::wstring image =
            std::wstring(L"images/Decode_") + kLetters[channel] + (selected ? L"2.png" : L"1.png");
        option->SetBkImage(image);
        option->SetAttribute(L"normalimage", image);
    }
}

void CSerialDecodeCtrl::ResetTabImages()
{
    for (int c = 0; c < 4; ++c)
        SetTabImage(c, false);
}

// Marks the tab as selected but changes neither currentChannel_ nor the visible list. RefreshTabs
// calls SelectChannelTab right after it for that, which reads the protocol stored here.
void CSerialDecodeCtrl::SetChannelTabProtocol(int protocolId, int channel)
{
    if (channel < 0 || channel > 3)
        return;
    protocols_[std::size_t(channel)] = protocolId;
    ResetTabImages();
    if (containers_[channel])
        containers_[channel]->SetVisible(true);
    SetTabImage(channel, true);
    if (options_[channel])
        options_[channel]->SetEnabled(true);
    if (labels_[channel])
        labels_[channel]->SetText(DecodeTabCaption(protocolId));
}

// Shared by SelectChannelTab and the click handling, which both pass only 0-3. All images are
// reset first so that one tab at most looks selected.
void CSerialDecodeCtrl::MakeCurrent(int channel)
{
    currentChannel_ = channel;
    ResetTabImages();
    if (containers_[channel])
        containers_[channel]->SetVisible(true);
    SetTabImage(channel, true);
    ShowProtocolList(protocols_[std::size_t(channel)]);
}

void CSerialDecodeCtrl::SelectChannelTab(int channel)
{
    if (channel < 0 || channel > 3)
        return;
    MakeCurrent(channel);
}

void CSerialDecodeCtrl::DisableChannelTab(int channel, int protocolId)
{
    if (channel >= 0 && channel <= 3) {
        SetTabImage(channel, false);
        if (containers_[channel])
            containers_[channel]->SetVisible(true);
        if (options_[channel])
            options_[channel]->SetEnabled(false);
        if (labels_[channel])
            labels_[channel]->SetText(L"");
    }
    // Also guards the protocols_ lookup below, which must not run with a current channel of -1.
    const bool currentElsewhere = currentChannel_ >= 0 && currentChannel_ != channel;
    CListUI* list = ListOfProtocol(protocolId);
    // Lists are compared, not ids: if the current tab shows CAN low and the disabled channel names
    // CAN high, both mean list 0, and its rows stay.
    if (list && !(currentElsewhere && list == ListOfProtocol(protocols_[std::size_t(currentChannel_)]))) {
        ClearResultList(protocolId - 1);
        list->SetVisible(false);
    }
    if (channel == currentChannel_) {
        // The current tab was switched off, so the lowest other channel with a stored protocol
        // takes over. If there is none, currentChannel_ stays as it is.
        for (int c = 0; c < 4; ++c)
            if (c != channel && protocols_[std::size_t(c)] != 0) {
                SelectChannelTab(c);
                break;
            }
    }
}

void CSerialDecodeCtrl::ShowProtocolList(int protocolId)
{
    // Null for an id outside 1-14. It then equals no list in the loop, and every list is hidden.
    CListUI* shown = ListOfProtocol(protocolId);
    for (CListUI* list : lists_)
        if (list)
            list->SetVisible(list == shown);
}

bool CSerialDecodeCtrl::RefreshTabs(const std::array<DecodeChannelConfig, 4>& configs)
{
    bool any = false;
    for (const auto& config : configs)
        any = any || config.enabled != 0;
    // Leaves before any tab is touched, so the previous tabs and lists stay as they were.
    if (!any)
        return false;
    // Each enabled channel becomes current in turn, so the last one wins: with A and C enabled, C
    // is current at the end.
    for (int c = 0; c < 4; ++c) {
        const DecodeChannelConfig& config = configs[std::size_t(c)];
        if (config.enabled != 0) {
            SetChannelTabProtocol(config.protocolId, c);
            SelectChannelTab(c);
        } else {
            DisableChannelTab(c, config.protocolId);
        }
    }
    return true;
}

// Takes a slot, not a protocol id; slots 0 and 1 clear the same CAN list.
void CSerialDecodeCtrl::ClearResultList(int slot)
{
    if (CListUI* list = ListOfSlot(slot)) {
        list->SetRowSource(nullptr);
        list->RemoveAll();
    }
}

// Swaps in a new row table and leaves visibility alone. An id without a list does nothing.
void CSerialDecodeCtrl::FillDecodeRows(const DecodeResultsSnapshot& results, int channel, int protocolId,
                                       int displayFormat)
{
    if (CListUI* list = ListOfProtocol(protocolId))
        list->SetRowSource(std::make_shared<DecodeRowTable>(results, channel, protocolId, displayFormat));
}

bool CSerialDecodeCtrl::ShowDecodeResults(const DecodeResultsSnapshot& results,
                                          const std::array<DecodeChannelConfig, 4>& configs)
{
    if (currentChannel_ < 0)
        return false;
    // The protocol comes from configs, while the visible list follows protocols_. After a protocol
    // change RefreshTabs must run first, or the rows go into a hidden list. Switching tabs only
    // changes visibility; rows arrive through this call.
    const DecodeChannelConfig& config = configs[std::size_t(currentChannel_)];
    if (config.enabled == 0 || !DecodeRowFormatOf(config.protocolId))
        return false;
    FillDecodeRows(results, currentChannel_, config.protocolId, config.displayFormat);
    return true;
}

void CSerialDecodeCtrl::Notify(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    if (msg.sType == L"click") {
        for (int c = 0; c < 4; ++c) {
            if (name != std::wstring(L"OPTION_CHANNEL_") + kLetters[c] &&
                name != std::wstring(L"Label_CHANNEL_") + kLetters[c])
                continue;
            // A click on the label counts like one on the tab itself, but a disabled tab ignores
            // both.
            if (options_[c] && options_[c]->IsEnabled())
                MakeCurrent(c);
        }
    } else if (msg.sType == L"itemselect" && msg.pSender && SameTextNoCase(msg.pSender->GetClass(), L"List")) {
        // Matching by pointer ignores selections in any list that is not one of the result lists.
        for (CListUI* list : lists_) {
            if (!list || list != msg.pSender)
                continue;
            const int row = list->GetCurSel();
            // The packet number is read back from the text of column 0. Without a selected row the
            // text stays empty and no message is sent.
            const std::wstring number = row >= 0 ? list->GetCellText(row, 0) : std::wstring();
            if (!number.empty())
                SendMessage(WM_DECODE_ROW_SELECTED, 0, LPARAM(std::wcstol(number.c_str(), nullptr, 10)));
        }
    }
    // The base class gets every notification, including those handled above.
    CDuiLib_XMLWnd::Notify(msg);
}

LRESULT CSerialDecodeCtrl::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Records the number and still passes the message on to the base class.
    if (msg == WM_DECODE_ROW_SELECTED)
        selectedPacket_ = int(lParam);
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

// Minimise and restore buttons replace each other; the resizing itself is left to the parent view,
// which gets a posted message.
void CSerialDecodeCtrl::OnBtnDecodeListMinClicked(TNotifyUI&)
{
    if (CControlUI* min = FindControl(L"btnDecodeListMin"))
        min->SetVisible(false);
    if (CControlUI* restore = FindControl(L"btnDecodeListRestore"))
        restore->SetVisible(true);
    MessageDispatcher::Instance().Post(parentView_, WM_PANEL_MINIMISE, 0, kDecodePanelId);
}

// Only tells the parent view; unlike the other two handlers it leaves the buttons as they are.
void CSerialDecodeCtrl::OnBtnDecodeListMaxClicked(TNotifyUI&)
{
    MessageDispatcher::Instance().Post(parentView_, WM_PANEL_MAXIMISE, 0, kDecodePanelId);
}

void CSerialDecodeCtrl::OnBtnDecodeListRestoreClicked(TNotifyUI&)
{
    if (CControlUI* min = FindControl(L"btnDecodeListMin"))
        min->SetVisible(true);
    if (CControlUI* restore = FindControl(L"btnDecodeListRestore"))
        restore->SetVisible(false);
    MessageDispatcher::Instance().Post(parentView_, WM_PANEL_RESTORE, 0, kDecodePanelId);
}

void CSerialDecodeCtrl::OnFinalMessage(HWND)
{
    // Requires an object created with new, and no member may be used after this.
    delete this;
}

}  // namespace Tessaryn
