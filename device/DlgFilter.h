#pragma once
// The low-pass filter dialog: per channel A-D the filter on or off and its cut-off frequency,
// edited on a working copy of the filter settings. The opener copies its settings in, sets the
// limits from the current time-base row, runs the dialog and takes the settings back after a
// result of 1; the dialog writes nothing to the store.
#include "core/DuiLibXMLWnd.h"
#include "core/StoreSectionRecords.h"
#include "core/TimeBaseTables.h"

namespace Tessaryn {

class CDlgFilter : public CDuiLib_XMLWnd {
public:
    CDlgFilter();

    FilterSettings& Settings() { return settings_; }
    const FilterSettings& Settings() const { return settings_; }
    // Limits of the step buttons from the row's effective sample rate r: at most r / 2 (and at
    // most 1e7), at least ceil(r / 64000).
    void SetFrequencyLimits(TimeBaseRecord row);
    float MaximumCutoff() const { return maximum_; }
    float MinimumCutoff() const { return minimum_; }

    void InitWindow() override;
    void OnBtnChannelUpClicked(Kit::TNotifyUI& msg);
    void OnBtnChannelDownClicked(Kit::TNotifyUI& msg);
    void OnCheckChannelChanged(Kit::TNotifyUI& msg);
    void OnEditChannelFreqReturn(Kit::TNotifyUI& msg);
    void OnOK(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    // The close button cancels, like Cancel.
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }

private:
    void ShowCutoff(int channel);
    void EnableChannel(int channel, bool enable);

    FilterSettings settings_{};
    float maximum_ = 1e7f;
    float minimum_ = 0.0f;

    DUI_DECLARE_MESSAGE_MAP(CDlgFilter)
};

}  // namespace Tessaryn
