// Run commands off the window's thread: the window posts Start, Stop and restarts to the
// run-control thread and keeps answering its messages while a start programs an instrument
// that does not answer; the start ends as soon as the instrument is unplugged.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/OscControl.h"
#include "core/RunControlThread.h"
#include "core/ScopeStateStore.h"
#include "device/DataProcessAdapter.h"
#include "device/DeviceProtocol.h"
#include "device/ScopeDevice.h"
#include "platform/kit/MessageDispatcher.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"

using namespace Tessaryn;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s; // a safety net; nothing here waits that long unless it is broken
constexpr Kit::UINT kRunDone = Kit::WM_USER + 700;
constexpr Kit::UINT kPing = Kit::WM_USER + 701;
constexpr Kit::UINT kStartDelivered = Kit::WM_USER + 702;
constexpr Kit::UINT kAnswered = Kit::WM_USER + 703;
constexpr Kit::LRESULT kPong = 42;

// The window: answers pings and keeps the run-control thread's reports. GUI thread only.
class Window : public Kit::IMessageTarget {
public:
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override
    {
        if (msg == kPing) {
            return kPong;
        }
        if (msg == kRunDone) {
            done.emplace_back(static_cast<int>(wParam), static_cast<std::uint64_t>(lParam));
        } else if (msg == kStartDelivered) {
            startDelivered = true;
        } else if (msg == kAnswered) {
            answer = static_cast<Kit::LRESULT>(wParam);
        }
        return 0;
    }

    std::vector<std::pair<int, std::uint64_t>> done; // (request, ticket)
    bool startDelivered = false;
    Kit::LRESULT answer = 0;
};

class RunControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.opened);
        Kit::MessageDispatcher::Instance().BindGuiThread();
        hwnd = Kit::MessageDispatcher::Instance().Register(&window);
        // Posts to the window from inside the delivery, as the main window does.
        observer.onMessage = [this](const OscMessage& m) {
            if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
                Kit::PostMessage(hwnd, kStartDelivered, 0, 0);
            }
        };
        ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
        channels[0].rangeCode = 12;
        for (auto& ch : channels) {
            ch.probeIndex = 3;
            ch.timeBaseIndex = 10;
        }
        store.SetSection<STORE_CHANNELS>(channels);
        stage = std::make_unique<CDataProcessAdapter>(hub, store, &usb.holder, "PauseData-run-control-test");
        stage->Device().statusWaitLimitMs = 500;
        stage->Device().powerStepPauseMs = 0;
        // The view first: it sees MSG_START before the stage begins programming the device.
        hub.Subscribe(&observer, true);
        hub.Subscribe(stage.get(), true);
        control = std::make_unique<CRunControlThread>(hub, hwnd, kRunDone);
    }

    void TearDown() override
    {
        control.reset();
        if (!hub.IsStopped()) {
            hub.ClearRestartPending();
            hub.Command(OSC_CMD_STOP);
        }
        stage.reset();
        hub.Unsubscribe(&observer, true);
        Kit::MessageDispatcher::Instance().Unregister(hwnd);
    }

    // Runs the window's messages until the request with this ticket is reported done.
    bool RunUntilDone(std::uint64_t ticket)
    {
        return Kit::MessageDispatcher::Instance().RunUntil(
            [&] { return !window.done.empty() && window.done.back().second >= ticket; }, kWait);
    }

    // Transfers never time out by themselves here: only an unplug ends a silent one.
    Testing::SimulatedDriver usb{600000};
    ScopeStateStore store;
    COscControl hub;
    Window window;
    Kit::HWND hwnd = nullptr;
    Testing::HubObserver observer{hub};
    std::unique_ptr<CDataProcessAdapter> stage;
    std::unique_ptr<CRunControlThread> control;
};

} // namespace

TEST_F(RunControl, AStartOnASilentDeviceLeavesTheWindowAnsweringAndEndsAtTheUnplug)
{
    usb.instrument->FailTransfers(0, 1000, Simulator::TransferFailure::Timeout);
    const std::uint64_t start = control->Post(CRunControlThread::RUN_START);
    auto& dispatcher = Kit::MessageDispatcher::Instance();
    ASSERT_TRUE(dispatcher.RunUntil([&] { return window.startDelivered; }, kWait));

    // Another thread sends to the window, gets its answer while the start waits, and posts
    // the answer back.
    std::thread sender([&] {
        const Kit::LRESULT answer = Kit::SendMessage(hwnd, kPing, 0, 0);
        Kit::PostMessage(hwnd, kAnswered, static_cast<Kit::WPARAM>(answer), 0);
    });
    const bool answered = dispatcher.RunUntil([&] { return window.answer != 0; }, kWait);
    sender.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(window.answer, kPong);
    EXPECT_TRUE(control->Busy()) << "the start is still programming the device";
    EXPECT_TRUE(window.done.empty());

    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (usb.instrument->TransfersBegun(Device::EP_COMMAND_OUT) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield(); // until the first command transfer hangs
    }
    usb.instrument->Unplug();
    ASSERT_TRUE(RunUntilDone(start)) << "the start did not end when the device went away";
    EXPECT_EQ(window.done.back(), std::make_pair(int{CRunControlThread::RUN_START}, start));
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED, 1));
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME, 1)) << "the run's phases go on";

    const std::uint64_t stop = control->Post(CRunControlThread::RUN_STOP);
    ASSERT_TRUE(RunUntilDone(stop));
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, 1));
    EXPECT_EQ(usb.instrument->TransfersBegun(Device::EP_DATA_IN), 0) << "nothing was captured";
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE), 0);
}

TEST_F(RunControl, RequestsRunInOrderAndARestartStartsTheRunAgain)
{
    const std::uint64_t start = control->Post(CRunControlThread::RUN_START);
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME, 1));
    const std::uint64_t restart = control->Post(CRunControlThread::RUN_RESTART);
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_START, 2)) << "the restart starts the run again";
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME, 2));
    const std::uint64_t stop = control->Post(CRunControlThread::RUN_STOP);
    ASSERT_TRUE(RunUntilDone(stop));
    ASSERT_TRUE(control->WaitIdle(kWait));
    EXPECT_FALSE(control->Busy());
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, 2));
    using Done = std::vector<std::pair<int, std::uint64_t>>;
    EXPECT_EQ(window.done, (Done{{CRunControlThread::RUN_START, start},
                                 {CRunControlThread::RUN_RESTART, restart},
                                 {CRunControlThread::RUN_STOP, stop}}));
    EXPECT_EQ(observer.Count(MSG_CAT_UI, MSG_START), 2) << "the user's stop does not restart";
}
