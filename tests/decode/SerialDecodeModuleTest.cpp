// The decoding stage with its own hub, store and replay event: frames, slow time bases,
// channel routing, replays and their races, and a run of the hub cycle with a fake
// acquisition stage that captures the simulator's serial signals.
#include "DecodeHarness.h"
#include "core/ChannelRangeTable.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "decode/SerialDecodeModule.h"
#include "simulator/SignalGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Tessaryn::TestKit {
namespace {

using namespace std::chrono_literals;
constexpr auto kTimeout = 20s;

// Waits for a condition that other threads make true (no fixed sleeps).
template <typename Pred>
bool WaitUntil(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Records every MSG_DECODE_RESULTS; acknowledges the hub's phases like a view.
class Recorder : public CSubscriber {
public:
    explicit Recorder(COscControl& hub) : m_hub(hub) {}
    int OnMessage(const OscMessage* m) override
    {
        if (IsMessage(*m, MSG_CAT_DECODE, MSG_DECODE_RESULTS)) {
            std::lock_guard lock(m_mutex);
            m_results.push_back(**MessagePayload<DecodeResultsSnapshot>(*m));
            m_changed.notify_all();
        } else if (IsMessage(*m, MSG_CAT_UI, MSG_START)) {
            m_hub.Acknowledge(*this, MSG_CAT_VIEW, MSG_ACK_STARTED);
        } else if (IsMessage(*m, MSG_CAT_UI, MSG_STOP)) {
            m_hub.Acknowledge(*this, MSG_CAT_VIEW, MSG_ACK_STOPPED);
        } else if (IsMessage(*m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            m_hub.Acknowledge(*this, MSG_CAT_VIEW, MSG_ACK_FRAME_DONE);
        }
        return 0;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_results.size();
    }
    bool WaitCount(std::size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kTimeout, [&] { return m_results.size() >= n; });
    }
    DecodeResults At(std::size_t i) const
    {
        std::lock_guard lock(m_mutex);
        return m_results.at(i);
    }
    DecodeResults Last() const
    {
        std::lock_guard lock(m_mutex);
        return m_results.back();
    }

private:
    COscControl& m_hub;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DecodeResults> m_results;
};

std::string UniqueEventName()
{
    static std::atomic<int> n{0};
    return "PauseDataTest" + std::to_string(n++);
}

class DecodeStageTest : public ::testing::Test {
protected:
    DecodeStageTest() : recorder(hub), eventName(UniqueEventName()), event(Platform::OpenNamedBroadcastEvent(eventName))
    {
        hub.Subscribe(&recorder, true);
        stage = std::make_unique<CSerialDecodeModule>(hub, store, eventName);
        auto channels = store.GetSection<STORE_CHANNELS>();
        for (auto& c : channels) {
            c.rangeCode = 5;  // every channel switched on
            c.timeBaseIndex = kTimeBase;
        }
        store.SetSection<STORE_CHANNELS>(channels);
        // The effective sample rate the stage will hand every decoder (all four channels on:
        // paired clocking).
        TimeBaseRecord row = TimeBaseTablePaired[kTimeBase];
        FitTimeBaseToRecordLength(kTimeBase, RecordLengthToSamples(store.GetSection<STORE_RECORD_LENGTH>()), row);
        rate = row.effectiveRate;
    }
    ~DecodeStageTest() override
    {
        stage.reset();
        hub.Unsubscribe(&recorder, true);
    }

    void Send(int category, int type)
    {
        const OscMessage m = MakeMessage(category, type);
        stage->OnMessage(&m);
    }
    // UART bytes on `channel`, 8N1 at rate/40 baud, pushed as the newest frame.
    UartFormat PushUart(int channel, const std::vector<uint32_t>& bytes)
    {
        UartFormat f{rate / 40.0};
        const auto samples = Render(EncodeUart(f, bytes).line, RenderAt(rate));
        store.PushChannelPiece(channel, samples.data(), static_cast<int32_t>(samples.size()),
                               static_cast<int32_t>(samples.size()), true);
        return f;
    }
    void ConfigureUart(int channel, int source, const UartFormat& f)
    {
        auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
        auto& c = configs[static_cast<std::size_t>(channel)];
        c.enabled = 1;
        c.protocolId = SERIAL_PROTOCOL_UART;
        c.settings.uart = UartSettingsFor(f, 1.65f);
        c.settings.uart.sourceChannel = source;
        store.SetSection<STORE_DECODE_CONFIGS>(configs);
    }
    static std::string FirstByte(const DecodedPackets& m)
    {
        return m.empty() ? "" : FindField((*m.begin()).second.Copy(), "Data bytes")->hexText;
    }

    static constexpr int kTimeBase = 10;
    COscControl hub;
    ScopeStateStore store;
    Recorder recorder;
    std::string eventName;
    std::shared_ptr<Platform::BroadcastEvent> event;
    std::unique_ptr<CSerialDecodeModule> stage;
    int32_t rate = 0;
};

TEST_F(DecodeStageTest, FrameIsDecodedOnTheRoutedChannelOnly)
{
    ASSERT_GT(rate, 0);
    const UartFormat f = PushUart(2, {0x41, 0x42});
    ConfigureUart(0, 2, f);  // channel A decodes UART on source channel C
    auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
    configs[1].enabled = 1;
    configs[1].protocolId = SERIAL_PROTOCOL_SD_SPI;  // offered, no decoder
    configs[3] = configs[0];
    configs[3].settings.uart.sourceChannel = 7;  // from a corrupt file: no such channel
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    Send(MSG_CAT_UI, MSG_START);
    ASSERT_TRUE(WaitUntil([&] { return stage->Phase() == MSG_ACK_STARTED; }));
    Send(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
    ASSERT_TRUE(recorder.WaitCount(1));
    const DecodeResults r = recorder.Last();
    EXPECT_EQ(r[0].size(), 2u);
    EXPECT_EQ(FirstByte(r[0]), "41");
    EXPECT_TRUE(r[1].empty());
    EXPECT_TRUE(r[2].empty());
    EXPECT_TRUE(r[3].empty());
    ASSERT_TRUE(WaitUntil([&] { return stage->Phase() == MSG_ACK_FRAME_DONE; }));
}

TEST_F(DecodeStageTest, SwitchedOffSourceAndSlowTimeBaseDecodeNothing)
{
    const UartFormat f = PushUart(0, {0x41});
    ConfigureUart(0, 0, f);
    auto channels = store.GetSection<STORE_CHANNELS>();
    channels[0].rangeCode = RANGE_OFF_AMPS;
    store.SetSection<STORE_CHANNELS>(channels);
    Send(MSG_CAT_UI, MSG_START);
    Send(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
    ASSERT_TRUE(recorder.WaitCount(1));
    EXPECT_TRUE(recorder.Last()[0].empty());
    ASSERT_TRUE(WaitUntil([&] { return stage->Phase() == MSG_ACK_FRAME_DONE; }));
    // Slow time bases (and out-of-table indexes) give only the acknowledgement.
    for (int tb : {19, 30, 31, -1}) {
        channels[0].rangeCode = 5;
        channels[0].timeBaseIndex = tb;
        store.SetSection<STORE_CHANNELS>(channels);
        Send(MSG_CAT_UI, MSG_START);
        Send(MSG_CAT_UI, MSG_ACQUIRE);
        Send(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
        ASSERT_TRUE(WaitUntil([&] { return stage->Phase() == MSG_ACK_FRAME_DONE; })) << tb;
        EXPECT_EQ(recorder.Count(), 1u) << tb;
    }
}

// The acquisition stage's wake-ups bring no frame: an export replays frame after frame for
// its files while the screen keeps its own, whose packets must stay in the table.
TEST_F(DecodeStageTest, ReplaysDecodeTheStoredFrameAndExportWakeUpsLeaveTheResults)
{
    const UartFormat f = PushUart(1, {0x55});
    ConfigureUart(1, 1, f);
    Send(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    ASSERT_TRUE(recorder.WaitCount(1));
    EXPECT_EQ(FirstByte(recorder.Last()[1]), "55");
    const int handled = stage->ReplayRequestsHandled();
    for (int tag : {MSG_REPLAY_FOR_EXPORT, MSG_REPLAY_FOR_EXPORT, MSG_REPLAY_FRAME}) {
        event->Publish(tag);
    }
    ASSERT_TRUE(WaitUntil([&] { return stage->ReplayRequestsHandled() >= handled + 3; }));
    EXPECT_EQ(recorder.Count(), 1u) << "a wake-up without a frame published results";
    EXPECT_EQ(FirstByte(stage->LastResults()[1]), "55");
    // Decoding switched off: the next replay publishes empty maps, clearing the table.
    auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
    configs[1].enabled = 0;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    Send(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    ASSERT_TRUE(recorder.WaitCount(2));
    for (const auto& m : recorder.Last()) {
        EXPECT_TRUE(m.empty());
    }
}

TEST_F(DecodeStageTest, AReplayDecodesAtTheRecordLengthStoredWithItsFrame)
{
    // An opened file brings another record length than the stage last started with, and with
    // it another sample rate: the replay must decode at the file's.
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    TimeBaseRecord row = TimeBaseTablePaired[kTimeBase];
    FitTimeBaseToRecordLength(kTimeBase, 10000, row);
    ASSERT_NE(row.effectiveRate, rate) << "the two lengths must differ in rate";
    rate = row.effectiveRate;
    const UartFormat f = PushUart(1, {0x55, 0x0F});
    ConfigureUart(1, 1, f);
    Send(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    ASSERT_TRUE(recorder.WaitCount(1));
    const DecodeResults last = recorder.Last();
    EXPECT_EQ(last[1].size(), 2u);
    EXPECT_EQ(FirstByte(last[1]), "55");
}

TEST_F(DecodeStageTest, ReplayIsNeverOverwrittenByTheAcquisitionWakeUp)
{
    const UartFormat f = PushUart(0, {0x33});
    ConfigureUart(0, 0, f);
    // The acquisition stage wakes the replay thread, then replays and broadcasts: however
    // the two wake-ups interleave with the copy, the last maps published are the decoded ones.
    for (int round = 0; round < 30; ++round) {
        const std::size_t before = recorder.Count();
        event->Publish(MSG_REPLAY_FRAME);
        Send(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        ASSERT_TRUE(WaitUntil([&] { return stage->ReplayRequestsHandled() >= 2 * (round + 1); }));
        ASSERT_GT(recorder.Count(), before);
        EXPECT_EQ(FirstByte(recorder.Last()[0]), "33") << round;
    }
}

// A stand-in for the acquisition stage: on each MSG_ACQUIRE its worker captures the
// simulator's UART, SPI and I2C lines into the store and publishes the frame.
class FakeAcquisition : public CSubscriber, public CIThread {
public:
    FakeAcquisition(COscControl& hub, ScopeStateStore& store, int32_t rate) : m_hub(hub), m_store(store), m_rate(rate) {}
    ~FakeAcquisition() override { EndWorker(); }
    int OnMessage(const OscMessage* m) override
    {
        if (IsMessage(*m, MSG_CAT_UI, MSG_START)) {
            Wake();
        } else if (IsMessage(*m, MSG_CAT_UI, MSG_ACQUIRE)) {
            SignalProcess();
        } else if (IsMessage(*m, MSG_CAT_UI, MSG_STOP)) {
            SignalStop();
        }
        return 0;
    }
    std::atomic<int> frames{0};
    std::vector<Simulator::SignalSpec> lines;

protected:
    void OnStart() override { m_hub.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_STARTED); }
    void OnStop() override { m_hub.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_STOPPED); }
    void OnProcess() override
    {
        const int n = 40000;
        for (std::size_t c = 0; c < lines.size(); ++c) {
            Simulator::SignalGenerator gen(lines[c]);
            std::vector<float> v(n);
            const double t0 = frames * 0.001;
            for (int i = 0; i < n; ++i) {
                v[static_cast<std::size_t>(i)] = static_cast<float>(gen.ValueAt(t0 + i / static_cast<double>(m_rate)));
            }
            m_store.PushChannelPiece(static_cast<int>(c), v.data(), n, n, true);
        }
        ++frames;
        const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
        m_hub.OnMessage(&frame);
        m_hub.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_DONE);
    }

private:
    COscControl& m_hub;
    ScopeStateStore& m_store;
    int32_t m_rate;
};

TEST_F(DecodeStageTest, RunsInTheHubCycleOnSimulatorTraffic)
{
    using Simulator::SignalKind;
    // A: UART; B, C, D: SPI clock, data and select. Then a second run with I2C on A/B.
    const double bitRate = rate / 50.0;
    auto signalSpec = [&](SignalKind k) {
        Simulator::SignalSpec s;
        s.kind = k;
        s.bitRate = bitRate;
        s.payload = {0x48, 0x69};
        s.gapBits = 12;
        return s;
    };
    FakeAcquisition acq(hub, store, rate);
    acq.lines = {signalSpec(SignalKind::Uart), signalSpec(SignalKind::SpiClock), signalSpec(SignalKind::SpiData), signalSpec(SignalKind::SpiSelect)};
    auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
    configs[0].enabled = 1;
    configs[0].protocolId = SERIAL_PROTOCOL_UART;
    configs[0].settings.uart = UartSettingsFor(UartFormat{bitRate}, 1.65f);
    configs[1].enabled = 1;
    configs[1].protocolId = SERIAL_PROTOCOL_SPI;
    auto& spi = configs[1].settings.spi;
    spi.clock = {1, 1.65f, 0, {}, 0.0f};
    spi.data = {2, 1.65f, 0, {}, 0.0f};
    spi.selectSourceChannel = 3;
    spi.selectThreshold1 = 1.65f;
    spi.bitOrder = 1;
    spi.sampleEdge = 1;
    spi.selectActiveState = 2;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);

    hub.Subscribe(&acq, true);
    hub.Subscribe(stage.get(), true);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(WaitUntil([&] { return acq.frames >= 3; }));
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(WaitUntil([&] { return hub.IsStopped() && hub.AllAcknowledged(); }));
    hub.Unsubscribe(stage.get(), true);
    hub.Unsubscribe(&acq, true);

    ASSERT_GE(recorder.Count(), 3u);
    const DecodeResults r = recorder.At(1);
    ASSERT_FALSE(r[0].empty());
    std::string uart;
    for (const auto& [n, p] : ToPacketMap(r[0])) {
        uart += FindField(p, "Data bytes")->hexText;
    }
    EXPECT_NE(uart.find("4869"), std::string::npos) << uart;
    ASSERT_FALSE(r[1].empty());
    std::string spiBytes;
    for (const auto& [n, p] : r[1]) {
        spiBytes += std::string(p[0].hexText) + ",";
    }
    EXPECT_NE(spiBytes.find("4869,"), std::string::npos) << spiBytes;
}

}  // namespace
}  // namespace Tessaryn::TestKit
