// The capture pipeline as the program runs it: the acquisition stage reads the simulated
// instrument, and the decoding and measurement stages work on the frames it publishes, all on
// one hub and one store. Replays go through the shared "PauseData" event: the decoding stage
// must decode the frame the acquisition stage has just converted again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/MeasureItem.h"
#include "analysis/MeasureModule.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "decode/DecodedPacket.h"
#include "decode/SerialDecodeModule.h"
#include "device/CalibrationTables.h"
#include "device/DataProcessAdapter.h"
#include "device/ScopeDevice.h"
#include "device/UsbWinDriver.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"

using namespace Tessaryn;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 30s; // a safety net; the runs take milliseconds
constexpr int kTimeBase = 10; // 2 ms per screen
constexpr double kBitRate = 1e6;
const char* const kEvent = "PauseData-pipeline-test";

// Stands for a view: acknowledges every phase and keeps what the stages publish.
class ViewRecorder : public Testing::HubObserver {
public:
    explicit ViewRecorder(COscControl& hub) : HubObserver(hub, kWait)
    {
        onMessage = [this](const OscMessage& m) {
            std::lock_guard lock(m_mutex);
            if (IsMessage(m, MSG_CAT_DECODE, MSG_DECODE_RESULTS) && m.data) {
                m_decoded.push_back(**static_cast<const DecodeResultsSnapshot*>(m.data));
            } else if (IsMessage(m, MSG_CAT_MEASURE, MSG_MEASURE_RESULTS) && m.data) {
                m_measured = *static_cast<const std::vector<MeasureResult>*>(m.data);
            }
        };
    }

    // Waits until `done` holds for the results published so far.
    bool WaitDecoded(const std::function<bool(const std::vector<DecodeResults>&)>& done)
    {
        return WaitUntil([&] {
            std::lock_guard lock(m_mutex);
            return done(m_decoded);
        });
    }
    std::vector<DecodeResults> Decoded()
    {
        std::lock_guard lock(m_mutex);
        return m_decoded;
    }
    std::vector<MeasureResult> Measured()
    {
        std::lock_guard lock(m_mutex);
        return m_measured;
    }

private:
    std::mutex m_mutex;
    std::vector<DecodeResults> m_decoded;
    std::vector<MeasureResult> m_measured;
};

// The bytes of the UART packets of channel A, as hex texts joined.
std::string UartBytes(const DecodeResults& r)
{
    std::string out;
    for (const auto& [number, fields] : r[0]) {
        for (const DecodedFieldView f : fields) {
            if (f.name == "Data bytes") {
                out += f.hexText;
            }
        }
    }
    return out;
}

