// The window kit without a GUI toolkit: control trees from XML, notify maps, combo rules,
// cross-thread messages, modal dialogs answered by a scripted runner.
#include "core/DuiLibXMLWnd.h"
#include "platform/kit/DialogBuilder.h"
#include "platform/kit/Window.h"
#include "tests/qt/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace Kit;
using Tessaryn::CDuiLib_XMLWnd;

namespace {

const char* kDialogXml = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="320,200" caption="0,0,0,30">
  <Font id="0" name="DejaVu Sans" size="12"/>
  <VerticalLayout name="root" bkcolor="#FFF0F0F0">
    <HorizontalLayout height="30">
      <Label name="lblTitle" text="Title" tooltip="tip"/>
      <Button name="closebtn" width="24"/>
    </HorizontalLayout>
    <Combo name="comboRange">
      <ListLabelElement text="10 mV"/>
      <ListLabelElement text="20 mV" visible="false"/>
      <ListLabelElement text="50 mV"/>
    </Combo>
    <Option name="optA" group="g" selected="true"/>
    <Option name="optB" group="g"/>
    <Edit name="editValue" text="1.5"/>
    <List name="listRows">
      <ListHeader><ListHeaderItem text="No."/><ListHeaderItem text="Data"/></ListHeader>
      <ListTextElement><Cell text="1"/><Cell text="0x55"/></ListTextElement>
    </List>
    <HorizontalLayout height="30">
      <Button name="btnOK" text="OK"/>
      <Button name="btnCancel" text="Cancel"/>
      <Button name="btnHelp" text="?"/>
      <Button name="btnClose" text="x"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// A dialog with its own map chained to the base's.
class TestDialog : public CDuiLib_XMLWnd {
public:
    explicit TestDialog(std::wstring file) : CDuiLib_XMLWnd(std::move(file)) {}
    std::vector<std::wstring> seen;
    int helpCalls = 0;
    void OnBtnHelpClicked(TNotifyUI&) override { ++helpCalls; }
    void OnComboRange(TNotifyUI& msg) { seen.push_back(L"itemselect:" + std::to_wstring(msg.wParam)); }
    void OnOption(TNotifyUI& msg) { seen.push_back(L"selectchanged:" + msg.pSender->GetName()); }
    void OnEdit(TNotifyUI& msg) { seen.push_back(L"textchanged:" + msg.pSender->GetText()); }

    DUI_DECLARE_MESSAGE_MAP(TestDialog)
};

DUI_BEGIN_MESSAGE_MAP(TestDialog, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_ITEMSELECT_CTRNAME(L"comboRange", OnComboRange)
DUI_ON_SELECTCHANGED_CTRNAME(L"optA", OnOption)
DUI_ON_SELECTCHANGED_CTRNAME(L"optB", OnOption)
DUI_ON_TEXTCHANGED_CTRNAME(L"editValue", OnEdit)
DUI_END_MESSAGE_MAP()

// Answers modal dialogs with a script, as a test stands in for the person.
class ScriptedRunner : public IDialogRunner {
public:
    std::function<void(CWindowWnd&)> onModal;
    int messageBoxAnswer = IDOK;
    std::optional<std::wstring> path;
    std::vector<std::wstring> messages;
    void RunModal(CWindowWnd& window) override
    {
        if (onModal)
            onModal(window);
    }
    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT) override
    {
        messages.push_back(caption + L": " + text);
        return messageBoxAnswer;
    }
    std::optional<std::wstring> FileDialog(const FileDialogRequest&) override { return path; }
};

class KitModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(nullptr);  // the model alone, no widgets
        folder_.Write("ZD350Skin/UIXml/Test.xml", kDialogXml);
        SetResourcePath(folder_.Path());
        MessageDispatcher::Instance().BindGuiThread();
        runner_ = std::make_shared<ScriptedRunner>();
        previousRunner_ = SetDialogRunner(runner_);
    }
    void TearDown() override
    {
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
        MessageDispatcher::Instance().ProcessPending();
    }
    std::unique_ptr<TestDialog> MakeDialog()
    {
        auto dlg = std::make_unique<TestDialog>(L"UIXml/Test.xml");
        dlg->Create(nullptr, L"Test", UI_WNDSTYLE_DIALOG, 0);
        return dlg;
    }

    TestSupport::TempFolder folder_;
    std::shared_ptr<ScriptedRunner> runner_;
    std::shared_ptr<IDialogRunner> previousRunner_;
    IWindowBackend* previousBackend_ = nullptr;
};

