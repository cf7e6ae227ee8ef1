// The add-measurement dialog, the measurement result panel and the spectrum options dialog,
// driven on the kit without a display.
#include "analysis/DlgMeasure.h"
#include "analysis/FFTOptionsDialog.h"
#include "analysis/FftCore.h"
#include "analysis/MeasureResultCtrl.h"
#include "core/DialogTexts.h"
#include "core/ResourceConfig.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/support/KitWithoutDisplay.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace Tessaryn {
namespace {

using KitDialogs = Testing::KitWithoutDisplay;

// Looks a combo up by its control name and fails the running test when the window has none of that
// name. The name is narrowed character by character for the message, which suits the plain ASCII
// names used here.
Kit::CComboUI& Combo(Kit::WindowImplBase& w, const wchar_t* name)
{
    auto* c = w.FindControlAs<Kit::CComboUI>(name);
    EXPECT_NE(c, nullptr) << std::string(name, name + wcslen(name));
    return *c;
}

// Creates the window without a parent. Tests set the channels, the type and the mode before this
// call, because they read the filled lists and the preselected item right after it.
void Open(CDlgMeasure& d) { d.Create(nullptr, L"DUIDialogMeasure", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE); }

TEST_F(KitDialogs, ComboTextItemsCarryTheirPadding)
{
    Kit::CComboUI combo;
    // The return value is the position of the new item, so the first call gives 0 and the second
    // 1.
    EXPECT_EQ(AddComboTextItem(&combo, L"x"), 0);
    EXPECT_EQ(AddComboTextItem(&combo, L"y"), 1);
    EXPECT_EQ(combo.GetItemAt(1)->GetAttribute(L"textpadding"), L"3,0,0,0");
    EXPECT_EQ(combo.GetItemText(1), L"y");
    // A null combo is refused with -1, which no real position can equal.
    EXPECT_EQ(AddComboTextItem(nullptr, L"z"), -1);
}

TEST_F(KitDialogs, EditingKeepsTheOfferedChannelOfItsText)
{
    CDlgMeasure d(L"D", L"", L"");
    // Channel indices map to letters from A at 0, so 1 and 3 are offered as B and D. The dialog
    // was opened for the text D, which is therefore found at position 1.
    d.SetChannelList({1, 3});
    d.PreselectType(MEASURE_PERIOD);
    Open(d);
    Kit::CComboUI& channels = Combo(d, L"comboSelectChannel");
    ASSERT_EQ(channels.GetCount(), 2);
    EXPECT_EQ(channels.GetItemText(0), L"B");
    EXPECT_EQ(channels.GetCurSel(), 1);
    EXPECT_EQ(Combo(d, L"comboSelectType").GetCount(), 30);
    ASSERT_TRUE(d.ClickControl(L"btnOK"));
    EXPECT_EQ(d.GetResult(), Kit::IDOK);
    // The item holds the channel index and not the list position: position 1 of {1, 3} gives
    // channel 3.
    EXPECT_EQ(d.GetItem().channel, 3);
    EXPECT_EQ(d.GetItem().type, MEASURE_PERIOD);
    EXPECT_EQ(d.GetChannelText(), L"D");
}

TEST_F(KitDialogs, ChannelTextNotOfferedPreselectsTheFirstAndOtherIndicesShowABlank)
{
    CDlgMeasure d(L"A", L"", L"");
    // The text A stands for index 0, which is not in this list, so the selection falls back to
    // position 0. Index 7 still gets an item, but its text is a single blank.
    d.SetChannelList({2, 7});
    Open(d);
    EXPECT_EQ(Combo(d, L"comboSelectChannel").GetCurSel(), 0);
    EXPECT_EQ(Combo(d, L"comboSelectChannel").GetItemText(1), L" ");
    // The item is already filled from the preselection once the dialog is open, before OK is
    // clicked.
    EXPECT_EQ(d.GetItem().channel, 2);
}

// The type comes from the chosen position through the display order, whatever the texts
// (the tests' language table may hold equal or empty names).
TEST_F(KitDialogs, TypeFollowsThePositionInEitherList)
{
    // One pick from the type list: the mode selects which list is shown, and the position must
    // lead to the given type. Positions 29 and 10 are the last ones of the lists of 30 and 11, so
    // both ends are covered.
    struct Case {
        int mode;
        int position;
        MeasureType type;
        int count;
    } cases[] = {{0, 0, MEASURE_MAX, 30},        {0, 4, MEASURE_RMS, 30},       {0, 5, MEASURE_PERIOD, 30},
                 {0, 29, MEASURE_OVERSHOOT_B, 30}, {MODE_FREQUENCY, 0, SPECTRUM_PEAK_FREQUENCY, 11},
                 {MODE_FREQUENCY, 10, SPECTRUM_PEAK_PAIR_RATIO, 11}};
    for (const Case& c : cases) {
        CDlgMeasure d;
        // The mode has to be set before the dialog opens, since the list is checked for its count
        // straight after.
        d.mode = c.mode;
        d.SetChannelList({0});
        Open(d);
        Kit::CComboUI& types = Combo(d, L"comboSelectType");
        EXPECT_EQ(types.GetCount(), c.count);
        EXPECT_EQ(types.GetCurSel(), 0);  // "最大" or no match: the first measurement
        types.SelectItem(c.position);
        ASSERT_TRUE(d.ClickControl(L"btnOK"));
        EXPECT_EQ(d.GetItem().type, c.type) << c.mode << " " << c.position;
        // Neither number is set by the dialog's choices here, so both must still be 0 after OK.
        EXPECT_EQ(d.GetItem().viewId, 0);
        EXPECT_EQ(d.GetItem().itemNumber, 0);
    }
}

TEST_F(KitDialogs, EqualNamesDoNotPickTheFirstOfThem)
{
    // Every name equal: the edit still preselects the item's own type.
    const auto& list = SpectrumMeasureChoices();
    ASSERT_EQ(list.size(), 11u);
    // Positions are looked up by type and not by text. A time domain type has no place in the
    // spectrum list and gives -1, as the third check shows.
    EXPECT_EQ(MeasureChoicePosition(list, SPECTRUM_THD), 4);
    EXPECT_EQ(MeasureChoicePosition(TimeDomainMeasureChoices(), MEASURE_OVERSHOOT_A), 26);
    EXPECT_EQ(MeasureChoicePosition(list, MEASURE_MAX), -1);
    CDlgMeasure d(L"A", L"", L"");
    d.mode = MODE_FREQUENCY;
    d.SetChannelList({0});
    // With equal names a search by text would stop at position 0; the preselected type must still
    // end up at position 4.
    d.PreselectType(SPECTRUM_THD);
    Open(d);
    EXPECT_EQ(Combo(d, L"comboSelectType").GetCurSel(), 4);
    EXPECT_EQ(d.GetItem().type, SPECTRUM_THD);
}

TEST_F(KitDialogs, CancelAndCloseGiveTwo)
{
    // A fresh dialog is opened for either button, because the first click has already ended the
    // one before.
    for (const wchar_t* button : {L"btnCancel", L"btnClose"}) {
        CDlgMeasure d;
        d.SetChannelList({0});
        Open(d);
        ASSERT_TRUE(d.ClickControl(button));
        EXPECT_EQ(d.GetResult(), Kit::IDCANCEL);
    }
    auto runner = std::make_shared<Testing::ScriptedDialogRunner>();
    // The script stands in for the user: it runs on the dialog that ShowModal presents and clicks
    // OK, so the modal call below can return without a display.
    runner->On<CDlgMeasure>([](CDlgMeasure& d) { d.ClickControl(L"btnOK"); });
    // The runner is in force until this object leaves the scope, so it must be set up before
    // ShowModal is called.
    Testing::ScopedDialogRunner use(runner);
    CDlgMeasure d;
    d.SetChannelList({0, 1});
    d.SetTitle(L"title");
    EXPECT_EQ(d.ShowModal(nullptr), Kit::IDOK);
    EXPECT_EQ(runner->Shown<CDlgMeasure>(), 1);
}

// A window that notes what the panel sends it. Messages below 0x500 are left out of the record,
// which keeps ordinary window messages such as those of its creation from disturbing the
// comparison.
struct Owner : Kit::CWindowWnd {
    std::wstring GetWindowClassName() const override { return L"Owner"; }
    Kit::LRESULT HandleMessage(Kit::UINT m, Kit::WPARAM w, Kit::LPARAM l) override
    {
        if (m >= 0x500)
            got.push_back({m, l});
        // Recorded messages are still passed on, so the window behaves like a plain one.
        return CWindowWnd::HandleMessage(m, w, l);
    }
    std::vector<std::pair<Kit::UINT, Kit::LPARAM>> got;
};

TEST_F(KitDialogs, ResultPanelRowsAndButtons)
{
    // A panel that has not been created yet must answer queries with an empty text and no list.
    CMeasureResultCtrl before;
    EXPECT_EQ(before.GetCellText(0, 0), L"");
    EXPECT_FALSE(before.HasList());

    Owner owner;
    owner.Create(nullptr, L"", 0, 0);
    {
        // The inner block ends the panel's life before the owner window is destroyed, so the panel
        // does not outlive the window it reports to.
        CMeasureResultCtrl panel;
        panel.SetOwner(owner.GetHWND());
        panel.CreatePanel();
        ASSERT_TRUE(panel.HasList());
        EXPECT_EQ(panel.GetCount(), 1);  // the title row
        panel.AppendRow();
        // The second argument of SetText is not the cell index: 3 arrives in cell 1 and 24 in cell
        // 8, three to a cell.
        panel.SetText(1, 3, L"Peak");
        panel.SetText(1, 24, L"7");
        EXPECT_EQ(panel.GetCellText(1, 1), L"Peak");
        EXPECT_EQ(panel.GetCellText(1, 8), L"7");
        // Only rows 0 and 1 exist at this point, so reading row 2 must give an empty text.
        EXPECT_EQ(panel.GetCellText(2, 0), L"");
        // Row 0 is the title row, and removing it is refused.
        EXPECT_FALSE(panel.RemoveAt(0));

        Kit::CControlUI* min = panel.FindControl(L"btnMeasureListMin");
        Kit::CControlUI* restore = panel.FindControl(L"btnMeasureListRestore");
        // The second round shows that the two buttons return to their starting state and can be
        // used again.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(panel.ClickControl(L"btnMeasureListMin"));
            EXPECT_FALSE(min->IsVisible());
            EXPECT_TRUE(restore->IsVisible());
            ASSERT_TRUE(panel.ClickControl(L"btnMeasureListRestore"));
            EXPECT_TRUE(min->IsVisible());
            EXPECT_FALSE(restore->IsVisible());
        }
        ASSERT_TRUE(panel.ClickControl(L"btnMeasureListMax"));
        panel.SendMessage(Kit::WM_LBUTTONUP, 0, 5);
        // Lets messages that are still queued reach the owner before its record is compared.
        Kit::MessageDispatcher::Instance().ProcessPending();
        using P = std::pair<Kit::UINT, Kit::LPARAM>;
        // The order matters: two rounds of 0x591 and 0x593 from the minimise and restore clicks,
        // then 0x592 from the maximise click, and last 0x532, which carries the 5 given to the
        // button release.
        EXPECT_EQ(owner.got, (std::vector<P>{{0x591, 1}, {0x593, 1}, {0x591, 1}, {0x593, 1}, {0x592, 1}, {0x532, 5}}));
    }
    owner.DestroyWindow();
}

