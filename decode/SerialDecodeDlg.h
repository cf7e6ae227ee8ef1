#pragma once
// The decode settings dialog: per channel A-D whether it is decoded, with which protocol, the
// protocol's lines, thresholds and bit rate (the protocol panel), its options (the advanced
// option dialogs) and how its results are shown. It edits copies of the four records of the
// store's decode section and writes them back, whole and under the store's lock, on OK.
#include "core/ChannelValueRecord.h"
#include "core/DuiLibXMLWnd.h"
#include "core/StoreSectionRecords.h"
#include "decode/DecodeChannelConfig.h"

#include <array>
#include <vector>

namespace Tessaryn {

class CResourceConfig;
class ScopeStateStore;

class CSerialDecodeDlg : public CDuiLib_XMLWnd {
public:
    // Edits the given store's decode section (by default the process-wide store); texts from
    // the given configuration (by default the process-wide one).
    explicit CSerialDecodeDlg(ScopeStateStore* store = nullptr, const CResourceConfig* texts = nullptr);

    // Before the window exists: each channel's range code, the automatic ranging's choice for a
    // channel on an automatic range (by default the store's). A channel that is off has its row
    // disabled and is offered as no line's source.
    void SetChannelRanges(const ChannelSettings& channels, const AutoRangeResults& autoRanges);

    // True when an advanced option dialog wrote its options into the store during this run:
    // they must be committed whatever the dialog's own result.
    bool AdvancedOptionsWritten() const { return advancedWritten_; }

    const std::array<DecodeChannelConfig, 4>& Configs() const { return configs_; }
    int CurrentChannel() const { return currentChannel_; }
    int CurrentProtocol() const { return currentProtocol_; }
    const std::array<int, 4>& RangeCodes() const { return rangeCodes_; }

    // The channel rows' bands in the client area (x 6-377): the row under a point, -1 for none.
    static int RowAtPoint(int x, int y);

    void InitWindow() override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;

    // Fills the protocol panel with a channel's settings (any protocol; outside 1-14 hides it).
    void ShowProtocolPanel(int channel, int protocolId);
    // Highlights a row and makes it current, as if its protocol had just been chosen.
    void SelectChannelRow(int row, const std::wstring& colour);

    void OnBtnAdvancedSettingsClicked(Kit::TNotifyUI& msg);
    void OnBtnAutoSetupClicked(Kit::TNotifyUI& msg) {}
    void OnCheckDecodeChanged(Kit::TNotifyUI& msg);
    void OnCheckTableChanged(Kit::TNotifyUI& msg);
    void OnComboProtocolSelect(Kit::TNotifyUI& msg);
    void OnComboTableShowSelect(Kit::TNotifyUI& msg);
    void OnComboSourceSelect(Kit::TNotifyUI& msg);
    void OnThresholdCheckChanged(Kit::TNotifyUI& msg);
    void OnBitRateEdited(Kit::TNotifyUI& msg);
    void OnThresholdEdited(Kit::TNotifyUI& msg);

private:
    void ProtocolSelected(int row);
    void FillProtocolPanel(int channel, int protocolId);
    void FillSourceCombo(Kit::CComboUI* combo, int channel);
    void EnableChannelRow(int row, bool enable);
    void ShowContainers(bool show);
    void SetVisible(const std::wstring& name, bool visible);
    void SetEnabled(const std::wstring& name, bool enabled);
    void SetText(const std::wstring& name, const std::wstring& text);
    const std::wstring& Text(int key) const;
    DecodeChannelConfig& Current() { return configs_[std::size_t(currentChannel_)]; }

    ScopeStateStore& store_;
    const CResourceConfig* texts_;
    std::array<int, 4> rangeCodes_{};
    std::array<DecodeChannelConfig, 4> configs_{};
    int currentChannel_ = 0;
    int currentProtocol_ = 0;
    std::vector<int> sourceItemChannels_;
    int sourceItemToSelect_ = 0;
    bool advancedWritten_ = false;

    DUI_DECLARE_MESSAGE_MAP(CSerialDecodeDlg)
};

// The decoding menu command's dialog: runs the decode settings dialog modally through the
// dialog runner, owned by `owner`, on the store, with the channels' ranges. Returns true when
// the settings must be published and committed: OK, or any result after an advanced option
// dialog wrote the store.
bool RunDecodeSettingsDialog(Kit::HWND owner, ScopeStateStore& store, const ChannelSettings& channels,
                             const AutoRangeResults& autoRanges);

}  // namespace Tessaryn