TEST_F(KitModel, BuildsTheControlTreeFromTheLayoutFile)
{
    auto dlg = MakeDialog();
    ASSERT_TRUE(dlg->IsLayoutLoaded());
    EXPECT_EQ(dlg->GetPaintManager().GetInitSize().x, 320);
    EXPECT_EQ(dlg->GetPaintManager().GetInitSize().y, 200);
    auto* title = dlg->FindControlAs<CLabelUI>(L"lblTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), L"Title");
    EXPECT_EQ(title->GetToolTip(), L"tip");
    EXPECT_EQ(title->GetParent()->GetClass(), L"HorizontalLayout");
    auto* combo = dlg->FindControlAs<CComboUI>(L"comboRange");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetItemText(2), L"50 mV");
    EXPECT_FALSE(combo->GetItemAt(1)->IsVisible());
    auto* list = dlg->FindControlAs<CListUI>(L"listRows");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetColumns(), (std::vector<std::wstring>{L"No.", L"Data"}));
    EXPECT_EQ(list->GetRow(0)->GetText(1), L"0x55");
    EXPECT_TRUE(dlg->FindControlAs<COptionUI>(L"optA")->IsSelected());
    EXPECT_EQ(dlg->FindControlAs<CControlUI>(L"root")->GetAttribute(L"bkcolor"), L"#FFF0F0F0");
    EXPECT_EQ(dlg->FindControl(L"nothere"), nullptr);
}

TEST_F(KitModel, MissingOrForeignLayoutBuildsNothing)
{
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(folder_.Path() / "none.xml"), nullptr);
    EXPECT_EQ(builder.CreateFromString("<Root><Label/></Root>"), nullptr);
    EXPECT_EQ(builder.CreateFromString("<Window><Label"), nullptr);
    TestDialog dlg(L"UIXml/Missing.xml");
    dlg.Create(nullptr, L"Missing", UI_WNDSTYLE_DIALOG, 0);
    EXPECT_FALSE(dlg.IsLayoutLoaded());
    EXPECT_FALSE(dlg.ClickControl(L"btnOK"));
}

TEST_F(KitModel, NotifyMapsChainToTheBaseMapAndCallThroughVirtualSlots)
{
    auto dlg = MakeDialog();
    // "btnHelp" is bound only in the base's map; the override runs.
    EXPECT_TRUE(dlg->ClickControl(L"btnHelp"));
    EXPECT_EQ(dlg->helpCalls, 1);
    EXPECT_FALSE(dlg->IsClosed());
    // "closebtn" is bound further down, in the kit's own map.
    EXPECT_TRUE(dlg->ClickControl(L"closebtn"));
    EXPECT_TRUE(dlg->IsClosed());
    EXPECT_EQ(dlg->GetResult(), IDCLOSE);
}

TEST_F(KitModel, ComboSelectionRules)
{
    auto dlg = MakeDialog();
    auto* combo = dlg->FindControlAs<CComboUI>(L"comboRange");
    EXPECT_EQ(combo->GetCurSel(), -1);
    struct Case {
        int index;
        bool ok;
        int curSelAfter;
        std::size_t events;
    } cases[] = {
        {0, true, 0, 1},   // raises "itemselect" at once
        {0, true, 0, 1},   // the selected item again: nothing
        {1, false, 0, 1},  // hidden item
        {3, false, 0, 1},  // out of range
        {-1, false, 0, 1},
        {2, true, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combo->SelectItem(c.index), c.ok) << c.index;
        EXPECT_EQ(combo->GetCurSel(), c.curSelAfter) << c.index;
        EXPECT_EQ(dlg->seen.size(), c.events) << c.index;
    }
    EXPECT_EQ(dlg->seen.back(), L"itemselect:2");
    EXPECT_TRUE(combo->SelectItem(0, false, false));
    EXPECT_EQ(dlg->seen.size(), 2u);
}

