// Ruler edit box: number parsing, Enter posting to the owner view.
#include "views/RulerEdit.h"

#include "tests/support/KitWithoutDisplay.h"
#include "views/ViewMessages.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Tessaryn;
using namespace Tessaryn::UI;

using RulerEdit = Testing::KitWithoutDisplay;

// The parser is checked directly on a table of texts, then the edit box is driven inside an owner
// window that counts the edited message. Typing, the return notification and the message queue are
// run by hand, so each step's effect on the count can be seen separately.
TEST_F(RulerEdit, ParsesLikeADecimalReader)
{
    // Reading skips leading blanks, takes one sign and stops at the first other character: "45abc"
    // gives 45, and "--5" gives 0 because the second minus ends it. Values beyond int stop at
    // INT_MAX or INT_MIN.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"90", 90},          {L"45abc", 45},       {L"-30", -30},          {L"abc", 0},
        {L"", 0},             {L"  +12", 12},       {L"\t-7x", -7},         {L"--5", 0},
        {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN}, {L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseRulerNumber(text), want) << std::wstring(text).size();
}

namespace {

class Owner : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"Owner"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        if (msg == WM_VIEW_RULER_EDITED) ++edited;
        return CWindowWnd::HandleMessage(msg, w, l);
    }
    int edited = 0;
};

} // namespace

TEST_F(RulerEdit, EnterPostsToTheOwner)
{
    Owner owner;
    owner.Create(nullptr, L"view", 0, 0);
    CRulerEdit box;
    box.Create(owner.GetHWND(), L"DUIRulerEdit", Kit::WS_CHILD, 0);
    box.SetOwnerWindow(owner.GetHWND());
    ASSERT_NE(box.Edit(), nullptr);
    box.SetNumber(360);
    EXPECT_EQ(box.Edit()->GetText(), L"360");
    auto* edit = dynamic_cast<Kit::CEditUI*>(box.Edit());
    ASSERT_NE(edit, nullptr);
    edit->UserSetText(L"45abc"); // typing alone posts nothing
    // Posted messages arrive only when the queue is run; without this the zero count would prove
    // nothing.
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(owner.edited, 0);
    box.GetPaintManager().SendNotify(box.Edit(), L"return");
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(owner.edited, 1);
    // The number comes from the text as it stands now, not from the 360 set earlier.
    EXPECT_EQ(box.GetNumber(), 45);
    box.DestroyWindow();
    owner.DestroyWindow();
}
