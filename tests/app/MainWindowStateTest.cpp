// The program's main window with its own views on the simulated instrument shows the true
// state: the trigger panel of the scope mode alone, a trigger-position box and T buttons that
// follow the stored trigger, the selection frame on the selected view's strip, the wheel zoom
// of every view kind, and the decode panel of every view while decoding is on.
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodePanel.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/TimeBasePanel.h"
#include "mainwindow/ViewHosting.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/PumpMessages.h"
#include "views/ScopeView.h"
#include "views/WaveTabCtrl.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>

namespace Tessaryn {
namespace {

using Testing::PumpUntil;

class MainWindowState : public Testing::ProgramWindowTest {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        // Real widgets: the strips and views take their sizes from them.
        UseQtWidgets();
        ScopeStateStore& store = GetScopeStateStore();
        store.SetSection<STORE_CHANNELS>(ChannelSettings{});
        store.SetSection<STORE_TRIGGER>(TriggerRecord{});
        store.SetSection<STORE_DECODE_CONFIGS>(DecodeConfigs{});
        store.SetMouseTool(TOOL_SELECT);
        OpenWindow();
        window->ShowWindow(true, false);
        window->MoveWindow(Kit::RECT{70, 50, 70 + 1200, 50 + 760});
        QCoreApplication::processEvents();
    }
    Kit::CControlUI* Control(const wchar_t* name) { return window->FindControl(name); }
    std::wstring Image(const wchar_t* name) { return Control(name)->GetAttribute(L"normalimage"); }
    std::wstring PositionBox() { return Control(L"EditTrigPercent")->GetText(); }
    UI::CMyView& ViewAt(int mode, std::size_t i)
    {
        return *static_cast<UI::CMyView*>(window->Views(mode).views.at(i)->Window());
    }
    void Start()
    {
        const int seen = window->FramesSeen();
        ASSERT_TRUE(window->ClickControl(L"btnStart"));
        ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() > seen; })) << "no frames";
    }
    void Stop()
    {
        ASSERT_TRUE(window->ClickControl(L"btnStop"));
        ASSERT_TRUE(window->WaitForIdle());
    }
    // What a view publishes when the user lets go of its trigger marker.
    static void DragTriggerTo(float position)
    {
        TriggerRecord dragged = GetScopeStateStore().GetSection<STORE_TRIGGER>();
        dragged.position = position;
        const OscMessage message = MakeMessage(MSG_CAT_VIEW, MSG_VIEW_TRIGGER_DRAGGED, &dragged);
        COscControl::Instance()->OnMessage(&message);
    }
    // A wave file's layout put back, with the store holding what the file brought.
    void RestoreLayout(const std::function<void(ScopeStateStore&)>& fileContent)
    {
        ViewLayoutRecord layout;
        window->SaveLayoutRecord(layout);
        fileContent(GetScopeStateStore());
        ASSERT_TRUE(window->RestoreLayoutRecord(layout));
    }
    static void EnableUartDecoding()
    {
        DecodeConfigs configs{};
        configs[0].enabled = 1;
        configs[0].protocolId = SERIAL_PROTOCOL_UART;
        GetScopeStateStore().SetSection<STORE_DECODE_CONFIGS>(configs);
    }
    // The view's zoom frame covers less than the whole record.
    static bool Zoomed(UI::CMyView& view)
    {
        const ViewStateRecord state = view.GetViewState();
        return state.x1 - state.x0 < 0.99f;
    }
    // Once the view has its size.
    static Kit::POINT PlotCentre(UI::CMyView& view)
    {
        EXPECT_TRUE(PumpUntil([&] { return view.PlotRect().w > 10 && view.PlotRect().h > 10; }));
        const RectF plot = view.PlotRect();
        return Kit::POINT{int(plot.x + plot.w / 2), int(plot.y + plot.h / 2)};
    }
    static Kit::WPARAM WheelUp() { return Kit::WPARAM(120) << 16; }
};