TEST_F(KitModel, OptionGroupsExcludeEachOtherAndEditsReportTyping)
{
    auto dlg = MakeDialog();
    auto* a = dlg->FindControlAs<COptionUI>(L"optA");
    auto* b = dlg->FindControlAs<COptionUI>(L"optB");
    dlg->ClickControl(L"optB");
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    dlg->ClickControl(L"optB");  // a selected group option stays selected
    EXPECT_TRUE(b->IsSelected());
    auto* edit = dlg->FindControlAs<CEditUI>(L"editValue");
    edit->UserSetText(L"2.5");
    edit->SetText(L"3");  // from code: no notification
    EXPECT_EQ(dlg->seen, (std::vector<std::wstring>{L"selectchanged:optA", L"selectchanged:optB", L"textchanged:2.5"}));
}

TEST_F(KitModel, ModalDialogsAreAnsweredByTheRunner)
{
    struct Case {
        const wchar_t* button;
        int result;
    } cases[] = {{L"btnOK", IDOK}, {L"btnCancel", IDCANCEL}, {L"btnClose", IDCLOSE}, {nullptr, IDCANCEL}};
    for (const Case& c : cases) {
        auto dlg = MakeDialog();
        runner_->onModal = [&](CWindowWnd& w) {
            auto& d = dynamic_cast<TestDialog&>(w);
            EXPECT_TRUE(d.IsModal());
            if (c.button)
                d.ClickControl(c.button);
        };
        EXPECT_EQ(dlg->ShowModal(), c.result);
        MessageDispatcher::Instance().ProcessPending();  // the posted close destroys the window
        EXPECT_EQ(dlg->GetHWND(), nullptr);
    }
}

TEST_F(KitModel, EnterAndEscapePressTheDefaultAndCancelButtonsOfAModalDialogOnly)
{
    struct Case {
        UINT key;
        const wchar_t* disabled;  // a button made unusable first
        int result;               // 0: the key does nothing, the test closes with OK
    };
    const Case cases[] = {
        {VK_RETURN, nullptr, IDOK},             // the default button
        {VK_ESCAPE, nullptr, IDCANCEL},         // the cancel button
        {VK_ESCAPE, L"btnCancel", IDCLOSE},     // no cancel button: the close button
        {VK_RETURN, L"btnOK", 0},               // a disabled default button is not pressed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.disabled ? " without a button" : ""));
        auto dlg = MakeDialog();
        if (c.disabled)
            dlg->FindControl(c.disabled)->SetEnabled(false);
        runner_->onModal = [&c](CWindowWnd& w) {
            w.SendMessage(WM_KEYDOWN, c.key, 0);
            if (c.result == 0) {
                EXPECT_FALSE(w.IsClosed());
                dynamic_cast<TestDialog&>(w).FindControl(L"btnOK")->SetEnabled(true);
                dynamic_cast<TestDialog&>(w).ClickControl(L"btnOK");
            }
        };
        EXPECT_EQ(dlg->ShowModal(), c.result ? c.result : IDOK);
    }

    // A window that is not running modally (the main window, a panel) takes neither key.
    auto dlg = MakeDialog();
    dlg->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    dlg->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(dlg->IsClosed());
}

