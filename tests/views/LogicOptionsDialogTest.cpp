// The logic options dialog on the kit without a display.
#include "platform/kit/Controls.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/support/KitWithoutDisplay.h"
#include "views/DigitOptionsDialog.h"

#include <gtest/gtest.h>

namespace Tessaryn::UI {
namespace {

// The cases run the dialog over one DigitalOptions and four channel records held by the fixture,
// without a modal loop. Open hands over the records before Create, so they are known when the
// controls are built. The tests then act as the user would, through control names, killfocus
// notifications and button clicks, and read the outcome from GetResult and Options.
// CleanThresholdText is checked on its own first, because killfocus and OK both follow its rule.
class LogicOptionsDialogTest : public Testing::KitWithoutDisplay {
protected:
    void SetUp() override
    {
        KitWithoutDisplay::SetUp();
        // Only B leaves the default, so edits that all showed the same channel would be noticed: A
        // reads 1.000 and B 2.500.
        options.channels[1].threshold = 2.5;
        channels[0].rangeCode = 14;
        channels[1].rangeCode = 0;  // off
        channels[2].rangeCode = 34; // off
        channels[3].rangeCode = 20;
    }
    void Open(CDigitOptionsDialog& d)
    {
        d.SetChannels(channels);
        d.Create(nullptr, L"DigitOptions", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    }
    DigitalOptions options;
    std::array<ChannelValueRecord, 4> channels{};
};

TEST(LogicThresholdText, KillFocusRule)
{
    // An empty result means the text is not one number. A trailing unit is dropped, values are
    // limited to -1000..1000 (2500 gives 1000), and accepted text is not padded: -0.25 stays as
    // typed.
    struct Case {
        const wchar_t* text;
        std::optional<std::wstring> shown;
    } cases[] = {{L"  1.5V ", L"1.5"},  {L"2500", L"1000"},  {L"-3000", L"-1000"}, {L"abc", std::nullopt},
                 {L"1.2.3", std::nullopt}, {L"--5", std::nullopt}, {L"", std::nullopt}, {L"-0.25", L"-0.25"}};
    for (const Case& c : cases)
        EXPECT_EQ(CleanThresholdText(c.text), c.shown) << std::string(c.text, c.text + wcslen(c.text));
}

TEST_F(LogicOptionsDialogTest, OpensWithTheThresholdsAndTheChannelsOnOrOff)
{
    CDigitOptionsDialog d(options);
    Open(d);
    const bool on[4] = {true, false, false, true};
    const wchar_t* edits[4] = {L"EditThreshold1InfoA", L"EditThreshold1InfoB", L"EditThreshold1InfoC",
                               L"EditThreshold1InfoD"};
    const wchar_t* labels[4] = {L"LabelChannelA", L"LabelChannelB", L"LabelChannelC", L"LabelChannelD"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(d.FindControl(edits[c])->IsEnabled(), on[c]) << c;
        EXPECT_EQ(d.FindControl(labels[c])->IsEnabled(), on[c]) << c;
        EXPECT_EQ(d.FindControl(edits[c])->GetAttribute(L"maxchar"), L"20");
    }
    EXPECT_EQ(d.FindControl(L"EditThreshold1InfoA")->GetText(), L"1.000");
    EXPECT_EQ(d.FindControl(L"EditThreshold1InfoB")->GetText(), L"2.500");

    // A code-type box only enables its second edit.
    EXPECT_FALSE(d.FindControl(L"EditThreshold2InfoC")->IsEnabled());
    // C is an off channel and D an on one, so the second edit follows its own box and not the
    // channel's state.
    d.FindControlAs<Kit::CCheckBoxUI>(L"checkDigitCodeTypeC")->SetCheck(true);
    EXPECT_TRUE(d.FindControl(L"EditThreshold2InfoC")->IsEnabled());
    EXPECT_FALSE(d.FindControl(L"EditThreshold2InfoD")->IsEnabled());
}

// Leaving an edit shows the cleaned text; OK applies the same rule first and stores every
// channel's value, disabled ones too; a text that is not one number keeps the stored value.
TEST_F(LogicOptionsDialogTest, KillFocusAndOkStoreWhatIsShown)
{
    CDigitOptionsDialog d(options);
    Open(d);
    Kit::CControlUI* a = d.FindControl(L"EditThreshold1InfoA");
    a->SetText(L" 1.5V ");
    d.GetPaintManager().SendNotify(a, L"killfocus");
    EXPECT_EQ(a->GetText(), L"1.5");
    // The edit falls back to the stored 1.0 and not to the 1.5 accepted just before: leaving an
    // edit changes only its text, and the options wait for OK.
    a->SetText(L"letters");
    d.GetPaintManager().SendNotify(a, L"killfocus");
    EXPECT_EQ(a->GetText(), L"1.000");

    a->SetText(L"2500"); // OK pressed while still inside the edit
    d.FindControl(L"EditThreshold1InfoB")->SetText(L"-0.75");
    // C and D hold no single number, so both keep 1.0, and OK rewrites C's edit to match. B is
    // off, yet its -0.75 is stored.
    d.FindControl(L"EditThreshold1InfoC")->SetText(L"1.2.3");
    d.FindControl(L"EditThreshold1InfoD")->SetText(L"--5");
    ASSERT_TRUE(d.ClickControl(L"btnOK"));
    EXPECT_EQ(d.GetResult(), Kit::IDOK);
    EXPECT_EQ(d.Options().channels[0].threshold, 1000.0);
    EXPECT_EQ(d.Options().channels[1].threshold, -0.75);
    EXPECT_EQ(d.Options().channels[2].threshold, 1.0);
    EXPECT_EQ(d.Options().channels[3].threshold, 1.0);
    EXPECT_EQ(d.FindControl(L"EditThreshold1InfoC")->GetText(), L"1.000");
}

TEST_F(LogicOptionsDialogTest, CancelAndCloseKeepTheOptions)
{
    struct Case {
        const wchar_t* button;
        int result;
    } cases[] = {{L"btnCancel", Kit::IDCANCEL}, {L"btnClose", Kit::IDCLOSE}};
    for (const Case& c : cases) {
        // Each button closes its dialog, so each case needs a new one. The typed 3 would show up
        // as a changed threshold in the comparison of the whole options.
        CDigitOptionsDialog d(options);
        Open(d);
        d.FindControl(L"EditThreshold1InfoA")->SetText(L"3");
        ASSERT_TRUE(d.ClickControl(c.button));
        EXPECT_EQ(d.GetResult(), c.result);
        EXPECT_EQ(d.Options(), options);
    }
}

} // namespace
} // namespace Tessaryn::UI
