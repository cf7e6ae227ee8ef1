/*
 * Drives the formula editor through its named controls and checks both what it shows and the
 * record it returns. Each test opens a dialog on a FormulaRecord through the fixture, whose
 * helpers then act on the dialog opened last. Clicks and typed text run the dialog's own handlers;
 * the outcome is read from the controls, from IsClosed, GetResult and GetFormula, or from the
 * message boxes the runner recorded. Nothing runs modally, so a test can look at the dialog
 * between two clicks.
 */
#include "MathDialogTestSupport.h"
#include "math/DialogCreateFormula.h"
#include "math/MathChannelModel.h"
#include "platform/kit/CaretEdit.h"
#include <cwctype>

using namespace Tessaryn;
using namespace Tessaryn::MathDialogTest;
using namespace Kit;

namespace {

class FormulaEditorTest : public DialogFixture {
public:
    // The returned pointer owns the dialog and must be kept while the helpers are in use, since
    // dlg_ only refers to it. Opening a second dialog redirects the helpers to that one, even
    // while the first still exists.
    std::unique_ptr<CDialogCreateFormula> Open(FormulaRecord record)
    {
        auto dlg = std::make_unique<CDialogCreateFormula>(std::move(record), &texts_);
        dlg->Create(nullptr, L"DialogCreateMathFormula", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        EXPECT_TRUE(dlg->IsLayoutLoaded());
        dlg_ = dlg.get();
        return dlg;
    }
    CControlUI* C(const wchar_t* name) const
    {
        CControlUI* c = dlg_->FindControl(name);
        // The name is narrowed character by character for the failure text, which is enough for
        // the ASCII names of the layout.
        EXPECT_NE(c, nullptr) << std::string(name, name + std::wcslen(name));
        return c;
    }
    CCaretEditUI* Edit() const { return dlg_->FindControlAs<CCaretEditUI>(L"EditFormulaContr"); }
    void Click(const wchar_t* name) { EXPECT_TRUE(dlg_->ClickControl(name)); }
    bool ErrShown() const { return C(L"ButErr")->IsVisible(); }
    // Enters the text as user input, where the tests otherwise use SetText to put a text in place
    // directly.
    void Type(const std::wstring& text) { Edit()->UserSetText(text); }
    // The window size the code asked for (the model keeps it as the layout's size).
    int Height() { return dlg_->GetPaintManager().GetInitSize().y; }
    // A caret is a selection whose two ends are equal, so this also fails when some text is
    // selected.
    long Caret() const
    {
        long s = 0, e = 0;
        Edit()->GetSel(s, e);
        EXPECT_EQ(s, e);
        return s;
    }

    // The maximum comes before the minimum. The colour text x is no preset's name, so a test can
    // tell whether the dialog takes the name from the colour value or from the record. The colour
    // 0x008000 has equal outer bytes and reads the same in either byte order.
    static FormulaRecord Record()
    {
        return FormulaRecord{22, L"Sum", 5.0, -5.0, 0x008000u, L"x", L"Volt", L"V", L"A+B"};
    }

    CDialogCreateFormula* dlg_ = nullptr;
};

} // namespace

TEST_F(FormulaEditorTest, ShowsTheRecord)
{
    auto dlg = Open(Record());
    EXPECT_EQ(C(L"EditFormulaName")->GetText(), L"Sum");
    EXPECT_EQ(Edit()->GetText(), L"A+B");
    EXPECT_FALSE(ErrShown());
    EXPECT_EQ(C(L"EditSetMaxScope")->GetText(), L"5.000000");
    // The range is locked until checkBoxAutoScope is clicked.
    EXPECT_FALSE(C(L"EditSetMaxScope")->IsEnabled());
    EXPECT_EQ(C(L"LabelComboColorText")->GetText(), T(2626)); // the green preset
    EXPECT_EQ(C(L"LabelComboColor")->GetAttribute(L"bkcolor"), L"#FF008000");
    EXPECT_EQ(C(L"LabelMathsChannels")->GetText(), T(2635));
    EXPECT_EQ(C(L"btnOK")->GetText(), T(2479));
    EXPECT_FALSE(C(L"btnHelp")->IsVisible());
    EXPECT_EQ(Height(), kFormulaEditorCollapsedHeight);
    EXPECT_FALSE(C(L"VerticalLayoutAdvance")->IsVisible());
    // The colour list shows the colour the swatch shows.
    EXPECT_EQ(dynamic_cast<CComboUI*>(C(L"comboSelColor"))->GetCount(), 7);
    EXPECT_EQ(dynamic_cast<CComboUI*>(C(L"comboSelColor"))->GetCurSel(), 3);

    FormulaRecord odd = Record();
    odd.color = 0x123456u;
    odd.scopeMin = 0;
    odd.scopeMax = 0;
    odd.formula = L"max(A)"; // stored, but no longer compiles
    // From here C() and ErrShown() look at this second dialog, although the first is still open.
    auto other = Open(odd);
    EXPECT_EQ(C(L"LabelComboColorText")->GetText(), T(2603));
    // A colour of no preset stands in the list as the custom entry, chosen.
    EXPECT_EQ(dynamic_cast<CComboUI*>(C(L"comboSelColor"))->GetCount(), 8);
    EXPECT_EQ(dynamic_cast<CComboUI*>(C(L"comboSelColor"))->GetCurSel(), 7);
    EXPECT_EQ(other->Colors().back(), RecordColorToArgb(0x123456u));
    // Both ends are 0, yet the minimum is written with an exponent and the maximum without: the
    // two fields have formats of their own.
    EXPECT_EQ(C(L"EditSetMinScope")->GetText(), L"0.00e+00");
    EXPECT_EQ(C(L"EditSetMaxScope")->GetText(), L"0.000000");
    EXPECT_TRUE(ErrShown());
}

TEST_F(FormulaEditorTest, OkChecksTheRecordAndStaysOpenOnEachFault)
{
    // what labels the case in a failure, change spoils one thing in a record that is otherwise
    // accepted, and text is the id of the message expected for it.
    struct Case {
        const char* what;
        std::function<void(FormulaEditorTest&)> change;
        int text;
    };
    const Case cases[] = {
        {"empty name", [](FormulaEditorTest& t) { t.C(L"EditFormulaName")->SetText(L"  \t "); }, 2631},
        {"empty formula", [](FormulaEditorTest& t) { t.Edit()->SetText(L""); }, 2632},
        {"formula that does not compile", [](FormulaEditorTest& t) { t.Edit()->SetText(L"A^"); }, 2632},
        {"calls max", [](FormulaEditorTest& t) { t.Edit()->SetText(L"max(A)"); }, 2632},
        {"empty maximum", [](FormulaEditorTest& t) { t.C(L"EditSetMaxScope")->SetText(L" "); }, 2633},
        {"infinite maximum", [](FormulaEditorTest& t) { t.C(L"EditSetMaxScope")->SetText(L"1e999"); }, 2633},
        {"letters in the maximum", [](FormulaEditorTest& t) { t.C(L"EditSetMaxScope")->SetText(L"5V"); }, 2633},
        {"NaN minimum", [](FormulaEditorTest& t) { t.C(L"EditSetMinScope")->SetText(L"nan"); }, 2634},
        {"empty minimum", [](FormulaEditorTest& t) { t.C(L"EditSetMinScope")->SetText(L""); }, 2634},
        {"equal ends", [](FormulaEditorTest& t) {
             // Unlocks the range fields as a user would have to. Both ends parse as 5, so only the
             // comparison of the two can refuse them.
             t.Click(L"checkBoxAutoScope");
             t.C(L"EditSetMinScope")->SetText(L"5");
             t.C(L"EditSetMaxScope")->SetText(L"5");
         }, 2636},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, so one fault cannot hide another; change then works on it
        // through dlg_.
        auto dlg = Open(Record());
        c.change(*this);
        Click(L"btnOK");
        const std::wstring message = TakeMessage();
        // Only the start is compared, because the formula cases may add the compiler's message
        // after it. The length is 10 for the title with its colon and blank, then the text, then 1
        // for the exclamation mark.
        EXPECT_EQ(message.substr(0, 10 + T(c.text).size() + 1), L"Tessaryn: " + T(c.text) + L"!");
        EXPECT_FALSE(dlg->IsClosed());
    }
    // A formula that does not compile: the box adds the compiler's message, its first letter
    // capital as a sentence's, and the column, which never stands alone on a line; a warning
    // box like the program's others.
    auto dlg = Open(Record());
    // The star is the character that cannot stand there. It is the third one, counted from 1,
    // hence the (3) expected below.
    Edit()->SetText(L"A+*B");
    // The runner is shared with the loop above, whose boxes have already left their types here.
    runner_->messageTypes.clear();
    Click(L"btnOK");
    const std::wstring message = TakeMessage();
    const std::size_t second = message.find(L'\n');
    ASSERT_NE(second, std::wstring::npos) << message;
    EXPECT_TRUE(std::iswupper(message[second + 1])) << message;
    // The blank before the column is a no-break space, which keeps the column on the line of the
    // word before it.
    EXPECT_NE(message.find(L"\u00A0(3)"), std::wstring::npos) << message;
    ASSERT_EQ(runner_->messageTypes.size(), 1u);
    EXPECT_EQ(runner_->messageTypes[0], Kit::MB_OK | Kit::MB_ICONWARNING);
}

TEST_F(FormulaEditorTest, OkReturnsTheRecordWithTheExactRange)
{
    FormulaRecord record = Record();
    // Both values have more digits than their fields need to show: with two decimals and an
    // exponent the minimum reads -1.23e-04. Had OK parsed that text, it would return -0.000123, so
    // equality shows that an untouched range is returned from the record itself.
    record.scopeMax = 12345.678;
    record.scopeMin = -0.000123456;
    auto dlg = Open(record);
    C(L"EditFormulaName")->SetText(L"  Leistung ");
    C(L"EditLongUnit")->SetText(L" Watt");
    Click(L"btnOK");
    ASSERT_TRUE(dlg->IsClosed());
    EXPECT_EQ(dlg->GetResult(), IDOK);
    const FormulaRecord out = dlg->GetFormula();
    // The id comes back as 0 instead of 22, so the caller has to set it. The name is trimmed while
    // the long unit keeps its leading blank, and the colour text is the preset's name in place of
    // x.
    EXPECT_EQ(out, (FormulaRecord{0, L"Leistung", 12345.678, -0.000123456, 0x008000u, T(2626), L" Watt", L"V", L"A+B"}));

    // A range typed anew is parsed, also in a locale that writes decimal commas.
    auto edited = Open(record);
    Click(L"checkBoxAutoScope");
    EXPECT_TRUE(C(L"EditSetMaxScope")->IsEnabled());
    C(L"EditSetMaxScope")->SetText(L"2.5e3");
    C(L"EditSetMinScope")->SetText(L"-0.5");
    Click(L"btnOK");
    ASSERT_TRUE(edited->IsClosed());
    // 2.5e3 and -0.5 have exact binary values, so the parsed numbers can be compared directly.
    EXPECT_EQ(edited->GetFormula().scopeMax, 2500.0);
    EXPECT_EQ(edited->GetFormula().scopeMin, -0.5);

    auto cancelled = Open(record);
    Click(L"btnClose");
    EXPECT_EQ(cancelled->GetResult(), IDCANCEL);
}

TEST_F(FormulaEditorTest, ColoursFromTheListAndTheChooser)
{
    auto dlg = Open(Record());
    auto* combo = dynamic_cast<CComboUI*>(C(L"comboSelColor"));
    ASSERT_TRUE(combo->SelectItem(0));
    EXPECT_EQ(C(L"LabelComboColorText")->GetText(), T(2620));
    EXPECT_EQ(C(L"LabelComboColor")->GetAttribute(L"bkcolor"), L"#FFFF0000");

    std::vector<std::uint32_t> picks{0x00123456u, 0x00ABCDEFu};
    std::size_t next = 0;
    // Called once for each click, so the second click gets the second colour.
    dlg->SetColorChooser([&]() -> std::optional<std::uint32_t> { return picks[next++]; });
    Click(L"ButCustomerDefColor");
    Click(L"ButCustomerDefColor");
    // Seven presets and a single custom entry: the second choice replaced the first instead of
    // adding a ninth colour.
    ASSERT_EQ(dlg->Colors().size(), 8u);
    EXPECT_EQ(dlg->Colors()[7], 0xFFABCDEFu);
    EXPECT_EQ(combo->GetCount(), 8);
    EXPECT_EQ(combo->GetCurSel(), 7);
    EXPECT_EQ(C(L"LabelComboColorText")->GetText(), T(2603));
    dlg->SetColorChooser([]() -> std::optional<std::uint32_t> { return std::nullopt; });
    Click(L"ButCustomerDefColor"); // cancelled: nothing changes
    EXPECT_EQ(dlg->Colors().size(), 8u);

    Click(L"btnOK");
    ASSERT_TRUE(dlg->IsClosed());
    // The list holds ARGB, but the record has red and blue the other way round: 0xFFABCDEF loses
    // its alpha byte, and AB CD EF becomes EF CD AB.
    EXPECT_EQ(dlg->GetFormula().color, 0xEFCDABu);
    EXPECT_EQ(dlg->GetFormula().colorText, T(2603)); // the custom colour's name, not the OK text
    EXPECT_NE(dlg->GetFormula().colorText, T(1450));
}

TEST_F(FormulaEditorTest, KeypadAndTypingDriveTheErrorIndicator)
{
    auto dlg = Open(FormulaRecord{22, L"f", 1, 0, 0, L"", L"", L"", L""});
    // An empty formula shows no error while editing, though OK refuses it.
    EXPECT_FALSE(ErrShown());
    Click(L"ButA");
    EXPECT_EQ(Edit()->GetText(), L"A");
    EXPECT_FALSE(ErrShown());
    Click(L"ButAdd");
    EXPECT_TRUE(ErrShown());
    // In A+ the missing operand would be the third character, so the column points one past the
    // end.
    EXPECT_NE(C(L"ButErr")->GetToolTip().find(L"(3)"), std::wstring::npos);
    Click(L"ButB");
    EXPECT_EQ(Edit()->GetText(), L"A+B");
    EXPECT_FALSE(ErrShown());
    EXPECT_TRUE(C(L"ButErr")->GetToolTip().empty());

    // The user types: the indicator follows, pasted line breaks become blanks.
    Type(L"A+B*");
    EXPECT_TRUE(ErrShown());
    Type(L"A+B*\r\nC");
    EXPECT_EQ(Edit()->GetText(), L"A+B*  C");
    EXPECT_FALSE(ErrShown());
    // The carriage return and the line feed each became one blank, so the text keeps its 7
    // characters and the caret stands at its end.
    EXPECT_EQ(Caret(), 7);
    // Delete backwards: a selection from the first character stays, the caret deletes.
    Edit()->SetText(L"A+B");
    Edit()->SetSel(0, 3);
    Click(L"ButClear");
    EXPECT_EQ(Edit()->GetText(), L"A+B");
    // An empty selection after the third character, so the click deletes the B.
    Edit()->SetSel(3, 3);
    Click(L"ButClear");
    EXPECT_EQ(Edit()->GetText(), L"A+");
    EXPECT_TRUE(ErrShown());
    Click(L"ButCE");
    EXPECT_EQ(Edit()->GetText(), L"");
    EXPECT_FALSE(ErrShown());
    // With nothing left to delete, the click must neither fail nor bring the indicator back.
    Click(L"ButClear");
    EXPECT_FALSE(ErrShown());
}

TEST_F(FormulaEditorTest, FunctionPanelPagesAndSize)
{
    auto dlg = Open(FormulaRecord{22, L"f", 1, 0, 0, L"", L"", L"", L""});
    Click(L"ButAdvance");
    EXPECT_TRUE(dlg->IsPanelOpen());
    EXPECT_EQ(Height(), kFormulaEditorOpenHeight);
    // The window size and the fixed height of the outer layout have to change together, here both
    // to 559; otherwise the panel would be cut off or leave a gap.
    EXPECT_EQ(dlg->GetPaintManager().GetWindowAttribute(L"size"), L"585,559");
    EXPECT_EQ(C(L"VerticalLayoutWhole")->GetFixedHeight(), 559);
    EXPECT_TRUE(C(L"VerticalLayoutAdvance")->IsVisible());
    EXPECT_EQ(dlg->CurrentPage(), 1);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(C(L"OptionMain"))->IsSelected());
    EXPECT_FALSE(C(L"OptionBuffered")->IsVisible());
    EXPECT_FALSE(C(L"TextFilters")->IsVisible());
    EXPECT_EQ(C(L"TextTrigonometric")->GetText(), T(2613));
    EXPECT_EQ(C(L"ButADb2")->GetText(), L"ln");
    EXPECT_FALSE(C(L"ButADb11")->IsVisible());
    EXPECT_EQ(C(L"ButADNumb12")->GetText(), L"E");

