#pragma once
// The logic options dialog: the first threshold of each channel A-D, edited in a copy of the
// logic options that the opener stores after OK.
#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/DuiLibXMLWnd.h"

#include <array>
#include <optional>
#include <string>

namespace Tessaryn::UI {

// The kill-focus rule of a threshold edit: the leading run of "-0123456789." after trimming;
// a run that is exactly one number gives its text (clamped to +-1000 as "1000"/"-1000"); an
// empty run or one that is not a single number gives none (the stored value comes back).
std::optional<std::wstring> CleanThresholdText(const std::wstring& text);

class CDigitOptionsDialog : public CDuiLib_XMLWnd {
public:
    // The options from the store.
    CDigitOptionsDialog();
    explicit CDigitOptionsDialog(const DigitalOptions& options);

    void SetChannels(const std::array<ChannelValueRecord, 4>& channels) { channels_ = channels; }
    const DigitalOptions& Options() const { return options_; }

    void InitWindow() override;
    // Applies the kill-focus rule to every edit, then stores the four thresholds; ends with 1.
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    void OnClose(Kit::TNotifyUI& msg) { OnBtnCloseClicked(msg); }
    void OnCheckCodeTypeChanged(Kit::TNotifyUI& msg);
    void OnEditThresholdKillFocus(Kit::TNotifyUI& msg);

private:
    void ApplyRule(int channel);

    DigitalOptions options_;
    std::array<ChannelValueRecord, 4> channels_{};

    DUI_DECLARE_MESSAGE_MAP(CDigitOptionsDialog)
};

} // namespace Tessaryn::UI