// A box with one button ("OK" on a cancel button) takes Enter there; where there is more than
// one button, a disabled OK included, Enter presses nothing but OK.
TEST_F(KitModel, ABoxsOnlyButtonIsItsDefault)
{
    struct Case {
        const char* buttons;
        const wchar_t* defaultButton;  // empty: none
    };
    const Case cases[] = {
        {R"(<Button name="btnCancel" text="OK"/>)", L"btnCancel"},
        // The title bar's close button, hidden buttons and options do not count.
        {R"(<Button name="btnClose"/><Button name="btnHelp" visible="false"/><Option name="o"/>
            <Button name="btnCancel"/>)", L"btnCancel"},
        {R"(<Button name="btnCancel"/><Button name="btnApply"/>)", L""},
        {R"(<Button name="btnOK" enabled="false"/><Button name="btnCancel"/>)", L""},
        {R"(<Button name="btnCancel" enabled="false"/>)", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        folder_.Write("ZD350Skin/UIXml/Box.xml", std::string("<Window size=\"200,100\"><VerticalLayout>") +
                                                     "<Label text=\"Saved\"/>" + c.buttons + "</VerticalLayout></Window>");
        TestDialog box(L"UIXml/Box.xml");
        box.Create(nullptr, L"Box", UI_WNDSTYLE_DIALOG, 0);
        const CControlUI* found = box.GetDefaultButton();
        EXPECT_EQ(found ? found->GetName() : L"", c.defaultButton);
    }
    // Enter goes through the button's own handler.
    folder_.Write("ZD350Skin/UIXml/Box.xml", "<Window size=\"200,100\"><VerticalLayout>"
                                             "<Button name=\"btnHelp\"/></VerticalLayout></Window>");
    TestDialog box(L"UIXml/Box.xml");
    box.Create(nullptr, L"Box", UI_WNDSTYLE_DIALOG, 0);
    runner_->onModal = [](CWindowWnd& w) { w.SendMessage(WM_KEYDOWN, VK_RETURN, 0); };
    box.ShowModal();
    EXPECT_EQ(box.helpCalls, 1);
}

TEST_F(KitModel, SizeAndTitleBarDoubleClicksDoNotRelayoutADialog)
{
    auto dlg = MakeDialog();
    runner_->onModal = [](CWindowWnd& w) {
        w.SendMessage(WM_SIZE, 0, MAKELPARAM(640, 480));
        w.SendMessage(WM_NCLBUTTONDBLCLK, 0, 0);
        EXPECT_FALSE(w.IsClosed());
        dynamic_cast<TestDialog&>(w).ClickControl(L"btnOK");
    };
    EXPECT_EQ(dlg->ShowModal(), IDOK);
    EXPECT_EQ(dlg->GetPaintManager().GetLayoutCount(), 0);

    // The same messages reach the kit's own window base, which closes on Escape and re-lays out.
    struct Plain : WindowImplBase {
        std::wstring GetWindowClassName() const override { return L"Plain"; }
        std::wstring GetSkinFolder() const override { return L"ZD350Skin"; }
        std::wstring GetSkinFile() const override { return L"UIXml/Test.xml"; }
    } plain;
    plain.Create(nullptr, L"Plain", UI_WNDSTYLE_DIALOG, 0);
    plain.SendMessage(WM_SIZE, 0, 0);
    EXPECT_EQ(plain.GetPaintManager().GetLayoutCount(), 1);
    plain.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(plain.IsClosed());
}

TEST_F(KitModel, TheTitleIsTheCaptionRowsTextElseTheWindowName)
{
    struct Case {
        const char* body;
        const wchar_t* title;
    };
    const Case cases[] = {
        // A caption row: picture, then the title label, then its buttons.
        {R"(<HorizontalLayout><Label name="logo" bkimage="a.png"/><Label name="t" text="Connect"/>
            <Button text="x"/></HorizontalLayout><Label text="Body"/>)", L"Connect"},
        // A title label straight in the root, after a spacer.
        {R"(<Control/><Label name="t" text="Probes"/><Button text="OK"/>)", L"Probes"},
        // A menu bar comes first (the main window): no caption text.
        {R"(<HorizontalLayout><Label bkimage="logo.png"/><Button text="File"/><Label text="Late"/>
            </HorizontalLayout>)", L"Name"},
        // A hidden label is no caption; an edit before any label ends the search.
        {R"(<Label text="Hidden" visible="false"/><Edit text="1"/><Label text="Late"/>)", L"Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        folder_.Write("ZD350Skin/UIXml/Caption.xml",
                      std::string("<Window size=\"200,100\"><VerticalLayout>") + c.body + "</VerticalLayout></Window>");
        TestDialog dlg(L"UIXml/Caption.xml");
        dlg.Create(nullptr, L"Name", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_EQ(dlg.GetTitleText(), c.title);
    }
    // The title follows the caption's text (a language change).
    auto dlg = MakeDialog();
    EXPECT_EQ(dlg->GetTitleText(), L"Title");
    dlg->FindControl(L"lblTitle")->SetText(L"Titel");
    EXPECT_EQ(dlg->GetTitleText(), L"Titel");
    EXPECT_EQ(dlg->GetWindowText(), L"Test");  // the window's name stays what code looks up
}

TEST_F(KitModel, APopupOpensBelowItsAnchorAndStaysInsideTheWorkArea)
{
    const RECT work{0, 0, 1000, 700};
    struct Case {
        RECT anchor;
        RECT expected;
    };
    const Case cases[] = {
        {{100, 10, 172, 42}, {100, 42, 300, 242}},      // room below: straight under the button
        {{900, 10, 972, 42}, {800, 42, 1000, 242}},     // at the right edge: moved left
        {{-50, 10, 22, 42}, {0, 42, 200, 242}},         // off the left edge: moved right
        {{100, 600, 172, 632}, {100, 400, 300, 600}},   // no room below: above the button
        {{100, 150, 172, 600}, {100, 500, 300, 700}},   // room neither below nor above: bottom-aligned
    };
    for (const Case& c : cases) {
        const RECT r = PlacePopupBelow(c.anchor, 200, 200, work);
        EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "anchor " << c.anchor.left << "," << c.anchor.top;
    }
    const RECT free = PlacePopupBelow(RECT{5000, 10, 5072, 42}, 200, 200, RECT{});
    EXPECT_EQ(free.left, 5000);
    EXPECT_EQ(free.top, 42);
}

TEST_F(KitModel, MessageBoxesAndFileDialogsGoThroughTheRunner)
{
    runner_->messageBoxAnswer = IDYES;
    runner_->path = L"/tmp/a.tqdata";
    EXPECT_EQ(Kit::MessageBox(nullptr, L"Save?", L"Tessaryn", MB_YESNO), IDYES);
    EXPECT_EQ(runner_->messages, std::vector<std::wstring>{L"Tessaryn: Save?"});
    EXPECT_EQ(GetSaveFileName({}), std::optional<std::wstring>(L"/tmp/a.tqdata"));
    SetDialogRunner(nullptr);
    EXPECT_EQ(Kit::MessageBox(nullptr, L"Save?", L"Tessaryn", MB_YESNO), IDNO);
    EXPECT_EQ(GetOpenFileName({}), std::nullopt);
}

// A window that records what it receives.
class Recorder : public CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"Recorder"; }
    std::vector<std::pair<UINT, WPARAM>> got;
    std::thread::id lastThread;
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg >= WM_USER) {
            got.emplace_back(msg, w);
            lastThread = std::this_thread::get_id();
            return LRESULT(w * 2);
        }
        return CWindowWnd::HandleMessage(msg, w, l);
    }
};