TEST_F(MainWindowState, TheTriggerPanelBelongsToTheScopeModeAlone)
{
    const wchar_t* const panel[] = {L"btnT",    L"btnChannelT", L"comboTrigger", L"comboChannelT",
                                    L"btnTriggerSetting", L"EditTrigger", L"EditAdvanced"};
    ASSERT_TRUE(window->ClickControl(L"btnfrequencyMode"));
    ASSERT_EQ(window->DisplayModeValue(), MODE_FREQUENCY);
    for (const wchar_t* name : panel)
        EXPECT_FALSE(Control(name)->IsVisible()) << std::string(name, name + std::wcslen(name));
    ASSERT_TRUE(window->ClickControl(L"btnScopeMode"));
    for (const wchar_t* name : panel)
        EXPECT_TRUE(Control(name)->IsVisible()) << std::string(name, name + std::wcslen(name));
    Stop();
}

TEST_F(MainWindowState, ThePositionBoxFollowsEveryChangeAndLeavingItAsShownChangesNothing)
{
    // A drag while running.
    Start();
    DragTriggerTo(0.3f);
    EXPECT_TRUE(PumpUntil([&] { return PositionBox() == L"30.00%"; }));
    Stop();

    // A drag while stopped, to a place the box rounds; then the box entered and left untouched.
    DragTriggerTo(0.20371f);
    ASSERT_TRUE(PumpUntil([&] { return PositionBox() == L"20.37%"; }));
    ASSERT_TRUE(window->WaitForIdle());
    Kit::TNotifyUI none;
    window->OnEditTrigPercentChange(none);
    EXPECT_EQ(window->Trigger().position, 0.20371f);
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().position, 0.20371f);
    // A typed position still counts.
    Control(L"EditTrigPercent")->SetText(L"45");
    window->OnEditTrigPercentChange(none);
    EXPECT_FLOAT_EQ(window->Trigger().position, 0.45f);
    EXPECT_EQ(PositionBox(), L"45.00%");
    ASSERT_TRUE(window->WaitForIdle());

    // A start shows the position the run uses.
    TriggerRecord stored = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    stored.position = 0.4f;
    GetScopeStateStore().SetSection<STORE_TRIGGER>(stored);
    Start();
    EXPECT_TRUE(PumpUntil([&] { return PositionBox() == L"40.00%"; }));
    Stop();

    // A restored layout shows the file's position.
    RestoreLayout([](ScopeStateStore& store) {
        TriggerRecord fromFile = store.GetSection<STORE_TRIGGER>();
        fromFile.position = 0.6f;
        store.SetSection<STORE_TRIGGER>(fromFile);
    });
    EXPECT_EQ(PositionBox(), L"60.00%");
}

TEST_F(MainWindowState, TheTButtonsFollowTheStoredSweep)
{
    Kit::TNotifyUI none;
    // On before a device is there; connecting switches the sweep off, and the buttons say so.
    window->OnBtnTriggerClicked(none);
    ASSERT_TRUE(window->TriggerOn());
    ASSERT_EQ(Image(L"btnT"), L"images/t_on.png");
    Start();
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().sweepMode, 0);
    EXPECT_FALSE(window->TriggerOn());
    EXPECT_EQ(Image(L"btnT"), L"images/t_off.png");
    EXPECT_EQ(Image(L"btnChannelT"), L"images/T2.png");
    // So the first press turns it on.
    window->OnBtnTriggerClicked(none);
    EXPECT_NE(window->Trigger().sweepMode, 0);
    Stop();

    // Off again, then a layout restored with the trigger on.
    window->OnBtnTriggerClicked(none);
    ASSERT_EQ(window->Trigger().sweepMode, 0);
    ASSERT_TRUE(window->WaitForIdle());
    RestoreLayout([](ScopeStateStore& store) {
        TriggerRecord fromFile = store.GetSection<STORE_TRIGGER>();
        fromFile.sweepMode = 1;
        fromFile.kind = 0;
        store.SetSection<STORE_TRIGGER>(fromFile);
    });
    EXPECT_TRUE(window->TriggerOn());
    EXPECT_EQ(Image(L"btnT"), L"images/t_on.png");
    EXPECT_EQ(Image(L"btnChannelT"), L"images/T1.png");
    // The first press turns it off.
    window->OnBtnTriggerClicked(none);
    EXPECT_EQ(window->Trigger().sweepMode, 0);
    EXPECT_EQ(Image(L"btnT"), L"images/t_off.png");
}

