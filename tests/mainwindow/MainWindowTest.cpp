// The main window on the kit without a display: start-up, run control through the connect
// dialog on the simulated instrument, device loss, exit paths, clean-up, view layout.
#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "device/DataProcessAdapter.h"
#include "device/DlgDevice.h"
#include "device/UsbWinDriver.h"
#include "analysis/FftDataPorcess.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"
#include "math/FormulaLibraryLock.h"
#include "math/FormulaRegistry.h"
#include "platform/kit/MessageDispatcher.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;
using Testing::RecordingStrip;
using Testing::RecordingView;
using Testing::ScriptedDialogRunner;

// The bound only catches a hang; on a loaded machine a restart may take several seconds.
bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (Kit::MessageDispatcher::Instance().RunUntil(pred, 10ms))
            return true;
    }
    return pred();
}

std::shared_ptr<Simulator::SimulatedInstrument> Instrument()
{
    static auto instrument = Simulator::RegisterSimulatedInstrument();
    return instrument;
}

constexpr Kit::HWND kNoFrame = nullptr;

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Instrument()->Replug();
        Instrument()->SetConfig(Simulator::InstrumentConfig{});
        Testing::RegisterDoubles(factory);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        window = std::make_unique<CDuiView>(kNoFrame, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        ShortFrames();
    }
    // Short records keep the simulated captures quick.
    static void ShortFrames() { GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"}); }
    void TearDown() override
    {
        window.reset();
        Instrument()->Replug();
    }
    void Click(const wchar_t* name) { ASSERT_TRUE(window->ClickControl(name)) << "no control"; }
    void StartAndWaitForFrames(int frames)
    {
        Click(L"btnStart");
        // The bound catches a run that never delivers; frames normally come within a second.
        ASSERT_TRUE(Pump([&] { return window->FramesSeen() >= frames; }, 30s)) << "no frames";
    }
    std::wstring Text(const wchar_t* control) { return window->FindControl(control)->GetText(); }

    ViewFactory factory;
    std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

TEST_F(MainWindow, StartsWithOneScopeViewFillingTheWaveAreaAndNoDevice)
{
    ASSERT_TRUE(window->IsLayoutLoaded());
    EXPECT_EQ(Text(L"TextBuffer"), L"0/0");
    EXPECT_EQ(window->FindControl(L"btnDeviceState")->GetToolTip(), GetResourceConfig().GetPromptText(1302));
    EXPECT_EQ(window->FindControl(L"btnDeviceState")->GetAttribute(L"normalimage"), L"images/Topbar/scopeDisconneckt.png");
    ModeViewSet& set = window->Views(MODE_SCOPE);
    ASSERT_EQ(set.strips.size(), 1u);
    ASSERT_EQ(set.views.size(), 1u);
    auto* strip = static_cast<RecordingStrip*>(set.strips[0].get());
    EXPECT_EQ(strip->titles, std::vector<std::wstring>{ViewTitle(VIEW_KIND_SCOPE, 0)});
    EXPECT_EQ(ViewTitle(VIEW_KIND_SCOPE, 0), GetResourceConfig().GetPromptText(1126) + L"1");
    EXPECT_EQ(strip->rect, (Kit::RECT{1, 148, 1 + 1200 - 280, 760}));
    EXPECT_FALSE(window->HasWatchThread());
    EXPECT_NE(window->WaitBox(), nullptr);
    EXPECT_NE(window->DigitalWaitBox(), nullptr);
    EXPECT_FALSE(window->WaitBox()->IsWindowVisible());
}

TEST_F(MainWindow, StartConnectsThroughTheDialogAndHistoryRises)
{
    StartAndWaitForFrames(3);
    EXPECT_EQ(runner->Shown<CDlgDevice>(), 1);
    EXPECT_TRUE(window->Connected());
    EXPECT_FALSE(window->Stopped());
    EXPECT_TRUE(window->HasWatchThread());
    EXPECT_EQ(window->FindControl(L"btnDeviceState")->GetToolTip(), GetResourceConfig().GetPromptText(1301));
    EXPECT_TRUE(Pump([&] { return window->History().count >= 2; }));
    EXPECT_TRUE(Pump([&] { return !window->WaitBox()->IsWindowVisible(); })) << "wait box stays after frames";
    // A second press while running does nothing (no second dialog).
    Click(L"btnStart");
    EXPECT_EQ(runner->Shown<CDlgDevice>(), 1);
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
    EXPECT_TRUE(window->Stopped());
}

// The device watch looks every 100 ms; a watch that spins would look thousands of times
// while a few short frames come in.
TEST_F(MainWindow, DeviceWatchLooksAtItsIntervalNotWithoutPause)
{
    StartAndWaitForFrames(2);
    ASSERT_TRUE(Pump([&] { return window->WatchLooks() >= 1; }));
    const int looks = window->WatchLooks();
    const auto t0 = std::chrono::steady_clock::now();
    const int frames = window->FramesSeen();
    ASSERT_TRUE(Pump([&] { return window->FramesSeen() >= frames + 10; }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LE(window->WatchLooks() - looks, 2 + int(elapsed.count() / 50)) << elapsed.count() << " ms";
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(MainWindow, ConnectionRefusals)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int message;  // 0: none
        bool cancel;
    };
    const Case cases[] = {
        {"version differs", [] {
             Simulator::InstrumentConfig c;
             c.firmwareVersion = {9, 9, 9, 9};
             Instrument()->SetConfig(c);
         }, 4031, false},
        {"version unreadable", [] { Instrument()->FailTransfers(0x84, 1000, Simulator::TransferFailure::Error); }, 4045, false},
        {"dialog cancelled", [] {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument()->Replug();
        Instrument()->SetConfig(Simulator::InstrumentConfig{});
        auto local = std::make_shared<ScriptedDialogRunner>();
        if (!c.cancel)
            local->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        Testing::ScopedDialogRunner use(local);
        c.arrange();
        Click(L"btnStart");
        // A start may first wait for the previous run's end, then connect and read the version.
        ASSERT_TRUE(Pump([&] { return !window->StartWaiting() && !window->Connecting(); }))
            << "the version read never ended";
        EXPECT_TRUE(window->Stopped());
        EXPECT_FALSE(window->Connected());
        EXPECT_FALSE((*GetUsbDriver())->IsOpen());
        if (c.message)
            EXPECT_EQ(local->Messages(), std::vector<std::wstring>{GetResourceConfig().GetPromptText(c.message)});
        else
            EXPECT_TRUE(local->Messages().empty());
        EXPECT_FALSE(window->HasWatchThread());
        Instrument()->FailTransfers(0x84, 0, Simulator::TransferFailure::Error);
    }
    Instrument()->Replug();
}

TEST_F(MainWindow, UnplugMidRunStopsAndAReplugStartsAgain)
{
    // Either the device watch or the acquisition stage may see the loss first; a start right
    // after the replug must get a working run either way.
    const std::pair<const char*, std::function<void()>> losses[] = {
        {"unplugged", [] { Instrument()->Unplug(); }},
        {"reported by the acquisition", [&] {
             const OscMessage gone = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE);
             window->OnMessage(&gone);
         }},
    };
    for (const auto& [what, lose] : losses) {
        SCOPED_TRACE(what);
        StartAndWaitForFrames(window->FramesSeen() + 2);
        ASSERT_TRUE(window->HasWatchThread());
        lose();
        ASSERT_TRUE(Pump([&] { return !window->Connected(); }));
        EXPECT_TRUE(window->Stopped());
        EXPECT_TRUE(window->WaitForIdle());
        EXPECT_EQ(window->FindControl(L"btnDeviceState")->GetToolTip(), GetResourceConfig().GetPromptText(1302));
        EXPECT_FALSE(window->HasWatchThread()) << "the lost connection's watch goes on";
        Instrument()->Replug();
        const int before = window->FramesSeen();
        const int dialogs = runner->Shown<CDlgDevice>();
        Click(L"btnStart");
        EXPECT_EQ(runner->Shown<CDlgDevice>(), dialogs + 1);
        EXPECT_TRUE(Pump([&] { return window->FramesSeen() > before + 1; }));
        EXPECT_TRUE(window->Connected());
        EXPECT_FALSE(window->Stopped());
        Click(L"btnStop");
        ASSERT_TRUE(window->WaitForIdle());
    }
}

TEST_F(MainWindow, ASingleCaptureEndsByItselfAndStartTakesTheNextOne)
{
    StartAndWaitForFrames(1);
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    window->FindControlAs<Kit::CComboUI>(L"comboTrigger")->SelectItem(SWEEP_SINGLE);
    ASSERT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().sweepMode, SWEEP_SINGLE);
    ASSERT_LT(window->Channels()[0].timeBaseIndex, 19) << "a fast time base";
    COscControl* hub = COscControl::Instance();
    for (int capture = 1; capture <= 2; ++capture) {
        SCOPED_TRACE(capture);
        const int before = window->FramesSeen();
        Click(L"btnStart");
        // The trigger change's stop cycle may still be under way: the start waits for it.
        ASSERT_TRUE(Pump([&] { return !window->StartWaiting(); }));
        EXPECT_FALSE(window->Stopped());
        ASSERT_TRUE(Pump([&] {
            return window->FramesSeen() > before && window->Stopped() && window->Idle() && hub->IsStopped();
        })) << "frames " << window->FramesSeen() - before << ", stopped " << window->Stopped();
        EXPECT_EQ(window->History().index, 1);
        EXPECT_TRUE(window->Connected());
        EXPECT_TRUE(Pump([&] { return !window->WaitBox()->IsWindowVisible(); }));
    }
    EXPECT_EQ(runner->Shown<CDlgDevice>(), 1);
}

// Sends a message to the window from another thread while still() holds; true when the
// window's thread answered it within half a second (the waits below last seconds).
bool AnsweredWhile(Kit::HWND window, const std::function<bool()>& still)
{
    std::atomic<int> answered{0}; // 1: answered in time while still() held, 2: otherwise
    std::thread sender([&] {
        const bool before = still();
        const auto sent = std::chrono::steady_clock::now();
        Kit::SendMessage(window, Kit::WM_USER + 999, 0, 0);
        answered = before && std::chrono::steady_clock::now() - sent < 500ms ? 1 : 2;
    });
    Pump([&] { return answered.load() != 0; }, 20s);
    sender.join();
    return answered.load() == 1;
}

// Mended: a start pressed right after a stop waited for the previous run on the window's
// thread, which froze the window for seconds on an instrument that does not answer, and the
// failure came as two stacked messages.
TEST_F(MainWindow, AStartRightAfterAStopOnASilentInstrumentLeavesTheWindowAnswering)
{
    StartAndWaitForFrames(1);
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    // Every transfer of the instrument now times out (after 600 ms, four times per transfer).
    (*GetUsbDriver())->SetTransferTimeoutMs(600);
    Instrument()->FailTransfers(0, 1000000, Simulator::TransferFailure::Timeout);
    Click(L"btnStart"); // programming the silent instrument holds the run-control thread
    Click(L"btnStop");
    Click(L"btnStart");
    EXPECT_TRUE(window->StartWaiting());
    EXPECT_TRUE(window->WaitBox()->IsWindowVisible());
    EXPECT_TRUE(AnsweredWhile(window->GetHWND(), [&] { return window->StartWaiting(); }))
        << "the window did not answer while the start waited";
    // The failed start is told at most once (the device watch may find the silent instrument
    // lost first: the start then reconnects, and its version check tells that instead).
    ASSERT_TRUE(Pump([&] { return !window->StartWaiting() && window->Idle() && !window->RunControl().Busy(); }, 60s));
    ASSERT_TRUE(Pump([&] { return !runner->Messages().empty(); }, 30s));
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle(30s));
    Pump([&] { return !window->Connecting() && !window->RunControl().Busy(); }, 30s);
    const auto messages = runner->Messages();
    EXPECT_LE(std::count(messages.begin(), messages.end(), GetResourceConfig().GetPromptText(4047)), 1);
    Instrument()->FailTransfers(0, 0, Simulator::TransferFailure::Timeout);
    (*GetUsbDriver())->SetTransferTimeoutMs(CUsbWinDriver::kDefaultTransferTimeoutMs);
}

// Mended: the connect dialog's version check read a silent instrument on the window's thread
// (eight seconds without an answer).
TEST_F(MainWindow, TheVersionCheckOfASilentInstrumentLeavesTheWindowAnswering)
{
    (*GetUsbDriver())->SetTransferTimeoutMs(300);
    Instrument()->FailTransfers(0, 1000000, Simulator::TransferFailure::Timeout);
    Click(L"btnStart");
    EXPECT_TRUE(window->Connecting());
    EXPECT_TRUE(window->WaitBox()->IsWindowVisible());
    EXPECT_TRUE(AnsweredWhile(window->GetHWND(), [&] { return window->Connecting(); }))
        << "the window did not answer while the version was read";
    ASSERT_TRUE(Pump([&] { return !window->Connecting(); }, 30s));
    EXPECT_EQ(runner->Messages(), std::vector<std::wstring>{GetResourceConfig().GetPromptText(4045)});
    EXPECT_TRUE(window->Stopped());
    EXPECT_FALSE(window->Connected());
    EXPECT_FALSE(window->WaitBox()->IsWindowVisible());
    EXPECT_FALSE((*GetUsbDriver())->IsOpen());
    Instrument()->FailTransfers(0, 0, Simulator::TransferFailure::Timeout);
    (*GetUsbDriver())->SetTransferTimeoutMs(CUsbWinDriver::kDefaultTransferTimeoutMs);
}

// Mended: a device dialog that closed the device and a connection made again before the
// device watch's report of that closing was handled: the old report ended the new
// connection in the middle of its start ("The instrument did not accept its settings").
TEST_F(MainWindow, AReportOfTheClosedConnectionDoesNotEndTheNextOne)
{
    StartAndWaitForFrames(1);
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    // The device dialog lists the devices and so closes the open one; the watch's report of
    // that is still on its way when the next start connects again.
    std::vector<UsbDeviceEntry> list;
    (*GetUsbDriver())->ListDevices(list);
    ASSERT_FALSE((*GetUsbDriver())->IsOpen());
    const int before = window->FramesSeen();
    Click(L"btnStart");
    ASSERT_TRUE(Pump([&] { return !window->Connecting(); }));
    ASSERT_TRUE(window->Connected());
    window->PostMessage(WM_MAIN_DEVICE_LOST, window->ConnectionNumber() - 1, 0);
    EXPECT_TRUE(Pump([&] { return window->FramesSeen() > before + 2; }));
    EXPECT_TRUE(window->Connected());
    EXPECT_FALSE(window->Stopped());
    EXPECT_TRUE(runner->Messages().empty());
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
}

TEST_F(MainWindow, StartFailureStopsTheRunWithAMessage)
{
    StartAndWaitForFrames(1);
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    // The acquisition stage reports a start it could not program, then one whose instrument
    // never became ready: each says what happened.
    const struct {
        int reason;
        int text;
    } cases[] = {{START_FAILED_SETTINGS, 4047}, {START_FAILED_NOT_READY, 4301}};
    for (const auto& c : cases) {
        const std::size_t shown = runner->Messages().size();
        Click(L"btnStart");
        ASSERT_TRUE(Pump([&] { return !window->Stopped(); }));
        const OscMessage failed = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED, &c.reason);
        window->OnMessage(&failed);
        EXPECT_TRUE(window->Stopped());
        EXPECT_TRUE(Pump([&] { return runner->Messages().size() > shown; }));
        EXPECT_EQ(runner->Messages().back(), GetResourceConfig().GetPromptText(c.text));
        ASSERT_TRUE(window->WaitForIdle());
    }
    EXPECT_NE(GetResourceConfig().GetPromptText(4301), GetResourceConfig().GetPromptText(4047));
}