// ---- spectrum options

void Open(CFFTOptionsDialog& d) { d.Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE); }

TEST_F(KitDialogs, EveryBinsItemRoundTrips)
{
    for (int k = 0; k < 14; ++k) {
        // Item k stands for 2 to the power k + 7, so the list runs from 128 at item 0 to 1048576
        // at item 13.
        const int bins = 1 << (k + 7);
        EXPECT_EQ(FftBinsItem(bins), k) << bins;
        EXPECT_EQ(FftBinsOfItem(k), bins);
        CFFTOptionsDialog d;
        d.settings.points = bins;
        Open(d);
        Kit::CComboUI& combo = Combo(d, L"comboFFTBins");
        ASSERT_EQ(combo.GetCount(), 14);
        EXPECT_EQ(combo.GetCurSel(), k);
        EXPECT_EQ(combo.GetItemText(k), std::to_wstring(bins));
    }
    // No selection, -1, follows the same formula and gives 2 to the power 6.
    EXPECT_EQ(FftBinsOfItem(-1), 64);
    // Refused are values that are no power of two, such as 1000, and the powers just outside the
    // list: 64 below the first item and 1 << 21 above the last.
    for (int bad : {0, 64, 1000, 1 << 21, -128})
        EXPECT_FALSE(FftBinsItem(bad)) << bad;
}

