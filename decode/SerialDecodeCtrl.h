#pragma once
// The decode result window at the bottom of a time-domain view: four channel tabs captioned
// with their protocol and one result list per protocol (CAN high and CAN low share one), of
// which only the current tab's protocol list is shown. The lists are virtual: their rows are a
// DecodeRowTable over the view's shared results snapshot, so a refill copies no packet.
//
// The hosting view creates the window as a child, stores its own handle with SetParentView,
// runs RefreshTabs when the decode settings change and ShowDecodeResults when results arrive.
// Once created the window owns itself: destroying it deletes the object.
#include "core/DuiLibXMLWnd.h"
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodedPacket.h"

#include <array>
#include <memory>

namespace Tessaryn {

class CResourceConfig;

constexpr Kit::UINT WM_PANEL_MINIMISE = Kit::WM_USER + 401;       // lParam 2: the decode panel
constexpr Kit::UINT WM_PANEL_MAXIMISE = Kit::WM_USER + 402;
constexpr Kit::UINT WM_PANEL_RESTORE = Kit::WM_USER + 403;
constexpr Kit::UINT WM_DECODE_ROW_SELECTED = Kit::WM_USER + 405;  // lParam the packet number
constexpr Kit::LPARAM kDecodePanelId = 2;

inline constexpr int kDecodeListCount = 13;

class CSerialDecodeCtrl : public CDuiLib_XMLWnd {
public:
    // Texts from the given configuration, by default the process-wide one.
    explicit CSerialDecodeCtrl(const CResourceConfig* texts = nullptr);

    void SetParentView(Kit::HWND view) { parentView_ = view; }
    Kit::HWND GetParentView() const { return parentView_; }

    // Tab operations.
    void SetChannelTabProtocol(int protocolId, int channel);
    void SelectChannelTab(int channel);
    // Disables a channel's tab and empties and hides its protocol's list, unless that list is
    // the one the current tab shows (a channel that is off may name the current protocol).
    void DisableChannelTab(int channel, int protocolId);
    void ShowProtocolList(int protocolId);
    void ResetTabImages();
    // The current tab's channel, -1 before the first tab was selected.
    int GetCurrentChannel() const { return currentChannel_; }
    int GetTabProtocol(int channel) const;

    // The tab pass for new decode settings: enabled channels get their protocol and become
    // current in turn, others are disabled. False (nothing done) when no channel decodes.
    bool RefreshTabs(const std::array<DecodeChannelConfig, 4>& configs);

    // Lists by slot (protocol id - 1).
    Kit::CListUI* ListOfSlot(int slot) const;
    Kit::CListUI* ListOfProtocol(int protocolId) const;
    void ClearResultList(int slot);
    // Shows channel `channel`'s packets of the snapshot in the protocol's list.
    void FillDecodeRows(const DecodeResultsSnapshot& results, int channel, int protocolId, int displayFormat);
    // New results: fills the current tab's list when that channel decodes. False when nothing
    // was filled.
    bool ShowDecodeResults(const DecodeResultsSnapshot& results, const std::array<DecodeChannelConfig, 4>& configs);

    // The packet number last sent with WM_DECODE_ROW_SELECTED, -1 for none.
    int GetSelectedPacket() const { return selectedPacket_; }

    void InitWindow() override;
    void Notify(Kit::TNotifyUI& msg) override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    void OnBtnDecodeListMinClicked(Kit::TNotifyUI& msg);
    void OnBtnDecodeListMaxClicked(Kit::TNotifyUI& msg);
    void OnBtnDecodeListRestoreClicked(Kit::TNotifyUI& msg);

protected:
    void OnFinalMessage(Kit::HWND hwnd) override;

private:
    void SetTabImage(int channel, bool selected);
    void MakeCurrent(int channel);
    const std::wstring& Text(int key) const;

    const CResourceConfig* texts_;
    Kit::HWND parentView_ = nullptr;
    std::array<Kit::CListUI*, kDecodeListCount> lists_{};
    std::array<Kit::CControlUI*, 4> containers_{};
    std::array<Kit::COptionUI*, 4> options_{};
    std::array<Kit::CControlUI*, 4> labels_{};
    std::array<int, 4> protocols_{};
    int currentChannel_ = -1;
    int selectedPacket_ = -1;

    DUI_DECLARE_MESSAGE_MAP(CSerialDecodeCtrl)
};

// The tab caption of a protocol ("-UART"); empty outside 1-14.
std::wstring DecodeTabCaption(int protocolId);

}  // namespace Tessaryn