TEST_F(MainWindow, ExitWhileRunningOrStoppedLeavesThroughTheFrame)
{
    // A frame stand-in records WM_FRAME_EXIT.
    struct Frame : Kit::CWindowWnd {
        std::wstring GetWindowClassName() const override { return L"Frame"; }
        Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
        {
            exits += msg == WM_MAIN_FRAME_EXIT;
            return CWindowWnd::HandleMessage(msg, w, l);
        }
        int exits = 0;
    };
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        window.reset();
        Frame frame;
        frame.Create(nullptr, L"", 0, 0);
        window = std::make_unique<CDuiView>(frame.GetHWND(), L"UIXml/MainFrameCN.xml", &factory);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        ShortFrames();
        if (running)
            StartAndWaitForFrames(1);
        // A restart request just before the exit is cancelled by it.
        const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
        COscControl::Instance()->OnMessage(&restart);
        // The system's close request is the exit command.
        window->SendMessage(Kit::WM_CLOSE, 0, 0);
        EXPECT_TRUE(Pump([&] { return frame.exits > 0; }));
        EXPECT_FALSE(window->StayOpen());
        EXPECT_TRUE(Kit::IsWindow(window->GetHWND())) << "the window stays until the frame ends the program";
        window.reset();
    }
}

TEST_F(MainWindow, ACommitWhileRunningRestartsWithTheStoredSettings)
{
    StartAndWaitForFrames(1);
    auto* view = static_cast<RecordingView*>(window->Views(MODE_SCOPE).views[0].get());
    TriggerRecord trigger = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    trigger.source = 2;
    GetScopeStateStore().SetSection<STORE_TRIGGER>(trigger);
    const int frames = view->frames;
    const int starts = view->starts;
    window->CommitSettings();
    ASSERT_TRUE(Pump([&] { return view->starts > starts && view->frames > frames; }))
        << "starts " << view->starts << " (" << starts << "), frames " << view->frames << " (" << frames
        << "), hub stopped " << COscControl::Instance()->IsStopped() << ", window stopped " << window->Stopped()
        << ", connected " << window->Connected();
    EXPECT_FALSE(window->Stopped());
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().source, 2);
    // Stopped, a commit runs a stop cycle only.
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    const int stoppedStarts = view->starts;
    window->CommitSettings();
    ASSERT_TRUE(window->WaitForIdle());
    EXPECT_EQ(view->starts, stoppedStarts);
}

