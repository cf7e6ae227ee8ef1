// The over-range flag is built from its layout: a small badge without text.
#include "views/OverRange.h"

#include "tests/support/KitWithoutDisplay.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace Tessaryn::UI;

using OverRange = Testing::KitWithoutDisplay;

// The flag is created without a parent on the kit that needs no display, and its loaded layout is
// then asked for its size, its badge image and its empty text.
TEST_F(OverRange, BuiltFromItsLayout)
{
    COverRange flag;
    flag.Create(nullptr, L"DUIRulerEdit", Kit::WS_CHILD | Kit::WS_VISIBLE, Kit::WS_EX_WINDOWEDGE);
    ASSERT_TRUE(flag.IsLayoutLoaded());
    const Kit::POINT size = flag.GetPaintManager().GetInitSize();
    EXPECT_GT(size.x, 0);
    EXPECT_LE(size.x, 24);
    ASSERT_NE(flag.FindControl(L"OverRangeBadge"), nullptr);
    EXPECT_EQ(flag.FindControl(L"OverRangeBadge")->GetBkImage(), L"images/OverRange.png");
    EXPECT_TRUE(flag.FindControl(L"OverRangeBadge")->GetText().empty());
    // The check above compares only the image's name, so a picture missing from the skin folder
    // has to be caught here.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin/ZD350Skin/images/OverRange.png"));
    flag.DestroyWindow();
}