TEST_F(KitModel, PostAndSendAcrossThreadsRunOnTheGuiThreadInOrder)
{
    auto& dispatcher = MessageDispatcher::Instance();
    Recorder wnd;
    HWND hwnd = wnd.Create(nullptr, L"rec", 0, 0);
    std::atomic<LRESULT> sendResult{0};
    std::atomic<bool> sendDone{false};
    std::thread worker([&] {
        Kit::PostMessage(hwnd, WM_USER + 1, 1, 0);
        Kit::PostMessage(hwnd, WM_USER + 2, 2, 0);
        sendResult = Kit::SendMessage(hwnd, WM_USER + 3, 21, 0);  // blocks until handled
        sendDone = true;
    });
    ASSERT_TRUE(dispatcher.RunUntil([&] { return wnd.got.size() == 3; }, std::chrono::seconds(10)));
    worker.join();
    EXPECT_TRUE(sendDone);
    EXPECT_EQ(sendResult.load(), 42);
    ASSERT_EQ(wnd.got.size(), 3u);
    EXPECT_EQ(wnd.got[0].first, WM_USER + 1);
    EXPECT_EQ(wnd.got[2].first, WM_USER + 3);
    EXPECT_EQ(wnd.lastThread, std::this_thread::get_id());
    // On the GUI thread a send runs at once.
    EXPECT_EQ(Kit::SendMessage(hwnd, WM_USER + 4, 5, 0), 10);
}