TEST_F(MainWindow, AStopPressedWhileRangingRestartsTheRunEndsIt)
{
    // Channel A on the automatic range: the start ranges it and asks for a restart.
    ASSERT_TRUE(window->FindControlAs<Kit::CComboUI>(L"comboChannelA")->SelectItem(1));
    ASSERT_EQ(window->Channels()[0].rangeCode, 1);
    auto* view = static_cast<RecordingView*>(window->Views(MODE_SCOPE).views[0].get());
    COscControl* hub = COscControl::Instance();
    // The start job is held just before it asks for that restart until the user's stop is in.
    struct Gate {
        std::atomic<bool> reached{false};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };
    auto gate = std::make_shared<Gate>();
    window->Acquisition()->SetBeforeRangingRestart([gate] {
        if (!gate->reached.exchange(true))
            gate->released.wait_for(30s);
    });
    Click(L"btnStart");
    ASSERT_TRUE(Pump([&] { return gate->reached.load(); })) << "the channel was not ranged";
    Click(L"btnStop");
    const bool stopIn = Pump([&] { return hub->StopPending() != 0; });
    gate->release.set_value();
    ASSERT_TRUE(stopIn);
    EXPECT_TRUE(window->WaitForIdle());
    // The hub's lock, taken once more, lets the end of the stop and any restart it would
    // begin go first.
    hub->RegisteredCount();
    EXPECT_FALSE(hub->RestartPending());
    EXPECT_EQ(view->starts, 1);
    ASSERT_TRUE(hub->IsStopped()) << "the run started again after the user's stop";
    EXPECT_TRUE(window->Stopped());

    // The next start ranges again, and its restart is honoured.
    const int frames = view->frames;
    Click(L"btnStart");
    EXPECT_TRUE(Pump([&] { return view->starts >= 3 && view->frames > frames; }))
        << "starts " << view->starts << ", frames " << view->frames << " (" << frames << ")";
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(MainWindow, CleanUpTwiceReleasesOnce)
{
    StartAndWaitForFrames(1);
    window->Cleanup();
    EXPECT_FALSE(window->HasWatchThread());
    EXPECT_EQ(window->Acquisition(), nullptr);
    EXPECT_TRUE(window->Views(MODE_SCOPE).views.empty());
    window->Cleanup();  // the destructor runs it a third time
}

TEST_F(MainWindow, ViewsTileUpToFourStripsAndIdsComeBack)
{
    for (int i = 0; i < 4; ++i)
        window->AddWaveView(VIEW_KIND_SCOPE);
    ModeViewSet& set = window->Views(MODE_SCOPE);
    ASSERT_EQ(set.strips.size(), 4u);
    EXPECT_EQ(set.views.size(), 5u);
    EXPECT_EQ(set.strips[0]->PageCount(), 2) << "a fifth view goes into the first strip";
    const auto rects = window->StripRects();
    EXPECT_EQ(rects.at(3), (Kit::RECT{461, 454, 461 + 460, 454 + 306}));
    // Remove view 1 and stop: the next view takes id 1 and its number again.
    ViewStateRecord remove{VIEW_KIND_SCOPE, 1, 0, {}, 1, 1, 0.0f, 1.0f};
    window->RemoveWaveView(remove);
    EXPECT_EQ(set.closedViews.size(), 1u);
    window->DeleteClosedViews();
    window->AddWaveView(VIEW_KIND_SCOPE);
    EXPECT_NE(set.FindView(1), nullptr);
    EXPECT_EQ(set.FindView(1)->GetDisplayNumber(), 1);
}

TEST_F(MainWindow, RemovingTheSelectedViewSelectsARemainingOne)
{
    window->AddWaveView(VIEW_KIND_SCOPE);
    ModeViewSet& set = window->Views(MODE_SCOPE);
    set.selected.viewId = 0;
    window->RemoveWaveView(ViewStateRecord{VIEW_KIND_SCOPE, 1, 0, {}, 0, 0, 0.0f, 1.0f});
    EXPECT_EQ(set.strips.size(), 1u);
    EXPECT_EQ(set.selected.viewId, 1);
    // The last view goes too: the default record, no stale strip read.
    window->RemoveWaveView(ViewStateRecord{VIEW_KIND_SCOPE, 1, 0, {}, 1, 1, 0.0f, 1.0f});
    EXPECT_TRUE(set.strips.empty());
    EXPECT_EQ(set.selected, ViewStateRecord{});
}

TEST_F(MainWindow, LayoutRoundTripAndARefusedLayoutChangesNothing)
{
    window->AddWaveView(VIEW_KIND_SCOPE);
    window->AddWaveView(VIEW_KIND_SCOPE);
    ViewLayoutRecord saved;
    window->SaveLayoutRecord(saved);
    ViewLayoutRecord bad = saved;
    bad.strips.push_back(bad.strips[0]);  // a view in two strips
    EXPECT_FALSE(window->RestoreLayoutRecord(bad));
    EXPECT_EQ(window->Views(MODE_SCOPE).views.size(), 3u);
    ASSERT_TRUE(window->RestoreLayoutRecord(saved));
    ViewLayoutRecord again;
    window->SaveLayoutRecord(again);
    EXPECT_EQ(again, saved);
}

TEST_F(MainWindow, ModeChangesKeepEachModesViewsAndStopFirst)
{
    StartAndWaitForFrames(1);
    Kit::TNotifyUI none;
    window->OnBtnDigitalModeClicked(none);
    EXPECT_EQ(window->DisplayModeValue(), MODE_DIGITAL);
    ASSERT_EQ(window->Views(MODE_DIGITAL).views.size(), 1u);
    EXPECT_EQ(static_cast<RecordingStrip*>(window->Views(MODE_DIGITAL).strips[0].get())->titles[0],
              GetResourceConfig().GetPromptText(1129) + L"1");
    window->OnBtnScopeModeClicked(none);
    EXPECT_EQ(window->DisplayModeValue(), MODE_SCOPE);
    EXPECT_EQ(window->Views(MODE_SCOPE).views.size(), 1u);
    EXPECT_EQ(window->Views(MODE_DIGITAL).views.size(), 1u);
    EXPECT_TRUE(Pump([&] { return !window->Stopped() && window->FramesSeen() > 1; }));
    window->OnBtnfrequencyModeClicked(none);
    EXPECT_NE(window->FftStage(), nullptr);
    EXPECT_EQ(window->Views(MODE_FREQUENCY).views.size(), 1u);
}

TEST_F(MainWindow, OnlyTheStripsOfTheModeOnScreenAreShown)
{
    Kit::TNotifyUI none;
    const auto strip = [&](int mode) { return static_cast<RecordingStrip*>(window->Views(mode).strips.at(0).get()); };
    window->OnBtnfrequencyModeClicked(none);
    ASSERT_EQ(window->Views(MODE_FREQUENCY).strips.size(), 1u);
    EXPECT_FALSE(strip(MODE_SCOPE)->shown);
    EXPECT_TRUE(strip(MODE_FREQUENCY)->shown);
    window->OnBtnDigitalModeClicked(none);
    EXPECT_FALSE(strip(MODE_FREQUENCY)->shown);
    EXPECT_TRUE(strip(MODE_DIGITAL)->shown);
    window->OnBtnScopeModeClicked(none);
    EXPECT_TRUE(strip(MODE_SCOPE)->shown);
    EXPECT_FALSE(strip(MODE_FREQUENCY)->shown) << "the spectrum strip stays over the scope views";
    EXPECT_FALSE(strip(MODE_DIGITAL)->shown);
    window->OnBtnfrequencyModeClicked(none);
    EXPECT_TRUE(strip(MODE_FREQUENCY)->shown);
    EXPECT_FALSE(strip(MODE_SCOPE)->shown);
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(MainWindow, HistoryStepWaitsForItsReplayButAStartFreesIt)
{
    // Channel A on a fixed range: a start on the automatic range restarts once it is ranged,
    // and that restart empties the history the frames of the ranging run had filled.
    ASSERT_TRUE(window->FindControlAs<Kit::CComboUI>(L"comboChannelA")->SelectItem(8));
    ASSERT_FALSE(IsRangeAuto(window->Channels()[0].rangeCode));
    Click(L"btnStart");
    ASSERT_TRUE(Pump([&] { return window->History().count >= 2; })) << "no history";
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    const HistoryPosition h = window->History();
    ASSERT_GE(h.count, 2);
    Click(L"btnBufferBack");
    EXPECT_EQ(Text(L"TextBuffer"), std::to_wstring(h.index - 1) + L"/" + std::to_wstring(h.count));
    EXPECT_TRUE(Pump([&] { return window->HistoryStepAllowed(); })) << "the replay is reported";
    // A replay that never reports back: the next start allows stepping again.
    const OscMessage start = MakeMessage(MSG_CAT_UI, MSG_START);
    window->OnMessage(&start);
    EXPECT_TRUE(window->HistoryStepAllowed());
}

TEST_F(MainWindow, AStartThatHoldsTheShownFrameKeepsItsNumber)
{
    ASSERT_TRUE(window->FindControlAs<Kit::CComboUI>(L"comboChannelA")->SelectItem(8));
    Click(L"btnStart");
    ASSERT_TRUE(Pump([&] { return window->History().count >= 2; })) << "no history";
    Click(L"btnStop");
    ASSERT_TRUE(window->WaitForIdle());
    Click(L"btnBufferBack");
    ASSERT_TRUE(Pump([&] { return window->HistoryStepAllowed(); }));
    const std::wstring shown = Text(L"TextBuffer");
    ASSERT_NE(shown, L"0/0");
    // A start that captures as the last one did: the views hold the frame on the screen until
    // a frame of the new run comes (a trigger not met holds it on): the counter still names it.
    const auto started = [&] {
        return window->FindControl(L"btnStart")->GetAttribute(L"normalimage") == L"images/Topbar/StartP.png";
    };
    ASSERT_FALSE(started());
    const OscMessage start = MakeMessage(MSG_CAT_UI, MSG_START);
    window->OnMessage(&start);
    ASSERT_TRUE(Pump(started)) << "the window's start ran";
    EXPECT_EQ(Text(L"TextBuffer"), shown);
    // A start on another range begins with empty traces, and the counter says so.
    ASSERT_TRUE(window->FindControlAs<Kit::CComboUI>(L"comboChannelA")->SelectItem(9));
    window->OnMessage(&start);
    EXPECT_TRUE(Pump([&] { return Text(L"TextBuffer") == L"0/0"; }));
}

TEST_F(MainWindow, MeasurementRemovalRenumbersTheViewsItems)
{
    for (int n : {1, 2, 3}) {
        const MeasureItem item{0, n, 0, 1, 0};
        const OscMessage added = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_ADDED, &item);
        window->OnMessage(&added);
    }
    const MeasureItem other{1, 1, 0, 1, 0};
    const OscMessage addedOther = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_ADDED, &other);
    window->OnMessage(&addedOther);
    const MeasureItem removed{0, 2, 0, 1, 0};
    const OscMessage remove = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_REMOVED, &removed);
    window->OnMessage(&remove);
    const auto items = window->MeasureItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].itemNumber, 1);
    EXPECT_EQ(items[1].itemNumber, 2);
    EXPECT_EQ(items[2], other);
}

