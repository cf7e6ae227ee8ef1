/*
 * Fills four threshold edits from a private copy of the logic options and writes the edited
 * numbers back to that copy on OK; the store is read by the default constructor and not written
 * here. Text typed into an edit goes through CleanThresholdText, both when the edit loses focus
 * and again on OK, before it is parsed. SetChannels only keeps the records and InitWindow reads
 * them to enable the rows, so the channels have to be set before the window is initialised.
 */
#include "views/DigitOptionsDialog.h"

#include "core/DialogTexts.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

namespace Tessaryn::UI {

namespace {

constexpr double kLimit = 1000.0;
const wchar_t* const kThresholdEdits[4] = {L"EditThreshold1InfoA", L"EditThreshold1InfoB", L"EditThreshold1InfoC",
                                           L"EditThreshold1InfoD"};
const wchar_t* const kSecondEdits[4] = {L"EditThreshold2InfoA", L"EditThreshold2InfoB", L"EditThreshold2InfoC",
                                        L"EditThreshold2InfoD"};
const wchar_t* const kChecks[4] = {L"checkDigitCodeTypeA", L"checkDigitCodeTypeB", L"checkDigitCodeTypeC",
                                   L"checkDigitCodeTypeD"};
const wchar_t* const kLabels[4] = {L"LabelChannelA", L"LabelChannelB", L"LabelChannelC", L"LabelChannelD"};

std::wstring ThreeDecimals(double value)
{
    // Fixed notation of the largest double takes 309 digits, and a sign, the point and three
    // decimals come on top, so 400 characters hold any finite value.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::wstring(buffer, r.ptr);
}

std::optional<double> ParseNumber(const std::wstring& text)
{
    std::string narrow(text.begin(), text.end());
    double value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto r = std::from_chars(narrow.data(), end, value);
    // from_chars stops at the first character it cannot use. The comparison with end therefore
    // rejects "1.2.3" and "1-2", which would otherwise pass as 1.2 and 1.
    if (narrow.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool SameName(const std::wstring& a, const wchar_t* b)
{
    const std::wstring other(b);
    // The sizes are compared first because this form of std::equal reads as many characters from
    // the second name as the first one has.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

} // namespace

std::optional<std::wstring> CleanThresholdText(const std::wstring& text)
{
    std::size_t first = 0;
    while (first < text.size() && std::iswspace(text[first]))
        ++first;
    std::wstring run;
    // The run ends at the first other character, so "2.5V" gives "2.5" and "1e3" gives "1":
    // exponents are not read.
    for (std::size_t i = first; i < text.size() && std::wstring_view(L"-0123456789.").find(text[i]) != std::wstring_view::npos; ++i)
        run += text[i];
    const std::optional<double> value = ParseNumber(run);
    if (!value)
        return std::nullopt;
    // The limits themselves pass, so "1000.0" stays as typed while "1000.1" becomes "1000".
    if (*value > kLimit)
        return L"1000";
    if (*value < -kLimit)
        return L"-1000";
    return run;
}

// One handler serves all four channels for each kind of event and finds its channel by the
// sender's name, so the names here have to match the tables above.
DUI_BEGIN_MESSAGE_MAP(CDigitOptionsDialog, CDuiLib_XMLWnd)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkDigitCodeTypeA", OnCheckCodeTypeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkDigitCodeTypeB", OnCheckCodeTypeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkDigitCodeTypeC", OnCheckCodeTypeChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkDigitCodeTypeD", OnCheckCodeTypeChanged)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnClose)
DUI_ON_KILLFOCUS_CTRNAME(L"EditThreshold1InfoA", OnEditThresholdKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"EditThreshold1InfoB", OnEditThresholdKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"EditThreshold1InfoC", OnEditThresholdKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"EditThreshold1InfoD", OnEditThresholdKillFocus)
DUI_END_MESSAGE_MAP()

CDigitOptionsDialog::CDigitOptionsDialog() : CDigitOptionsDialog(GetScopeStateStore().GetSection<STORE_DIGITAL_OPTIONS>())
{
}

CDigitOptionsDialog::CDigitOptionsDialog(const DigitalOptions& options)
    : CDuiLib_XMLWnd(L"UIXml/DialogDigitOptions.xml"), options_(options)
{
}

void CDigitOptionsDialog::InitWindow()
{
    SetControlPromptText(*this, L"LabelDigitSetting", 3200);
    if (Kit::CControlUI* label = FindControl(L"LabelThreshold1Info"))
        label->SetText(GetResourceConfig().GetPromptText(1906) + L"(V)");
    SetControlPromptText(*this, L"LabelChannel", 1122);
    SetControlPromptText(*this, L"btnOK", 1450);
    SetControlPromptText(*this, L"btnCancel", 1451);
    for (int c = 0; c < 4; ++c) {
        SetControlPromptText(*this, kChecks[c], 1907);
        // Range codes 0 and 34 both count as switched off, as they do in the logic stage. Such a
        // row is disabled but still filled, and OK processes it like the others.
        const bool on = channels_[c].rangeCode != 0 && channels_[c].rangeCode != 34;
        if (Kit::CControlUI* label = FindControl(kLabels[c]))
            label->SetEnabled(on);
        if (Kit::CControlUI* edit = FindControl(kThresholdEdits[c])) {
            edit->SetAttribute(L"maxchar", L"20");
            edit->SetEnabled(on);
            edit->SetText(ThreeDecimals(options_.channels[c].threshold));
        }
        if (Kit::CControlUI* second = FindControl(kSecondEdits[c]))
            second->SetEnabled(false);
    }
}

void CDigitOptionsDialog::ApplyRule(int channel)
{
    Kit::CControlUI* edit = FindControl(kThresholdEdits[channel]);
    if (!edit)
        return;
    const std::optional<std::wstring> clean = CleanThresholdText(edit->GetText());
    // OK is the only writer of options_, so while the dialog is open unusable text falls back to
    // the threshold it was opened with.
    edit->SetText(clean ? *clean : ThreeDecimals(options_.channels[channel].threshold));
}

void CDigitOptionsDialog::OnEditThresholdKillFocus(Kit::TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring name = msg.pSender->GetName();
    for (int c = 0; c < 4; ++c)
        if (SameName(name, kThresholdEdits[c]))
            ApplyRule(c);
}

void CDigitOptionsDialog::OnCheckCodeTypeChanged(Kit::TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    for (int c = 0; c < 4; ++c) {
        if (msg.pSender->GetName() != kChecks[c])
            continue;
        auto* check = FindControlAs<Kit::CCheckBoxUI>(kChecks[c]);
        // The second edit follows the check box of its own channel and is disabled if that box
        // cannot be found.
        if (Kit::CControlUI* second = FindControl(kSecondEdits[c]))
            second->SetEnabled(check && check->GetCheck());
    }
}

void CDigitOptionsDialog::OnBtnOKClicked(Kit::TNotifyUI&)
{
    for (int c = 0; c < 4; ++c) {
        // Applying the rule again makes OK independent of a kill-focus having come first. If an
        // edit is absent or its text does not parse, the old threshold stays.
        ApplyRule(c);
        if (Kit::CControlUI* edit = FindControl(kThresholdEdits[c]))
            if (const std::optional<double> value = ParseNumber(edit->GetText()))
                options_.channels[c].threshold = *value;
    }
    Close(Kit::IDOK);
}

} // namespace Tessaryn::UI
