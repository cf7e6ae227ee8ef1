// Popup menus of the menu bar: item texts from the language table, the connect item, item
// clicks handed on to the owner after the menu is hidden.
#include "core/DuiLibXMLWnd.h"
#include "core/ResourceConfig.h"
#include "tests/qt/TempFolder.h"

#include <gtest/gtest.h>

using namespace Kit;
using namespace Tessaryn;

namespace {

// Runs the menu windows of the menu bar without a window backend, on layouts and texts written to
// a temporary folder. A test builds a menu on the owner's paint manager, and Popup creates its
// window and controls, after which texts, enabled states and focus events can be checked. Item
// clicks travel to the owner through the message dispatcher's queue, so a test must call
// ProcessPending before it looks for their effect.
const char* kFileMenu = R"(<Window size="160,120"><VerticalLayout>
  <Button name="menuConnect"/><Button name="menuOpen"/><Button name="menuExit"/>
</VerticalLayout></Window>)";

const char* kOwner = R"(<Window size="400,300"><VerticalLayout>
  <Button name="btnFile" text="File"/>
</VerticalLayout></Window>)";

// Notes whether the menu is still visible at the moment the click handler runs. The menu pointer
// must be set before an item is clicked, because the handler uses it unchecked.
class Owner : public CDuiLib_XMLWnd {
public:
    Owner() : CDuiLib_XMLWnd(L"UIXml/Owner.xml") {}
    CDuiLib_MenuWnd* menu = nullptr;
    std::vector<bool> menuVisibleAtClick;
    void OnMenuOpenClicked(TNotifyUI&) { menuVisibleAtClick.push_back(menu->IsWindowVisible()); }
    DUI_DECLARE_MESSAGE_MAP(Owner)
};

// Routes an item click on the control named "menuOpen" to the handler above.
DUI_BEGIN_MESSAGE_MAP(Owner, CDuiLib_XMLWnd)
DUI_ON_ITEMCLICK_CTRNAME(L"menuOpen", OnMenuOpenClicked)
DUI_END_MESSAGE_MAP()

// Records focus events of the menu-bar button.
class FocusButton : public CButtonUI {
public:
    std::vector<int> events;
    // Does not pass events to the base class, so the button records them and does nothing else.
    void DoEvent(TEventUI& e) override { events.push_back(e.Type); }
};

class PopupMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(nullptr);
        // The layouts and texts have to be on disk before the text table is built and the owner
        // window is created, since both work from this folder.
        folder_.Write("ZD350Skin/UIXml/File.xml", kFileMenu);
        folder_.Write("ZD350Skin/UIXml/Owner.xml", kOwner);
        folder_.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=1\n");
        folder_.Write("ZD350Skin/EN/Prompt.xml",
                      "<ROOT><Prompt key=\"1310\" value=\"Connect\"/><Prompt key=\"1311\" value=\"Open\"/>"
                      "<Prompt key=\"1313\" value=\"Exit\"/></ROOT>");
        SetResourcePath(folder_.Path());
        MessageDispatcher::Instance().BindGuiThread();
        texts_ = std::make_unique<CResourceConfig>(folder_.Path());
        owner_.Create(nullptr, L"Tessaryn", UI_WNDSTYLE_FRAME, 0);
    }
    void TearDown() override
    {
        // Delivers what is still queued while the owner exists; fixture members are destroyed only
        // after TearDown.
        MessageDispatcher::Instance().ProcessPending();
        SetWindowBackend(previousBackend_);
    }
    TestSupport::TempFolder folder_;
    // Held by pointer because it can be built only after SetUp has written the language files.
    std::unique_ptr<CResourceConfig> texts_;
    Owner owner_;
    IWindowBackend* previousBackend_ = nullptr;
};