TEST_F(MainWindow, ARestoreDeletesViewsClosedMeanwhileOnItsOwnThread)
{
    window->AddWaveView(VIEW_KIND_SCOPE);
    ViewLayoutRecord saved;
    window->SaveLayoutRecord(saved);
    window->RemoveWaveView(ViewStateRecord{VIEW_KIND_SCOPE, 1, 0, {}, 1, 1, 0.0f, 1.0f});
    ASSERT_EQ(window->Views(MODE_SCOPE).closedViews.size(), 1u);
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(window->RestoreLayoutRecord(saved));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s) << "the restore waited for a deletion only it does";
    EXPECT_TRUE(window->Views(MODE_SCOPE).closedViews.empty());
    EXPECT_EQ(window->Views(MODE_SCOPE).views.size(), 2u);
}

TEST_F(MainWindow, AStartOnAnotherThreadCompilesTheSelectedFormulasWithItsOwnCompiler)
{
    FormulaRecord record;
    record.id = 20;
    record.formula = L"A*2";
    {
        std::lock_guard lock(FormulaLibraryMutex());
        GetScopeStateStore().FormulaLibrary().push_back(record);
    }
    MathChannelSelection selected;
    selected.channelId = 20;
    selected.enabled = 1;
    GetScopeStateStore().SetSection<STORE_MATH_CHANNELS>({selected});
    GetFormulaRegistry().Clear();
    // The start of a restart is delivered on a stage's thread.
    std::thread stage([&] {
        const OscMessage start = MakeMessage(MSG_CAT_UI, MSG_START);
        window->OnMessage(&start);
    });
    stage.join();
    EXPECT_NE(GetFormulaRegistry().FindFormula(20), nullptr);
    GetFormulaRegistry().Clear();
}

