/*
 * Shows a copy of the spectrum settings in combos and edit boxes and writes each change straight
 * back into that copy. The opener sets settings before the window is created, since InitWindow
 * reads it to preselect everything. The unit decides which of the two level boxes is enabled and
 * which value OK checks. Text that is no positive number is stored as 0, which OK either refuses
 * or replaces with the value from opening. The free functions convert between combo items and
 * bins, and between text and levels.
 */
#include "analysis/FFTOptionsDialog.h"

#include "analysis/FftCore.h"

#include "core/DialogTexts.h"
#include "core/ResourceConfig.h"
#include "platform/kit/MessageDispatcher.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace Tessaryn {

namespace {

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// Items 0 to 13 stand for 128 to 1048576 bins.
constexpr int kBinsItems = 14;
// These two are positions in comboYUnit, stored as they are in settings.yUnit, so they depend on
// the order of the unit texts.
constexpr int kUnitDbm = 2;
constexpr int kUnitDbRef = 3;

std::wstring TwoDecimals(float value)
{
    // The longest finite float needs 43 characters in this form. to_chars ignores the locale and
    // writes a point, which ParsePositiveLevel can read back: 774.6 becomes "774.60".
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 2);
    return std::wstring(buffer, r.ptr);
}

}  // namespace

std::optional<int> FftBinsItem(int bins)
{
    // The lower bound also keeps negative values away from the unsigned conversion.
    if (bins < 128 || !std::has_single_bit(unsigned(bins)))
        return std::nullopt;
    // For 1024 the bit width is 11, so the item is 11 - 1 - 7 = 3. For 2097152 it is 14, one past
    // the last item, which gives nullopt.
    const int item = std::bit_width(unsigned(bins)) - 1 - 7;
    return item < kBinsItems ? std::optional<int>(item) : std::nullopt;
}

int FftBinsOfItem(int item)
{
    if (item < 0)
        return 64;
    // Item 3 gives 1 << 10 = 1024. The cap at 30 keeps the shift within a positive int.
    return 1 << std::min(item + 7, 30);
}

std::optional<float> ParsePositiveLevel(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) {
        // Only leading spaces are dropped here; one inside the number stays and makes the parse
        // stop early, so "1 5" is rejected.
        if (c == L' ' && narrow.empty())
            continue;
        // Checked before the cast, which could otherwise turn a wide character into an unrelated
        // ASCII one.
        if (c > 0x7F)
            return std::nullopt;
        narrow.push_back(char(c));
    }
    while (!narrow.empty() && narrow.back() == ' ')
        narrow.pop_back();
    float value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto r = std::from_chars(narrow.data(), end, value);
    // The whole text must be used up, so "12,5" fails at the comma. from_chars also accepts "inf"
    // and "nan", hence the finite test; empty text fails with an error code.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value) || !(value > 0.0f))
        return std::nullopt;
    return value;
}

DUI_BEGIN_MESSAGE_MAP(CFFTOptionsDialog, CDuiLib_XMLWnd)
DUI_ON_ITEMSELECT_CTRNAME(L"comboFFTBins", OnBinsSelected)
DUI_ON_ITEMSELECT_CTRNAME(L"comboFFTWinMode", OnWindowSelected)
DUI_ON_ITEMSELECT_CTRNAME(L"comboYShowMode", OnYShowModeSelected)
DUI_ON_ITEMSELECT_CTRNAME(L"comboYScale", OnYScaleSelected)
DUI_ON_ITEMSELECT_CTRNAME(L"comboYUnit", OnUnitSelected)
DUI_ON_ITEMSELECT_CTRNAME(L"comboXScale", OnXScaleSelected)
DUI_ON_TEXTCHANGED_CTRNAME(L"editYRest", OnImpedanceChanged)
DUI_ON_TEXTCHANGED_CTRNAME(L"editYVolt", OnReferenceChanged)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCancel)
DUI_END_MESSAGE_MAP()

void CFFTOptionsDialog::Fill(Kit::CComboUI* combo, int firstKey, int count, int selection)
{
    // Emptied first, so that item k is exactly text firstKey + k and the index can serve as the
    // setting.
    combo->Clear();
    for (int k = 0; k < count; ++k)
        AddComboTextItem(combo, Text(firstKey + k));
    combo->SelectItem(selection, false, false);
}