TEST_F(PopupMenu, ItemTextsComeFromTheLanguageTableAndConnectFollowsTheDevice)
{
    for (bool connected : {false, true}) {
        CDuiLib_MenuWnd menu(L"UIXml//File.xml", &owner_.GetPaintManager(), texts_.get());
        menu.SetConnected(connected);
        FocusButton button;
        menu.Popup(POINT{10, 20}, &button, owner_.GetHWND());
        ASSERT_TRUE(menu.IsInitialised());
        EXPECT_EQ(menu.FindControl(L"menuOpen")->GetText(), L"Open");
        EXPECT_EQ(menu.FindControl(L"menuExit")->GetText(), L"Exit");
        // Connecting is offered only while no device is connected, so the item's enabled state is
        // the opposite of the flag.
        EXPECT_EQ(menu.FindControl(L"menuConnect")->IsEnabled(), !connected);
        EXPECT_EQ(button.events, std::vector<int>{UIEVENT_SETFOCUS});
    }
}

TEST_F(PopupMenu, LayoutPathsMustMatchExactly)
{
    folder_.Write("ZD350Skin/UIXml/File2.xml", kFileMenu);
    // The layout itself loads from this path, yet its items get no texts, because the item table
    // is looked up by the exact path string. "UIXml/File.xml" with one slash finds no table
    // either, while the tool menu's path with two slashes does.
    CDuiLib_MenuWnd menu(L"UIXml/File2.xml", &owner_.GetPaintManager(), texts_.get());
    menu.Popup(POINT{}, nullptr, owner_.GetHWND());
    EXPECT_EQ(menu.FindControl(L"menuOpen")->GetText(), L"");
    EXPECT_EQ(MenuItemsOfLayout(L"UIXml/File.xml"), nullptr);
    ASSERT_NE(MenuItemsOfLayout(L"UIXml//Tool.xml"), nullptr);
    EXPECT_EQ(MenuItemsOfLayout(L"UIXml//Tool.xml")->size(), 8u);
}

TEST_F(PopupMenu, EnableItemWorksOnlyAfterInitialisation)
{
    CDuiLib_MenuWnd menu(L"UIXml//File.xml", &owner_.GetPaintManager(), texts_.get());
    menu.EnableItem(L"menuOpen", false);  // no window yet: nothing
    menu.Popup(POINT{}, nullptr, owner_.GetHWND());
    // Still enabled: the call made before Popup was dropped, not remembered for later.
    EXPECT_TRUE(menu.FindControl(L"menuOpen")->IsEnabled());
    menu.EnableItem(L"menuOpen", false);
    EXPECT_FALSE(menu.FindControl(L"menuOpen")->IsEnabled());
    menu.EnableItem(L"", true);
}

TEST_F(PopupMenu, ClickingAnItemHidesTheMenuBeforeTheOwnersHandlerRuns)
{
    CDuiLib_MenuWnd menu(L"UIXml//File.xml", &owner_.GetPaintManager(), texts_.get());
    owner_.menu = &menu;
    menu.Popup(POINT{}, nullptr, owner_.GetHWND());
    EXPECT_TRUE(menu.IsWindowVisible());
    menu.ClickControl(L"menuOpen");
    EXPECT_TRUE(owner_.menuVisibleAtClick.empty());  // handed on asynchronously
    MessageDispatcher::Instance().ProcessPending();
    // Exactly one entry, and it is false: the handler ran once, with the menu already hidden.
    EXPECT_EQ(owner_.menuVisibleAtClick, std::vector<bool>{false});
}

TEST_F(PopupMenu, LosingTheFocusClosesTheMenuUnlessKeptOpen)
{
    CDuiLib_MenuWnd menu(L"UIXml//File.xml", &owner_.GetPaintManager(), texts_.get());
    FocusButton button;
    menu.SetKeepOpen(true);
    menu.Popup(POINT{}, &button, owner_.GetHWND());
    // The same message is sent twice and only the keep-open flag differs, so the flag alone
    // decides whether the menu closes.
    menu.SendMessage(WM_KILLFOCUS);
    EXPECT_FALSE(menu.IsClosed());
    menu.SetKeepOpen(false);
    menu.SendMessage(WM_KILLFOCUS);
    EXPECT_TRUE(menu.IsClosed());
    EXPECT_EQ(menu.GetResult(), IDOK);
    // Two focus losses were sent but the button hears of just one, so the loss that left the menu
    // open was not reported twice over.
    EXPECT_EQ(button.events, (std::vector<int>{UIEVENT_SETFOCUS, UIEVENT_KILLFOCUS}));
}

}  // namespace