TEST_F(KitDialogs, BinsWithoutAnItemStayUnselectedAndUnchanged)
{
    CFFTOptionsDialog d;
    d.settings.points = 1000;
    Open(d);
    EXPECT_EQ(Combo(d, L"comboFFTBins").GetCurSel(), -1);
    // OK must not write a value back from the empty selection, which would turn 1000 into some
    // listed size.
    ASSERT_TRUE(d.ClickControl(L"btnOK"));
    EXPECT_EQ(d.settings.points, 1000);
}

TEST_F(KitDialogs, OptionsOpenWithTheSettingsAndEditThem)
{
    CFFTOptionsDialog d;
    d.settings.points = 1024;
    d.settings.impedance = 50.0f;
    d.settings.window = 5;
    Open(d);
    // 1024 is 2 to the power 10, so its item is 10 - 7 = 3.
    EXPECT_EQ(Combo(d, L"comboFFTBins").GetCurSel(), 3);
    EXPECT_EQ(Combo(d, L"comboFFTWinMode").GetCount(), 8);
    EXPECT_EQ(Combo(d, L"comboFFTWinMode").GetCurSel(), 5);
    EXPECT_EQ(Combo(d, L"comboYUnit").GetCount(), 4);
    EXPECT_EQ(d.FindControl(L"editYRest")->GetText(), L"50.00");
    // The reference level was not set here, so this is the default of 774.6, shown with two
    // decimals.
    EXPECT_EQ(d.FindControl(L"editYVolt")->GetText(), L"774.60");
    EXPECT_EQ(d.FindControl(L"editYRest")->GetAttribute(L"maxchar"), L"10");
    Combo(d, L"comboFFTBins").SelectItem(5);
    // Item 5 is 1 << 12. The setting changes with the selection itself, without waiting for OK.
    EXPECT_EQ(d.settings.points, 4096);
    Combo(d, L"comboFFTWinMode").SelectItem(2);
    EXPECT_EQ(d.settings.window, 2);

    // Which edit and label pair a unit enables: 2 the resistance pair, 3 the voltage pair, 0 and 1
    // neither. Going from 2 to 3 also shows that the first pair is switched off again.
    struct UnitCase {
        int unit;
        bool rest, volt;
    } units[] = {{2, true, false}, {3, false, true}, {0, false, false}, {1, false, false}};
    for (const UnitCase& u : units) {
        Combo(d, L"comboYUnit").SelectItem(u.unit);
        EXPECT_EQ(d.settings.yUnit, u.unit);
        EXPECT_EQ(d.FindControl(L"editYRest")->IsEnabled(), u.rest) << u.unit;
        EXPECT_EQ(d.FindControl(L"staticYRest")->IsEnabled(), u.rest) << u.unit;
        EXPECT_EQ(d.FindControl(L"editYVolt")->IsEnabled(), u.volt) << u.unit;
        EXPECT_EQ(d.FindControl(L"staticYVolt")->IsEnabled(), u.volt) << u.unit;
    }
}

