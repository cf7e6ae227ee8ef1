#pragma once
// The spectrum options dialog: transform size, window, vertical unit with its impedance or
// reference level, and the display choices, edited in a copy of the settings that the opener
// copies back after OK.
#include "core/DuiLibXMLWnd.h"
#include "core/FftSettings.h"

#include <optional>
#include <string>

namespace Tessaryn {

// The comboFFTBins item of a bins value (item k is 2^(k+7)); nullopt when no item has it.
std::optional<int> FftBinsItem(int bins);
// The bins of a comboFFTBins selection; -1 (nothing selected) gives 64.
int FftBinsOfItem(int item);
// A positive finite number written with a decimal point; nullopt for anything else.
std::optional<float> ParsePositiveLevel(const std::wstring& text);

class CFFTOptionsDialog : public CDuiLib_XMLWnd {
public:
    CFFTOptionsDialog() : CDuiLib_XMLWnd(L"UIXml/DialogFFTOptions.xml") {}

    void InitWindow() override;
    // Refuses an impedance (dBm) or reference (dB relative) that is not above 0, with a
    // message; the dialog stays open.
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }

    virtual void OnBinsSelected(Kit::TNotifyUI& msg);
    virtual void OnWindowSelected(Kit::TNotifyUI& msg);
    virtual void OnYShowModeSelected(Kit::TNotifyUI& msg);
    virtual void OnYScaleSelected(Kit::TNotifyUI& msg);
    virtual void OnUnitSelected(Kit::TNotifyUI& msg);
    virtual void OnXScaleSelected(Kit::TNotifyUI& msg);
    virtual void OnImpedanceChanged(Kit::TNotifyUI& msg);
    virtual void OnReferenceChanged(Kit::TNotifyUI& msg);
    void UpdateUnitControls();

    FftSettings settings;

private:
    void Fill(Kit::CComboUI* combo, int firstKey, int count, int selection);

    Kit::CComboUI* bins_ = nullptr;
    Kit::CComboUI* window_ = nullptr;
    Kit::CComboUI* yShowMode_ = nullptr;
    Kit::CComboUI* yScale_ = nullptr;
    Kit::CComboUI* unit_ = nullptr;
    Kit::CComboUI* xScale_ = nullptr;
    Kit::CEditUI* impedanceEdit_ = nullptr;
    Kit::CEditUI* referenceEdit_ = nullptr;
    Kit::CControlUI* impedanceLabel_ = nullptr;
    Kit::CControlUI* referenceLabel_ = nullptr;
    // The values the dialog opened with, kept for a pair the unit does not use.
    float openedImpedance_ = 600.0f;
    float openedReference_ = 774.6f;

    DUI_DECLARE_MESSAGE_MAP(CFFTOptionsDialog)
};

}  // namespace Tessaryn