    Click(L"ButADb2");
    EXPECT_EQ(Edit()->GetText(), L"ln()");
    // The caret lands between the brackets, so the next key fills in the argument: A gives ln(A).
    EXPECT_EQ(Caret(), 3);
    Click(L"ButA");
    // After A the caret is at 4, still inside the brackets; 5 puts it behind the closing one,
    // where the power belongs.
    Edit()->SetSel(5, 5);
    // Taken while the panel is open, to compare with the count after it is closed.
    const int layouts = dlg->GetPaintManager().GetLayoutCount();
    Click(L"ButADb1");
    EXPECT_EQ(Edit()->GetText(), L"ln(A)^");
    EXPECT_TRUE(ErrShown());
    Click(L"ButADNumb8");
    EXPECT_EQ(Edit()->GetText(), L"ln(A)^2");
    EXPECT_FALSE(ErrShown());

    // Page 2 and its inverse set.
    Click(L"OptionTrigonometric");
    EXPECT_EQ(dlg->CurrentPage(), 2);
    EXPECT_FALSE(dynamic_cast<COptionUI*>(C(L"OptionMain"))->IsSelected());
    EXPECT_EQ(C(L"ButADb4")->GetText(), L"sin");
    EXPECT_FALSE(C(L"ButADb3")->IsVisible());
    // The same button inserted ^ on page 1; on this page it switches between the functions and
    // their inverses. What a button does therefore depends on the current page.
    Click(L"ButADb1");
    EXPECT_EQ(C(L"ButADb4")->GetText(), L"asin");
    EXPECT_EQ(C(L"ButADb6")->GetText(), L"atan");
    // The inverse set has fewer entries, so buttons without one are hidden and must come back with
    // the normal set.
    EXPECT_FALSE(C(L"ButADb7")->IsVisible());
    Click(L"ButADb1");
    EXPECT_EQ(C(L"ButADb4")->GetText(), L"sin");
    EXPECT_TRUE(C(L"ButADb9")->IsVisible());
    // Unchecking the checked page option checks it again.
    Click(L"OptionTrigonometric");
    EXPECT_TRUE(dynamic_cast<COptionUI*>(C(L"OptionTrigonometric"))->IsSelected());

    Click(L"ButAdvance");
    EXPECT_GT(dlg->GetPaintManager().GetLayoutCount(), layouts); // laid out again
    EXPECT_FALSE(dlg->IsPanelOpen());
    EXPECT_EQ(Height(), kFormulaEditorCollapsedHeight);
    EXPECT_FALSE(C(L"ButADb1")->IsVisible());
    // The button shows the image for opening again, as its next click opens the panel.
    EXPECT_EQ(C(L"ButAdvance")->GetAttribute(L"normalimage"), L"Pop/AdDeployNormal.png");
}