TEST_F(KitDialogs, LevelsParseWithADecimalPointOnly)
{
    EXPECT_EQ(ParsePositiveLevel(L"50"), 50.0f);
    EXPECT_EQ(ParsePositiveLevel(L" 1.5 "), 1.5f);
    // The whole text must be a finite number above 0. The comma in 1,5 and the letter in 2x make
    // the text invalid instead of ending the number early.
    for (const wchar_t* bad : {L"", L"0", L"-3", L"abc", L"1,5", L"inf", L"nan", L"2x"})
        EXPECT_FALSE(ParsePositiveLevel(bad)) << std::wstring(bad).size();
}

// The pair the unit uses must hold a level above 0; the other pair keeps its value.
TEST_F(KitDialogs, OkRefusesALevelTheUnitNeeds)
{
    auto runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner use(runner);
    // The last two values are what the settings must hold after an accepted OK; in refused cases
    // they are not looked at. With unit 2, the volt text -1 does not matter and the reference
    // stays at 774.6; with unit 3, the empty resistance text leaves 600.
    struct Case {
        int unit;
        const wchar_t* rest;
        const wchar_t* volt;
        bool accepted;
        float impedance, reference;
    } cases[] = {
        {2, L"0", L"5", false, 0, 0},       {2, L"abc", L"5", false, 0, 0},  {2, L"75.5", L"-1", true, 75.5f, 774.6f},
        {3, L"50", L"-2", false, 0, 0},     {3, L"", L"1.25", true, 600.0f, 1.25f},
        {0, L"0", L"x", true, 600.0f, 774.6f},
    };
    for (const Case& c : cases) {
        CFFTOptionsDialog d;
        Open(d);
        Combo(d, L"comboYUnit").SelectItem(c.unit);
        d.FindControlAs<Kit::CEditUI>(L"editYRest")->UserSetText(c.rest);
        d.FindControlAs<Kit::CEditUI>(L"editYVolt")->UserSetText(c.volt);
        // The runner is shared by the cases, so its messages add up. Comparing with the count
        // before the click isolates those of this case.
        const auto messages = runner->Messages().size();
        d.ClickControl(L"btnOK");
        // A refused OK leaves the dialog open with one message; an accepted one closes it with
        // none.
        EXPECT_EQ(d.IsClosed(), c.accepted) << c.unit << " " << int(c.rest[0]);
        EXPECT_EQ(runner->Messages().size() - messages, c.accepted ? 0u : 1u);
        if (c.accepted) {
            EXPECT_EQ(d.GetResult(), Kit::IDOK);
            EXPECT_FLOAT_EQ(d.settings.impedance, c.impedance);
            EXPECT_FLOAT_EQ(d.settings.referenceLevel, c.reference);
        }
    }
}