void CFFTOptionsDialog::InitWindow()
{
    // Taken before the edit boxes get their text, because their change handlers write to settings.
    openedImpedance_ = settings.impedance;
    openedReference_ = settings.referenceLevel;
    auto set = [this](const wchar_t* name, int key) { SetControlPromptText(*this, name, key); };
    set(L"LabelMathsChannels", 2201);
    set(L"staticYRest", 2202);
    set(L"staticYVolt", 2203);
    set(L"staticFFTText", 2201);
    impedanceEdit_ = FindControlAs<Kit::CEditUI>(L"editYRest");
    referenceEdit_ = FindControlAs<Kit::CEditUI>(L"editYVolt");
    impedanceLabel_ = FindControl(L"staticYRest");
    referenceLabel_ = FindControl(L"staticYVolt");
    for (Kit::CEditUI* e : {impedanceEdit_, referenceEdit_})
        if (e)
            e->SetAttribute(L"maxchar", L"10");

    // Unlike the other combos this one is not filled here; its items have to stand in the order
    // FftBinsItem counts, starting with 128.
    if ((bins_ = FindControlAs<Kit::CComboUI>(L"comboFFTBins"))) {
        set(L"staticFFTBins", 2204);
        // A value without an item leaves the combo unselected and the value as it is.
        if (const auto item = FftBinsItem(settings.points))
            bins_->SelectItem(*item, false, false);
    }
    if ((window_ = FindControlAs<Kit::CComboUI>(L"comboFFTWinMode"))) {
        set(L"staticFFTWinMode", 2205);
        window_->Clear();
        // Item w is window index w, so OnWindowSelected can store the selection without a
        // conversion.
        for (int w = 0; w < kFftWindowCount; ++w)
            AddComboTextItem(window_, Text(FftWindowTextKey(w)));
        window_->SelectItem(settings.window, false, false);
    }
    set(L"staticYAxis", 2206);
    if ((yShowMode_ = FindControlAs<Kit::CComboUI>(L"comboYShowMode"))) {
        set(L"staticYShowMode", 2207);
        Fill(yShowMode_, 2220, 1, settings.yShowMode);
    }
    if ((yScale_ = FindControlAs<Kit::CComboUI>(L"comboYScale"))) {
        set(L"staticYScale", 2208);
        Fill(yScale_, 2223, 1, settings.yScale);
    }
    if ((unit_ = FindControlAs<Kit::CComboUI>(L"comboYUnit"))) {
        set(L"staticYUnit", 2209);
        // Texts 2225 to 2228 in order; items 2 and 3 must stay the units that kUnitDbm and
        // kUnitDbRef name.
        Fill(unit_, 2225, 4, settings.yUnit);
    }
    // Needs the label and edit pointers fetched above, and runs even when there is no unit combo.
    UpdateUnitControls();
    set(L"staticXAxis", 2210);
    if ((xScale_ = FindControlAs<Kit::CComboUI>(L"comboXScale"))) {
        set(L"staticXScale", 2211);
        Fill(xScale_, 2224, 1, settings.xScale);
    }
    // Shown before the handlers can react, so opening changes nothing.
    if (referenceEdit_)
        referenceEdit_->SetText(TwoDecimals(settings.referenceLevel));
    if (impedanceEdit_)
        impedanceEdit_->SetText(TwoDecimals(settings.impedance));
    set(L"btnOK", 1450);
    set(L"btnCancel", 1451);
}

void CFFTOptionsDialog::UpdateUnitControls()
{
    // Reads settings and not the combo, so yUnit must be stored before the call, as OnUnitSelected
    // does. With any other unit both pairs are disabled.
    const bool rest = settings.yUnit == kUnitDbm;
    const bool volt = settings.yUnit == kUnitDbRef;
    for (Kit::CControlUI* c : {impedanceLabel_, static_cast<Kit::CControlUI*>(impedanceEdit_)})
        if (c)
            c->SetEnabled(rest);
    for (Kit::CControlUI* c : {referenceLabel_, static_cast<Kit::CControlUI*>(referenceEdit_)})
        if (c)
            c->SetEnabled(volt);
}

void CFFTOptionsDialog::OnBinsSelected(Kit::TNotifyUI&)
{
    // With nothing selected this would store 64, a size that has no item of its own.
    if (bins_)
        settings.points = FftBinsOfItem(bins_->GetCurSel());
}

void CFFTOptionsDialog::OnWindowSelected(Kit::TNotifyUI&)
{
    if (window_)
        settings.window = window_->GetCurSel();
}

void CFFTOptionsDialog::OnYShowModeSelected(Kit::TNotifyUI&)
{
    if (yShowMode_)
        settings.yShowMode = yShowMode_->GetCurSel();
}

void CFFTOptionsDialog::OnYScaleSelected(Kit::TNotifyUI&)
{
    if (yScale_)
        settings.yScale = yScale_->GetCurSel();
}

void CFFTOptionsDialog::OnUnitSelected(Kit::TNotifyUI&)
{
    if (!unit_)
        return;
    settings.yUnit = unit_->GetCurSel();
    UpdateUnitControls();
}

void CFFTOptionsDialog::OnXScaleSelected(Kit::TNotifyUI&)
{
    if (xScale_)
        settings.xScale = xScale_->GetCurSel();
}

void CFFTOptionsDialog::OnImpedanceChanged(Kit::TNotifyUI&)
{
    // Runs on each edit, so half-typed text is normal; 0 marks it as unusable until OnBtnOKClicked
    // decides.
    if (impedanceEdit_)
        settings.impedance = ParsePositiveLevel(impedanceEdit_->GetText()).value_or(0.0f);
}

void CFFTOptionsDialog::OnReferenceChanged(Kit::TNotifyUI&)
{
    if (referenceEdit_)
        settings.referenceLevel = ParsePositiveLevel(referenceEdit_->GetText()).value_or(0.0f);
}

void CFFTOptionsDialog::OnBtnOKClicked(Kit::TNotifyUI&)
{
    // Written as a negated comparison so that NaN counts as bad too.
    const bool impedanceBad = !(settings.impedance > 0.0f) || !std::isfinite(settings.impedance);
    const bool referenceBad = !(settings.referenceLevel > 0.0f) || !std::isfinite(settings.referenceLevel);
    // Only the value the unit uses can block OK: with kUnitDbRef, a reference of 1 and an
    // impedance of 0, the dialog closes and the impedance returns to its opening value.
    if ((settings.yUnit == kUnitDbm && impedanceBad) || (settings.yUnit == kUnitDbRef && referenceBad)) {
        Kit::MessageBox(GetHWND(), Text(2229), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
        return;
    }
    // The pair the unit does not use keeps its previous value.
    if (impedanceBad)
        settings.impedance = openedImpedance_;
    if (referenceBad)
        settings.referenceLevel = openedReference_;
    Close(Kit::IDOK);
}

}  // namespace Tessaryn
