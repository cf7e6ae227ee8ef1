// The low-pass filter dialog: its frequency texts and steps, and the dialog on its layout
// driven through the kit without a display.
#include "core/DuiLibXMLWnd.h"
#include "device/DlgFilter.h"
#include "device/FilterFrequency.h"
#include "tests/support/KitWithoutDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Tessaryn {
namespace {

// Narrows each wide character to one char, which keeps ASCII text intact; the results only go into
// failure messages.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(FilterFrequency, TextsAndTypedValues)
{
    // The space after the number is part of the result even without a prefix, so a unit can follow
    // directly: "1.000 k" plus "Hz" gives the "1.000 kHz" the dialog shows.
    EXPECT_EQ(FormatFrequency(1000.0f), L"1.000 k");
    EXPECT_EQ(FormatFrequency(2500000.0f), L"2.500 M");
    EXPECT_EQ(FormatFrequency(500.0f), L"500.000 ");
    // Just below 1000 there is still no prefix.
    EXPECT_EQ(FormatFrequency(999.999f), L"999.999 ");
    // Suffixes ignore case, so "m" means mega, and a trailing "Hz" is accepted. Finite values are
    // held to 1000..1e7: 500 becomes 1000 and 20M becomes 1e7. Text that gives no finite number
    // falls back to 1000, so "inf" does not become the maximum.
    struct Case {
        const wchar_t* text;
        float hz;
    } cases[] = {
        {L"2.5M", 2.5e6f}, {L"2.5m", 2.5e6f}, {L"50k", 5e4f},   {L"50 KHz", 5e4f},  {L"500", 1000.0f},
        {L"20M", 1e7f},    {L"abc", 1000.0f}, {L"", 1000.0f},   {L"nan", 1000.0f},  {L"NaN MHz", 1000.0f},
        {L"inf", 1000.0f}, {L"1e999", 1000.0f}, {L"-5k", 1000.0f}, {L"1.500 KHz", 1500.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFrequency(c.text), c.hz) << Narrow(c.text);
}

TEST(FilterFrequency, StepsFromOffGridValues)
{
    // A step lands on the next multiple of the decade's unit: 12345 goes to 20000 or 10000. On a
    // decade boundary the step down uses the smaller unit, so 1000 gives 900. The 1e7 maximum is
    // not applied here: 1e7 still steps up to 1.1e7.
    struct Case {
        float from, up, down;
    } cases[] = {
        {1250, 2000, 1000}, {12345, 20000, 10000}, {999, 1000, 900}, {1000, 2000, 900},
        {1e7f, 1.1e7f, 9e6f}, {1e6f, 2e6f, 9e5f},  {5, 1000, 4},     {2e7f, 2.1e7f, 2e7f},
    };
    for (const Case& c : cases) {
        // The step functions change their argument in place, so each direction needs its own copy.
        float up = c.from, down = c.from;
        StepFrequencyUp(up);
        StepFrequencyDown(down);
        EXPECT_EQ(up, c.up) << c.from;
        EXPECT_EQ(down, c.down) << c.from;
    }
    float nan = std::numeric_limits<float>::quiet_NaN();
    StepFrequencyDown(nan);
    // NaN never equals anything, so this passes only if the step replaced it.
    EXPECT_EQ(nan, 1000.0f);
}

class FilterDialog : public Testing::KitWithoutDisplay {
protected:
    // Settings and limits are set before Create, so tests see the cutoffs and texts as opening
    // leaves them. The row is zero apart from its rate. The layout check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<CDlgFilter> Open(int effectiveRate, FilterSettings settings = {})
    {
        auto d = std::make_unique<CDlgFilter>();
        d->Settings() = settings;
        TimeBaseRecord row{};
        row.effectiveRate = effectiveRate;
        d->SetFrequencyLimits(row);
        d->Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        EXPECT_TRUE(d->IsLayoutLoaded());
        return d;
    }
    static std::wstring Text(CDlgFilter& d, const wchar_t* name) { return d.FindControl(name)->GetText(); }
};

TEST_F(FilterDialog, StepButtonsWalkTheDecadesWithinTheRowsLimits)
{
    auto d = Open(80000000);
    // Half the rate would be 40 MHz, so the 1e7 cap decides here; at 1000000 the limit is 500000.
    EXPECT_EQ(d->MaximumCutoff(), 1e7f);
    EXPECT_EQ(d->MinimumCutoff(), 1250.0f);
    // Opening does not raise a low cutoff: 1000 stays although the minimum is 1250.
    EXPECT_EQ(Text(*d, L"EditChannelBFreq"), L"1.000 kHz");
    d->ClickControl(L"CheckChannelB");
    std::vector<float> up;
    // The maximum takes 36 clicks; the remaining four check that the value stays there.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(d->ClickControl(L"BtnChannelBUp"));
        up.push_back(d->Settings().channels[1].cutoff);
    }
    std::vector<float> expected;
    for (float decade : {1000.0f, 10000.0f, 100000.0f, 1000000.0f})
        for (int k = 2; k <= 10; ++k)
            expected.push_back(float(k) * decade);
    ASSERT_GE(up.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(up[i], expected[i]) << i;
    EXPECT_EQ(up.back(), 1e7f);
    EXPECT_EQ(Text(*d, L"EditChannelBFreq"), L"10.000 MHz");
    std::vector<float> down;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(d->ClickControl(L"BtnChannelBDown"));
        down.push_back(d->Settings().channels[1].cutoff);
    }
    // Nine steps cover a decade, so the leading 9 recurs every nine entries. Entry 34 is 2000; the
    // next step would reach 1000 and is held at the minimum, 1250.
    EXPECT_EQ(down[0], 9e6f);
    EXPECT_EQ(down[9], 9e5f);
    EXPECT_EQ(down[18], 9e4f);
    EXPECT_EQ(down[27], 9000.0f);
    EXPECT_EQ(down[34], 2000.0f);
    EXPECT_EQ(down[35], 1250.0f);
    EXPECT_EQ(down.back(), 1250.0f);
}

TEST_F(FilterDialog, OpeningLowersCutoffsToTheMaximumAndMendsUnusableOnes)
{
    FilterSettings s;
    // A finite cutoff above the maximum is lowered to it, 800000 to 500000, while NaN, negative
    // and infinite ones become 1000.
    s.channels[0] = {800000.0f, 1, {}};
    s.channels[1].cutoff = std::numeric_limits<float>::quiet_NaN();
    s.channels[2].cutoff = -5.0f;
    s.channels[3].cutoff = std::numeric_limits<float>::infinity();
    auto d = Open(1000000, s);
    EXPECT_EQ(d->MaximumCutoff(), 500000.0f);
    EXPECT_EQ(d->MinimumCutoff(), 16.0f);
    EXPECT_EQ(Text(*d, L"EditChannelAFreq"), L"500.000 kHz");
    EXPECT_TRUE(d->FindControlAs<Kit::CCheckBoxUI>(L"CheckChannelA")->GetCheck());
    EXPECT_TRUE(d->FindControl(L"BtnChannelAUp")->IsEnabled());
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(d->Settings().channels[std::size_t(c)].cutoff, 1000.0f) << c;
    EXPECT_EQ(Text(*d, L"EditChannelDFreq"), L"1.000 kHz");
    // An unchecked channel still shows its cutoff but cannot be edited.
    EXPECT_FALSE(d->FindControl(L"EditChannelDFreq")->IsEnabled());
}

TEST_F(FilterDialog, TypedValuesCheckBoxesAndResults)
{
    auto d = Open(80000000);
    Kit::CEditUI* edit = d->FindControlAs<Kit::CEditUI>(L"EditChannelCFreq");
    edit->UserSetText(L"2.5m");
    // Typed text is taken over on return or, as below, on loss of focus; the field is then
    // rewritten in its standard form.
    d->GetPaintManager().SendNotify(edit, L"return");
    EXPECT_EQ(d->Settings().channels[2].cutoff, 2.5e6f);
    EXPECT_EQ(edit->GetText(), L"2.500 MHz");
    edit->UserSetText(L"nan");
    SendControlEvent(edit, Kit::UIEVENT_KILLFOCUS);
    EXPECT_EQ(d->Settings().channels[2].cutoff, 1000.0f);
    EXPECT_EQ(edit->GetText(), L"1.000 kHz");

    ASSERT_TRUE(d->ClickControl(L"CheckChannelC"));
    EXPECT_EQ(d->Settings().channels[2].enabled, 1);
    EXPECT_TRUE(edit->IsEnabled());
    ASSERT_TRUE(d->ClickControl(L"CheckChannelC"));
    EXPECT_EQ(d->Settings().channels[2].enabled, 0);
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_FALSE(d->FindControl(L"BtnChannelCUp")->IsEnabled());
    EXPECT_FALSE(d->FindControl(L"BtnChannelCDown")->IsEnabled());
    // Unchecking disables the controls but keeps the cutoff.
    EXPECT_EQ(d->Settings().channels[2].cutoff, 1000.0f);

    struct End {
        const wchar_t* button;
        int result;
    } ends[] = {{L"btnOK", Kit::IDOK}, {L"btnCancel", Kit::IDCANCEL}, {L"btnClose", Kit::IDCANCEL}};
    for (const End& e : ends) {
        // Each button gets a fresh dialog, so one result cannot carry over to the next case.
        auto dialog = Open(80000000);
        ASSERT_TRUE(dialog->ClickControl(e.button));
        EXPECT_EQ(dialog->GetResult(), e.result) << Narrow(e.button);
    }
}

}  // namespace
}  // namespace Tessaryn
