/*
 * Runs a four-row filter dialog in which settings_ is the working state and the edit fields only
 * display it. The message map routes control events to handlers; a row handler reads the channel
 * from the sender's name, then changes that channel's cut-off or on/off flag and updates the
 * controls. Typed text, step buttons and start-up all display through ShowCutoff.
 * SetFrequencyLimits has to run before InitWindow, which holds the opening cut-offs to maximum_.
 */
#include "device/DlgFilter.h"

#include "core/DialogTexts.h"
#include "device/FilterFrequency.h"

#include <cmath>
#include <string>

namespace Tessaryn {
namespace {

// The channel a control of a channel row belongs to ("EditChannelBFreq" -> 1), -1 for none.
int ChannelOf(const Kit::TNotifyUI& msg)
{
    if (!msg.pSender)
        return -1;
    const std::wstring name = msg.pSender->GetName();
    for (const wchar_t* prefix : {L"EditChannel", L"BtnChannel", L"CheckChannel"}) {
        const std::wstring p = prefix;
        // The strict size test guarantees a character after the prefix; a bare "EditChannel" falls
        // through to -1.
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
            const wchar_t c = name[p.size()];
            return c >= L'A' && c <= L'D' ? int(c - L'A') : -1;
        }
    }
    return -1;
}

// The inverse of ChannelOf: channel 1 with L"EditChannel" and L"Freq" gives "EditChannelBFreq".
// The channel must be 0 to 3, as nothing here checks it.
std::wstring ControlName(const wchar_t* prefix, int channel, const wchar_t* suffix)
{
    return prefix + std::wstring(1, wchar_t(L'A' + channel)) + suffix;
}

}  // namespace

// Return and loss of focus share one handler, so a typed value is taken over either way. A new row
// control needs both an entry here and a name that ChannelOf can read.
DUI_BEGIN_MESSAGE_MAP(CDlgFilter, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnOK)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCloseButton)
DUI_ON_RETURN_CTRNAME(L"EditChannelAFreq", OnEditChannelFreqReturn)
DUI_ON_RETURN_CTRNAME(L"EditChannelBFreq", OnEditChannelFreqReturn)
DUI_ON_RETURN_CTRNAME(L"EditChannelCFreq", OnEditChannelFreqReturn)
DUI_ON_RETURN_CTRNAME(L"EditChannelDFreq", OnEditChannelFreqReturn)
DUI_ON_KILLFOCUS_CTRNAME(L"EditChannelAFreq", OnEditChannelFreqReturn)
DUI_ON_KILLFOCUS_CTRNAME(L"EditChannelBFreq", OnEditChannelFreqReturn)
DUI_ON_KILLFOCUS_CTRNAME(L"EditChannelCFreq", OnEditChannelFreqReturn)
DUI_ON_KILLFOCUS_CTRNAME(L"EditChannelDFreq", OnEditChannelFreqReturn)
DUI_ON_CLICK_CTRNAME(L"BtnChannelAUp", OnBtnChannelUpClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelBUp", OnBtnChannelUpClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelCUp", OnBtnChannelUpClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelDUp", OnBtnChannelUpClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelADown", OnBtnChannelDownClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelBDown", OnBtnChannelDownClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelCDown", OnBtnChannelDownClicked)
DUI_ON_CLICK_CTRNAME(L"BtnChannelDDown", OnBtnChannelDownClicked)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckChannelA", OnCheckChannelChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckChannelB", OnCheckChannelChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckChannelC", OnCheckChannelChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"CheckChannelD", OnCheckChannelChanged)
DUI_END_MESSAGE_MAP()

CDlgFilter::CDlgFilter() : CDuiLib_XMLWnd(L"UIXml/DialogFilter.xml") {}

void CDlgFilter::SetFrequencyLimits(TimeBaseRecord row)
{
    const int rate = row.effectiveRate;
    if (rate <= 0)
        return;  // no rate to take limits from: the limits stay
    // The halving is done in integers, so an odd rate rounds down. A rate of 1000000 gives a
    // maximum of 500000 and a minimum of ceil(15.625) = 16.
    maximum_ = std::fmin(float(rate / 2), kFilterMaximum);
    minimum_ = float(std::ceil(double(rate) / 64000.0));
}