TEST_F(MainWindow, AQuickStopAndStartKeepsOneDeviceWatch)
{
    StartAndWaitForFrames(1);
    for (int i = 0; i < 3; ++i) {
        Click(L"btnStop");
        Click(L"btnStart");
        EXPECT_TRUE(window->HasWatchThread());
    }
    EXPECT_TRUE(Pump([&] { return window->WatchRunning(); }));
    window->Cleanup();
    EXPECT_FALSE(window->HasWatchThread()) << "the watch is joined by the clean-up";
}

TEST_F(MainWindow, DroppingAStripsOnlyTabOnAnotherStripDeletesTheEmptiedStrip)
{
    window->AddWaveView(VIEW_KIND_SCOPE);
    window->AddWaveView(VIEW_KIND_SCOPE);
    ModeViewSet& set = window->Views(MODE_SCOPE);
    ASSERT_EQ(set.strips.size(), 3u);
    // Outside every strip: nothing moves.
    window->OnTabDropped(2, 1190, 300);
    EXPECT_EQ(set.strips.size(), 3u);
    const Kit::RECT first = window->StripRects().at(0);
    window->OnTabDropped(2, first.left + 10, first.top + 10);
    ASSERT_EQ(set.strips.size(), 2u);
    EXPECT_EQ(static_cast<RecordingStrip*>(set.strips[0].get())->pages, (std::vector<int>{0, 2}));
    EXPECT_EQ(window->StripRects().at(1), (Kit::RECT{1, 454, 921, 760})) << "the rest is tiled again";
}