TEST_F(KitModel, MessagesToAGoneWindowFailAndReleaseWaitingSenders)
{
    auto wnd = std::make_unique<Recorder>();
    HWND hwnd = wnd->Create(nullptr, L"rec", 0, 0);
    std::atomic<bool> sending{false};
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] {
        sending = true;
        result = Kit::SendMessage(hwnd, WM_USER + 9, 7, 0);
    });
    // Wait until the send is queued, then destroy the window without handling it.
    ASSERT_TRUE(MessageDispatcher::Instance().RunUntil([&] { return sending.load(); }, std::chrono::seconds(10)));
    wnd.reset();
    worker.join();
    EXPECT_TRUE(result == 0 || result == 14);  // handled before the destruction, or released with 0
    EXPECT_FALSE(Kit::IsWindow(hwnd));
    EXPECT_FALSE(Kit::PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(Kit::SendMessage(hwnd, WM_USER, 1, 0), 0);
}

// The GUI thread destroys a window just after a worker's send found it, then waits for the
// worker without handling messages (as every teardown that joins its workers does): the send
// must come back with 0 by itself.
TEST_F(KitModel, ASendThatFoundAWindowDestroyedBeforeItWaitsComesBackWithoutTheGuiThread)
{
    auto& dispatcher = MessageDispatcher::Instance();
    auto wnd = std::make_unique<Recorder>();
    const HWND hwnd = wnd->Create(nullptr, L"rec", 0, 0);
    std::mutex m;
    std::condition_variable cv;
    bool found = false;
    bool destroyed = false;
    dispatcher.SetSendHook([&](HWND) {
        std::unique_lock lock(m);
        found = true;
        cv.notify_all();
        cv.wait(lock, [&] { return destroyed; });
    });
    std::promise<LRESULT> result;
    std::future<LRESULT> answer = result.get_future();
    std::thread worker([&] { result.set_value(Kit::SendMessage(hwnd, WM_USER + 9, 7, 0)); });
    bool sawSend = false;
    {
        std::unique_lock lock(m);
        sawSend = cv.wait_for(lock, std::chrono::seconds(10), [&] { return found; });
    }
    wnd.reset();
    {
        std::lock_guard lock(m);
        destroyed = true;
    }
    cv.notify_all();
    const bool returned = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned)
        dispatcher.ProcessPending();  // free the stuck sender so that the test can end
    worker.join();
    dispatcher.SetSendHook(nullptr);
    EXPECT_TRUE(sawSend);
    ASSERT_TRUE(returned) << "the sender waited for the GUI thread after its window was gone";
    EXPECT_EQ(answer.get(), 0);
}

TEST_F(KitModel, WorkerThreadsMayChangeControls)
{
    auto dlg = MakeDialog();
    auto* list = dlg->FindControlAs<CListUI>(L"listRows");
    auto* title = dlg->FindControlAs<CLabelUI>(L"lblTitle");
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            list->AddRow()->SetText(0, std::to_wstring(i));
            title->SetText(std::to_wstring(i));
        }
    });
    for (int i = 0; i < 200; ++i) {
        (void)title->GetText();
        (void)list->GetCount();
    }
    worker.join();
    EXPECT_EQ(list->GetCount(), 201);
    EXPECT_EQ(title->GetText(), L"199");
    list->SelectItem(5);
    list->RemoveAt(2);
    EXPECT_EQ(list->GetCurSel(), 4);
    list->RemoveAt(4);
    EXPECT_EQ(list->GetCurSel(), -1);
}

}  // namespace
