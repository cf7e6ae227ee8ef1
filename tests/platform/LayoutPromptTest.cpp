/*
 * Builds a small layout from a string and checks that a prompt key with a text in the lookup
 * replaces the text attribute, in list headers too.
 */
#include "platform/kit/DialogBuilder.h"

#include <gtest/gtest.h>

using namespace Kit;

TEST(LayoutPrompts, ElementsWithAPromptTakeTheLanguageTablesText)
{
    // An empty result means that the key has no text, so key 9999 leaves "Cancel" in place.
    SetPromptLookup([](int key) { return key == 1451 ? std::wstring(L"Abbrechen") : std::wstring(); });
    const std::string xml = R"(<Window><VerticalLayout>
        <Button name="known" prompt="1451" text="Cancel"/>
        <Button name="unknown" prompt="9999" text="Cancel"/>
        <Button name="plain" text="OK"/>
        <List name="list"><ListHeader><ListHeaderItem prompt="1451" text="x"/><ListHeaderItem text="#"/></ListHeader></List>
      </VerticalLayout></Window>)";
    auto root = CDialogBuilder().CreateFromString(xml);
    // The lookup is shared by all layouts, so it is cleared before an ASSERT can end the test. The
    // elements took their texts while being built.
    SetPromptLookup({});
    ASSERT_NE(root, nullptr);
    auto* layout = dynamic_cast<CContainerUI*>(root.get());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetItemAt(0)->GetText(), L"Abbrechen");
    EXPECT_EQ(layout->GetItemAt(1)->GetText(), L"Cancel") << "a text the table lacks keeps the layout's";
    EXPECT_EQ(layout->GetItemAt(2)->GetText(), L"OK");
    auto* list = dynamic_cast<CListUI*>(layout->GetItemAt(3));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetColumns(), (std::vector<std::wstring>{L"Abbrechen", L"#"}));
}