TEST_F(MainWindowState, TheSelectionFrameMovesToTheClickedViewsStrip)
{
    window->AddWaveView(VIEW_KIND_SCOPE);
    ModeViewSet& set = window->Views(MODE_SCOPE);
    ASSERT_EQ(set.strips.size(), 2u);
    ASSERT_EQ(set.views.size(), 2u);
    const auto stripOf = [&](int viewId) -> Kit::HWND {
        for (auto& strip : set.strips)
            if (strip->HasPage(viewId))
                return strip->GetHWND();
        return nullptr;
    };
    const auto framed = [] {
        const UI::CWaveTabCtrl* strip = UI::CWaveTabCtrl::FramedStrip();
        return strip ? strip->GetHWND() : nullptr;
    };
    for (std::size_t i : {0u, 1u, 0u}) {
        UI::CMyView& view = ViewAt(MODE_SCOPE, i);
        const Kit::POINT p = PlotCentre(view);
        Kit::SendMessage(view.GetHWND(), Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(p.x, p.y));
        Kit::SendMessage(view.GetHWND(), Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(p.x, p.y));
        EXPECT_TRUE(PumpUntil([&] { return framed() == stripOf(view.GetViewId()); })) << "view " << i;
        EXPECT_EQ(window->SelectedViewRecord().viewId, view.GetViewId());
    }
}

TEST_F(MainWindowState, TheSpectrumViewZoomsOnTheWheel)
{
    ASSERT_TRUE(window->ClickControl(L"btnfrequencyMode"));
    Kit::TNotifyUI none;
    window->OnBtnZoomInClicked(none);
    UI::CMyView& view = ViewAt(MODE_FREQUENCY, 0);
    ASSERT_FALSE(Zoomed(view));
    const Kit::POINT p = PlotCentre(view);
    Kit::SendMessage(view.GetHWND(), Kit::WM_MOUSEWHEEL, WheelUp(), Kit::MAKELPARAM(p.x, p.y));
    EXPECT_TRUE(Zoomed(view));
    Stop();
}

TEST_F(MainWindowState, EveryScopeViewShowsItsDecodePanelWhileDecodingIsOn)
{
    const auto panelShown = [&](std::size_t i) {
        auto& view = static_cast<UI::CScopeView&>(ViewAt(MODE_SCOPE, i));
        return view.DecodePanel() && view.DecodePanel()->IsShown();
    };
    ASSERT_FALSE(panelShown(0));
    EnableUartDecoding();
    // The decoding dialog's OK: the selected view shows its panel.
    window->PublishDecodeChanged();
    ASSERT_TRUE(PumpUntil([&] { return panelShown(0); }));
    // A view added while decoding is on shows its panel at once, the same after a restore.
    window->AddWaveView(VIEW_KIND_SCOPE);
    EXPECT_TRUE(PumpUntil([&] { return panelShown(1); }));
    RestoreLayout([](ScopeStateStore&) { EnableUartDecoding(); });
    ASSERT_EQ(window->Views(MODE_SCOPE).views.size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return panelShown(0) && panelShown(1); }));
    // Decoding off: the panels go.
    GetScopeStateStore().SetSection<STORE_DECODE_CONFIGS>(DecodeConfigs{});
    window->PublishDecodeChanged();
    EXPECT_TRUE(PumpUntil([&] { return !panelShown(0) && !panelShown(1); }));
}

