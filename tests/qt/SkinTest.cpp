// The shipped skin: every language table loads, and every menu item of every menu layout has
// a text in every language.
#include "core/DuiLibXMLWnd.h"
#include "core/ResourceConfig.h"
#include "platform/kit/DialogBuilder.h"
#include "tests/qt/TempFolder.h"

#include <gtest/gtest.h>

using namespace Tessaryn;

namespace {

// The skin is read straight from the source tree, whose path the build passes in as a macro.
const std::filesystem::path kSkin = std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin";

// The position in languages is the LanguageKey written to the file, so the array must keep the
// order of the language indexes.
TEST(Skin, EveryMenuItemHasATextInEveryLanguage)
{
    const char* languages[] = {"CN", "EN", "ESP", "GEN", "IT"};
    const wchar_t* menus[] = {L"File", L"Edit", L"Measure", L"Tool", L"Car", L"Help", L"Mode"};
    for (int index = 0; index < 5; ++index) {
        TestSupport::TempFolder f;
        f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=" + std::to_string(index) + "\n");
        // Comes after the Write above, which creates the ZD350Skin folder the link is placed in.
        // Only the language file is temporary; the table is the shipped one.
        std::filesystem::create_directory_symlink(kSkin / languages[index], f.Path() / "ZD350Skin" / languages[index]);
        CResourceConfig config(f.Path());
        EXPECT_EQ(config.GetPromptText(1450).empty(), false) << languages[index];
        for (const wchar_t* menu : menus) {
            // This form with the double slash is the key for MenuItemsOfLayout; the builder gets
            // the real path of the same layout.
            const std::wstring layout = L"UIXml//" + std::wstring(menu) + L".xml";
            Kit::CDialogBuilder builder;
            auto root = builder.Create(kSkin / "UIXml" / (std::wstring(menu) + L".xml"));
            ASSERT_NE(root, nullptr) << std::wstring(menu);
            const auto* items = MenuItemsOfLayout(layout);
            ASSERT_NE(items, nullptr);
            // Goes from the program's item list to the layout: each name must be a control there,
            // and each prompt key must have a text in the current language.
            for (const MenuItemText& item : *items) {
                EXPECT_NE(root->FindControl(item.name), nullptr) << std::wstring(item.name);
                EXPECT_FALSE(config.GetPromptText(item.promptKey).empty())
                    << languages[index] << " " << item.promptKey;
            }
        }
    }
}

// The pictures are checked as files, by the names listed here and not by those the layout
// mentions.
TEST(Skin, MainFrameLayoutBuildsWithItsImages)
{
    Kit::CDialogBuilder builder;
    auto root = builder.Create(kSkin / "UIXml" / "MainFrameCN.xml");
    ASSERT_NE(root, nullptr);
    for (const wchar_t* name : {L"btnStart", L"btnStop", L"comboTime", L"btnClose"})
        EXPECT_NE(root->FindControl(name), nullptr) << std::wstring(name);
    for (const char* image : {"start.png", "stop.png", "logo.png"})
        EXPECT_TRUE(std::filesystem::exists(kSkin / "image" / image)) << image;
}

}  // namespace