void CDlgFilter::InitWindow()
{
    SetControlPromptText(*this, L"LabelFilterTitle", 1344);
    SetControlPromptText(*this, L"LabelChannel", 1122);
    SetControlPromptText(*this, L"LabelFreq", 1418);
    SetControlPromptText(*this, L"LabelActivate", 2520);
    for (const auto& [name, key] : {std::pair{L"btnOK", 1450}, std::pair{L"btnCancel", 1451}}) {
        SetControlPromptText(*this, name, key);
        SetControlPromptTip(*this, name, key);
    }
    SetControlPromptTip(*this, L"btnClose", 1003);
    for (int c = 0; c < 4; ++c) {
        ChannelFilter& filter = settings_.channels[std::size_t(c)];
        // This goes first because a NaN would slip through the comparison with maximum_, and an
        // infinite value opens as 1000, not as the maximum.
        filter.cutoff = UsableCutoff(filter.cutoff);
        if (filter.cutoff > maximum_)
            filter.cutoff = maximum_;
        ShowCutoff(c);
        if (auto* check = FindControlAs<Kit::CCheckBoxUI>(ControlName(L"CheckChannel", c, L"")))
            check->SetCheck(filter.enabled != 0, false);
        EnableChannel(c, filter.enabled != 0);
    }
}

void CDlgFilter::ShowCutoff(int channel)
{
    if (Kit::CControlUI* edit = FindControl(ControlName(L"EditChannel", channel, L"Freq")))
        edit->SetText(FormatFrequency(settings_.channels[std::size_t(channel)].cutoff) + L"Hz");
}

void CDlgFilter::EnableChannel(int channel, bool enable)
{
    for (const auto& [prefix, suffix] : {std::pair{L"EditChannel", L"Freq"}, std::pair{L"BtnChannel", L"Up"},
                                         std::pair{L"BtnChannel", L"Down"}})
        if (Kit::CControlUI* c = FindControl(ControlName(prefix, channel, suffix)))
            c->SetEnabled(enable);
}

void CDlgFilter::OnEditChannelFreqReturn(Kit::TNotifyUI& msg)
{
    const int c = ChannelOf(msg);
    if (c < 0)
        return;
    // Typed text is held to the fixed range of ParseFrequency, not to minimum_ and maximum_.
    // ShowCutoff then replaces what was typed with the value as understood.
    settings_.channels[std::size_t(c)].cutoff = ParseFrequency(msg.pSender->GetText());
    ShowCutoff(c);
}

void CDlgFilter::OnBtnChannelUpClicked(Kit::TNotifyUI& msg)
{
    const int c = ChannelOf(msg);
    if (c < 0)
        return;
    float v = settings_.channels[std::size_t(c)].cutoff;
    // The ceiling is tested before the step because StepFrequencyUp has none and would take 1e7 on
    // to 1.1e7.
    if (v >= kFilterMaximum)
        v = kFilterMaximum;
    else
        StepFrequencyUp(v);
    if (maximum_ <= v)
        v = maximum_;
    settings_.channels[std::size_t(c)].cutoff = v;
    ShowCutoff(c);
}

void CDlgFilter::OnBtnChannelDownClicked(Kit::TNotifyUI& msg)
{
    const int c = ChannelOf(msg);
    if (c < 0)
        return;
    float v = settings_.channels[std::size_t(c)].cutoff;
    StepFrequencyDown(v);
    // With a minimum of 16, a value of 20 steps to 10 and is raised to 16; a further click
    // computes 10 again and stays at 16.
    if (minimum_ > v)
        v = minimum_;
    settings_.channels[std::size_t(c)].cutoff = v;
    ShowCutoff(c);
}

void CDlgFilter::OnCheckChannelChanged(Kit::TNotifyUI& msg)
{
    const int c = ChannelOf(msg);
    auto* check = dynamic_cast<Kit::CCheckBoxUI*>(msg.pSender);
    if (c < 0 || !check)
        return;
    settings_.channels[std::size_t(c)].enabled = check->GetCheck() ? 1 : 0;
    // The cut-off stays in settings_ while the row is disabled, so switching on again brings back
    // the same value.
    EnableChannel(c, check->GetCheck());
}

}  // namespace Tessaryn