TEST_F(MainWindow, TheLastSpectrumViewTakesTheFftStageOutOfTheRun)
{
    window->AddWaveView(VIEW_KIND_SPECTRUM);
    ModeViewSet& set = window->Views(MODE_SCOPE);
    ASSERT_NE(window->FftStage(), nullptr);
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_FFT_SETTINGS>().flag, 1);
    EXPECT_TRUE(COscControl::Instance()->IsRegistered(window->FftStage()));
    const int id = set.views.back()->GetViewId();
    window->RemoveWaveView(ViewStateRecord{VIEW_KIND_SPECTRUM, 1, 0, {}, id, 0, 0.0f, 1.0f});
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_FFT_SETTINGS>().flag, 0);
    EXPECT_FALSE(COscControl::Instance()->IsRegistered(window->FftStage()));
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_VIEW_COUNTS>().spectrumViews, 0);
}

TEST(MainWindowFunctions, DigitalProgressNeverDividesByZero)
{
    struct Case {
        bool on, frame;
        long long filled, capacity;
        int want;
    } cases[] = {{false, true, 5, 10, 100}, {true, false, 0, 0, 0}, {true, true, 5, 10, 50},
                 {true, true, 0, 0, 100}, {true, true, 99, 100, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(DigitalProgress(c.on, c.frame, c.filled, c.capacity), c.want);
}

TEST(MainWindowFunctions, RestartKeepsTheProgramsArgumentsAndReportsFailure)
{
    CDuiView window(nullptr, L"UIXml/MainFrameCN.xml");
    std::vector<std::string> seen;
    window.SetArguments({"--simulator"});
    window.SetProcessStarter([&](const std::vector<std::string>& a) {
        seen = a;
        return false;
    });
    EXPECT_FALSE(window.RestartApplication());
    EXPECT_EQ(seen, std::vector<std::string>{"--simulator"});
}

// The restarted program runs under its own file and name, so the process list (pgrep) still
// finds it; a process started through the /proc link would be called "exe".
TEST(MainWindowFunctions, RestartRunsTheProgramUnderItsOwnPathAndName)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--simulator"}, std::vector<std::string>{"--simulator", "ExeReboot"}}) {
        const ProcessCommand command = RestartCommand(arguments);
        EXPECT_EQ(command.path, self.string());
        ASSERT_FALSE(command.argv.empty());
        EXPECT_EQ(std::filesystem::path(command.argv[0]).filename(), self.filename());
        EXPECT_EQ(command.argv, (std::vector<std::string>{self.string(), "--simulator", "ExeReboot"}));
    }
}

}  // namespace
}  // namespace Tessaryn