// Each item of the window list, in every language, names the window the transform applies:
// the window is told by its coefficients (textbook values at 9 points), not by its index.
TEST_F(KitDialogs, EveryWindowItemNamesTheWindowAppliedInEveryLanguage)
{
    namespace fs = std::filesystem;
    // Two coefficients are needed to tell the windows apart. Blackman and Blackman-Harris begin
    // with 0.0 and 0.00006, which is within the tolerance of 1e-4, but their third values are 0.34
    // and 0.14704.
    struct Known {
        float first, third;  // w[0] and w[2] of 9 coefficients
        const wchar_t* names[5];  // CN, EN, ESP, GEN, IT
    } const known[] = {
        {1.0f, 1.0f, {L"矩形窗", L"Rectangle", L"Rectangular", L"Rechteck", L"Rettangolare"}},
        {0.0f, 0.34f, {L"布莱克曼窗", L"Blackman", L"Blackman", L"Blackman", L"Blackman"}},
        {0.00006f, 0.14704f, {L"布莱克曼-哈里斯窗", L"Blackman-Harris", L"Blackman-Harris", L"Blackman-Harris", L"Blackman-Harris"}},
        {-0.000421f, -0.054737f, {L"平顶窗", L"Flat top", L"Flat top", L"Flat-Top", L"Flat top"}},
        {0.043937f, 0.457833f, {L"高斯窗", L"Gaussian", L"Gaussiana", L"Gauß", L"Gaussiana"}},
        {0.08f, 0.54f, {L"汉明窗", L"Hamming", L"Hamming", L"Hamming", L"Hamming"}},
        {0.095492f, 0.654508f, {L"汉宁窗", L"Hanning", L"Hanning", L"Hanning", L"Hanning"}},
        {0.2f, 0.6f, {L"三角窗", L"Triangle", L"Triangular", L"Dreieck", L"Triangolare"}},
    };
    // The order must match the names above, and the position is also the number written as
    // LanguageKey.
    const char* const languages[] = {"CN", "EN", "ESP", "GEN", "IT"};
    const fs::path skin = fs::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin";
    // The random suffix keeps test runs that go on side by side out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tessaryn-window-names-" + std::to_string(std::random_device{}()));
    for (int language = 0; language < 5; ++language) {
        // Clears the previous language's files. A symbolic link is removed as a link, so the skin
        // folder it points to stays untouched.
        fs::remove_all(folder);
        fs::create_directories(folder / "ZD350Skin" / "Language");
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the configuration is loaded.
        std::ofstream(folder / "ZD350Skin" / "Language" / "Language.ini")
            << "[LanguageType]\nLanguageKey=" << language << "\n";
        fs::create_directory_symlink(skin / languages[language], folder / "ZD350Skin" / languages[language]);
        // Replaces the configuration shared by the program. This has to come before the dialog is
        // created, as the dialog takes its item texts from it.
        GetResourceConfig() = CResourceConfig(folder);
        CFFTOptionsDialog d;
        Open(d);
        Kit::CComboUI& list = Combo(d, L"comboFFTWinMode");
        ASSERT_EQ(list.GetCount(), kFftWindowCount);
        for (int window = 0; window < kFftWindowCount; ++window) {
            float w[9];
            ASSERT_EQ(MakeWindow(window, w, 9), 0);
            const Known* applied = nullptr;
            for (const Known& k : known)
                if (std::fabs(w[0] - k.first) < 1e-4f && std::fabs(w[2] - k.third) < 1e-4f)
                    applied = &k;
            ASSERT_NE(applied, nullptr) << window;
            EXPECT_EQ(list.GetItemText(window), applied->names[language]) << languages[language] << " " << window;
            // The readout names the window by the same text.
            EXPECT_EQ(GetResourceConfig().GetPromptText(FftWindowTextKey(window)), applied->names[language]);
        }
    }
    fs::remove_all(folder);
    // The shared configuration pointed into the folder just removed, so later tests get a default
    // one.
    GetResourceConfig() = CResourceConfig();
}

TEST_F(KitDialogs, OptionsCancelAndCloseGiveTwo)
{
    for (const wchar_t* button : {L"btnCancel", L"btnClose"}) {
        CFFTOptionsDialog d;
        Open(d);
        ASSERT_TRUE(d.ClickControl(button));
        EXPECT_EQ(d.GetResult(), Kit::IDCANCEL);
    }
}

}  // namespace
}  // namespace Tessaryn