// About sixty messages fit a screen of 2 ms; every whole one reads "48 69", so after the
// first whole message the bytes alternate.
void ExpectWholeMessages(const std::string& bytes)
{
    ASSERT_GE(bytes.size(), 100u) << bytes;
    const size_t first = bytes.find("4869");
    ASSERT_NE(first, std::string::npos) << bytes;
    for (size_t at = first; at + 4 <= bytes.size(); at += 4) {
        EXPECT_EQ(bytes.substr(at, 4), "4869") << "a byte was lost or changed at " << at << ": " << bytes;
    }
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.opened);

        // A: UART at 1 Mbit/s between 0 and 3.3 V; B: a 1 kHz sine of 1 V; C, D off.
        Simulator::SignalSpec uart;
        uart.kind = Simulator::SignalKind::Uart;
        uart.bitRate = kBitRate;
        uart.payload = {0x48, 0x69};
        uart.gapBits = 12;
        usb.instrument->SetChannel(0, {uart, 1.0});
        Simulator::SignalSpec sine;
        sine.kind = Simulator::SignalKind::Sine;
        sine.amplitude = 1.0;
        sine.frequency = 1000.0;
        usb.instrument->SetChannel(1, {sine, 1.0});

        // A at ±5 V, B at ±2 V, with the row the main window keeps: A and B on form a pair,
        // so the converter runs at 20 MS/s and a screen holds 40000 points.
        Testing::SetUpChannels(store, {{0, 15}, {1, 13}}, kTimeBase, true);

        auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
        configs[0].enabled = 1;
        configs[0].protocolId = SERIAL_PROTOCOL_UART;
        auto& u = configs[0].settings.uart;
        u.sourceChannel = 0;
        u.bitRate = static_cast<int32_t>(kBitRate);
        u.threshold1 = 1.65f;
        u.packetEdge = 2; // idle high
        u.invert = 0;
        u.bitOrder = 0;
        u.dataBits = 8;
        u.parity = 0;
        u.stopBits = 1;
        store.SetSection<STORE_DECODE_CONFIGS>(configs);
        store.SetSection<STORE_MEASURE_LIST>(std::vector<MeasureItem>{{1, 0, 1, MEASURE_FREQUENCY, 0}});

        acquisition = std::make_unique<CDataProcessAdapter>(hub, store, &usb.holder, kEvent);
        acquisition->Device().statusWaitLimitMs = 500;
        acquisition->Device().powerStepPauseMs = 0;
        decoding = std::make_unique<CSerialDecodeModule>(hub, store, kEvent);
        measuring = std::make_unique<CMeasureModule>(&hub, &store);
        for (CSubscriber* s : std::initializer_list<CSubscriber*>{acquisition.get(), decoding.get(), measuring.get(), &view}) {
            hub.Subscribe(s, true);
        }
    }

    void TearDown() override
    {
        if (!hub.IsStopped()) {
            Stop();
        }
        for (CSubscriber* s : std::initializer_list<CSubscriber*>{acquisition.get(), decoding.get(), measuring.get(), &view}) {
            hub.Unsubscribe(s, true);
        }
        measuring.reset();
        decoding.reset();
        acquisition.reset();
    }

    void Stop() { ASSERT_TRUE(view.StopRun()) << "the run never stopped"; }

    Testing::SimulatedDriver usb{50};
    ScopeStateStore store;
    COscControl hub;
    ViewRecorder view{hub};
    std::unique_ptr<CDataProcessAdapter> acquisition;
    std::unique_ptr<CSerialDecodeModule> decoding;
    std::unique_ptr<CMeasureModule> measuring;
};

} // namespace

TEST_F(Pipeline, CapturedFramesAreDecodedAndMeasured)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, 3));
    Stop();

    const auto decoded = view.Decoded();
    ASSERT_GE(decoded.size(), 3u);
    const std::string bytes = UartBytes(decoded.back());
    ExpectWholeMessages(bytes);
    EXPECT_TRUE(decoded.back()[1].empty() && decoded.back()[2].empty() && decoded.back()[3].empty());

    const auto measured = view.Measured();
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].valueText, "1.000 kHz");
}

TEST_F(Pipeline, AReplayIsDecodedFromTheFrameConvertedAgain)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, 2));
    Stop();
    const size_t before = view.Decoded().size();
    // The stop may drop the decoding of the last frame, so the replay is compared with the
    // newest frame itself, not with the last decoded one.
    std::vector<float> newest;
    store.CopyNewestChannelSamples(0, newest);
    ASSERT_FALSE(newest.empty());

    // Step back to the stored frame: the acquisition stage converts it again, then the
    // decoding stage decodes exactly that frame.
    store.ClearChannelFrames();
    const auto stored = static_cast<int32_t>(store.DigitalFrameCount());
    store.SetSection<STORE_HISTORY>(HistoryPosition{stored, stored}); // the newest stored frame
    const OscMessage replay = MakeMessage(MSG_CAT_UI, MSG_REPLAY_FRAME);
    hub.OnMessage(&replay);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED, 1));
    // The acquisition stage's own wake-up of the shared event gives a pass without sources
    // (four empty maps); the pass on the converted frame follows.
    std::string replayed;
    view.WaitDecoded([&](const std::vector<DecodeResults>& decoded) {
        for (size_t i = before; i < decoded.size() && replayed.empty(); ++i) {
            replayed = UartBytes(decoded[i]);
        }
        return !replayed.empty();
    });
    ASSERT_FALSE(replayed.empty()) << "the replay was never decoded";
    ExpectWholeMessages(replayed);
    std::vector<float> again;
    store.CopyNewestChannelSamples(0, again);
    EXPECT_EQ(again, newest) << "the replay converted another frame";
}