TEST_F(MainWindowState, AWheelOverTheWaveAreaZoomsTheSelectedView)
{
    Kit::TNotifyUI none;
    window->OnBtnZoomInClicked(none);
    UI::CMyView& view = ViewAt(MODE_SCOPE, 0);
    ASSERT_EQ(window->SelectedViewRecord().viewId, view.GetViewId());
    ASSERT_FALSE(Zoomed(view));
    // The wheel reaches the main window's own widget (no control takes it) over the view.
    QWidget* widget = QtKit::QtKitBackend::WidgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const Kit::POINT screen = view.ClientToScreen(PlotCentre(view));
    const QPointF global(screen.x, screen.y);
    const QPointF local = widget->mapFromGlobal(global);
    QWheelEvent wheel(local, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(widget, &wheel);
    EXPECT_TRUE(Zoomed(view));
    // Over the right panel it goes to no view.
    const ViewStateRecord zoomed = view.GetViewState();
    const Kit::POINT origin = window->ClientToScreen(Kit::POINT{0, 0});
    Kit::SendMessage(window->GetHWND(), Kit::WM_MOUSEWHEEL, WheelUp(),
                     Kit::MAKELPARAM(origin.x + 1200 - 100, screen.y));
    EXPECT_EQ(view.GetViewState().x0, zoomed.x0);
    EXPECT_EQ(view.GetViewState().x1, zoomed.x1);
}

}  // namespace
}  // namespace Tessaryn

namespace Tessaryn {
namespace {

class MainWindowChannels : public MainWindowState {
protected:
    Kit::CComboUI* Range(int c) { return window->FindControlAs<Kit::CComboUI>(std::wstring(L"comboChannel") + wchar_t(L'A' + c)); }
    void ExpectPanelFollows(const char* when)
    {
        const ChannelSettings channels = window->Channels();
        for (int c = 0; c < kChannelCount; ++c)
            EXPECT_EQ(Range(c)->GetCurSel() == 0, !ChannelIsOn(channels[std::size_t(c)]))
                << when << ": channel " << char('A' + c) << " code " << channels[std::size_t(c)].rangeCode
                << " shown at " << Range(c)->GetCurSel();
    }
};

// The range combo reads "Off" exactly when the channel is off, whichever way it changed.
TEST_F(MainWindowChannels, TheRangeComboFollowsTheChannelWhereverItChanges)
{
    ASSERT_TRUE(Range(0)->UserSelectItem(7));
    Start();
    ASSERT_TRUE(window->ClickControl(L"btnB"));
    const int seen = window->FramesSeen();
    ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() > seen + 3; }));
    ASSERT_TRUE(ChannelIsOn(window->Channels()[1]));
    ExpectPanelFollows("B on while running");
    Stop();

    // B off again; the acquisition's ranging report of the run before comes after it (the
    // store still holds B on until the next start): B stays off, and the next run has no B.
    ASSERT_TRUE(window->ClickControl(L"btnB"));
    const OscMessage ranged = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED);
    window->OnMessage(&ranged);
    ASSERT_TRUE(window->WaitForIdle());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ChannelIsOn(window->Channels()[1]));
    ExpectPanelFollows("ranging report after B off");
    Start();
    EXPECT_FALSE(ChannelIsOn(GetScopeStateStore().GetSection<STORE_CHANNELS>()[1]));
    Stop();

    // From the channel bar while the panel is folded away, then shown again.
    ASSERT_TRUE(window->ClickControl(L"btnDeploy"));
    ASSERT_TRUE(window->AreaCollapsed());
    ASSERT_TRUE(window->ClickControl(L"btnChannelC"));
    ASSERT_TRUE(window->ClickControl(L"btnDeploy"));
    EXPECT_TRUE(ChannelIsOn(window->Channels()[2]));
    ExpectPanelFollows("C on from the bar");

    // A wave file's channels.
    RestoreLayout([](ScopeStateStore& store) {
        ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
        channels[1].rangeCode = RANGE_AUTO;
        channels[2].rangeCode = RANGE_OFF;
        channels[3].rangeCode = 13;
        store.SetSection<STORE_CHANNELS>(channels);
    });
    ExpectPanelFollows("restored");
}

} // namespace
} // namespace Tessaryn
