// The simulated instrument's settings file: signals, identity and the failure switches, each
// seen as the program sees it, through a connection of the USB backend.
#include <gtest/gtest.h>

#include <fstream>

#include "device/DeviceProtocol.h"
#include "simulator/SimulatedInstrument.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Simulator;

namespace {

std::shared_ptr<SimulatedInstrument> FromIni(const std::string& text)
{
    InstrumentConfig config = InstrumentConfig::Demo();
    std::string error;
    EXPECT_TRUE(ParseInstrumentConfig(text, config, &error)) << error;
    return std::make_shared<SimulatedInstrument>(config);
}

// A status read begun on a fresh connection: done (and how) or still hanging.
struct StatusRead {
    std::shared_ptr<Usb::UsbTransferOp> op;
    std::vector<uint8_t> block = std::vector<uint8_t>(SimulatedInstrument::kStatusBlockBytes);
    bool Ok() const
    {
        int length = 0;
        return op && op->IsDone() && op->Result(length);
    }
};

StatusRead ReadStatus(Usb::IUsbConnection& connection)
{
    StatusRead read;
    read.op = connection.BeginBulk(EP_STATUS_IN, read.block.data(), SimulatedInstrument::kStatusBlockBytes);
    return read;
}

} // namespace

TEST(SimulatorSettingsFile, FailureSwitchesActAsTheirCalls)
{
    {
        SCOPED_TRACE("failing transfers: skip one, fail two at once, then answer again");
        auto instrument = FromIni("[Failures]\nFailTransfers=2\nFailEndpoint=0x84\nFailSkip=1\nFailMode=error\n");
        SimulatorBackend backend(instrument);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(ReadStatus(*connection).Ok());
        for (int i = 0; i < 2; ++i) {
            StatusRead failed = ReadStatus(*connection);
            ASSERT_TRUE(failed.op && failed.op->IsDone());
            EXPECT_FALSE(failed.Ok());
        }
        EXPECT_TRUE(ReadStatus(*connection).Ok());
    }
    {
        SCOPED_TRACE("stops answering: transfers hang until cancelled");
        auto instrument = FromIni("[Failures]\nStopAnsweringAfter=0\n");
        SimulatorBackend backend(instrument);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        StatusRead hanging = ReadStatus(*connection);
        ASSERT_TRUE(hanging.op);
        EXPECT_FALSE(hanging.op->IsDone());
        hanging.op->Cancel();
        EXPECT_TRUE(hanging.op->Wait(-1));
        EXPECT_FALSE(hanging.Ok());
        // A new configuration without the switch answers again.
        instrument->SetConfig(InstrumentConfig::Demo());
        EXPECT_TRUE(ReadStatus(*connection).Ok());
    }
    {
        SCOPED_TRACE("unplugged after the first opening, not before");
        auto instrument = FromIni("[Failures]\nUnplugAfter=0\n");
        SimulatorBackend backend(instrument);
        EXPECT_EQ(backend.DeviceCount(), 1);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        EXPECT_EQ(backend.DeviceCount(), 0);
        EXPECT_FALSE(connection->IsConnected());
    }
    {
        SCOPED_TRACE("stuck: never ready; a version of the file's own");
        auto instrument = FromIni("[Instrument]\nFirmwareVersion=09080706\n[Failures]\nStuck=1\n");
        SimulatorBackend backend(instrument);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        StatusRead read = ReadStatus(*connection);
        ASSERT_TRUE(read.Ok());
        EXPECT_EQ(read.block[STATUS_STATE], SimulatedInstrument::kStateBusy);
        EXPECT_EQ(std::vector<uint8_t>(read.block.begin() + STATUS_VERSION, read.block.begin() + STATUS_VERSION + 4),
                  (std::vector<uint8_t>{6, 7, 8, 9}));
    }
}

TEST(SimulatorSettingsFile, AFileThatCannotBeUsedGivesTheDemoSignalsAndSaysWhy)
{
    const auto folder = std::filesystem::temp_directory_path() / "tessaryn-simulator-settings-test";
    std::filesystem::create_directories(folder);
    const struct {
        const char* what;
        const char* text; // null: no file
        const char* said;
    } cases[] = {
        {"missing", nullptr, "cannot be read"},
        {"a value that does not parse", "[ChannelA]\nSignal=square\nAmplitude=lots\n", "line 3"},
        {"an unknown signal", "[ChannelA]\nSignal=sawtooth\n", "line 2"},
        {"a failure switch out of range", "[Failures]\nFailEndpoint=300\n", "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = folder / "sim.ini";
        std::filesystem::remove(file);
        if (c.text)
            std::ofstream(file) << c.text;
        const SimulatorSettings read = ReadSimulatorSettings(file);
        EXPECT_NE(read.error.find(c.said), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(file.string()), std::string::npos) << read.error;
        EXPECT_EQ(read.config.channels[0].signal.kind, SignalKind::Sine);
        EXPECT_EQ(read.config.channels[1].signal.kind, SignalKind::Square);
    }
    std::ofstream(folder / "sim.ini") << "[ChannelA]\nSignal=square\nAmplitude=3\n";
    const SimulatorSettings good = ReadSimulatorSettings(folder / "sim.ini");
    EXPECT_TRUE(good.error.empty()) << good.error;
    EXPECT_EQ(good.config.channels[0].signal.kind, SignalKind::Square);
    EXPECT_EQ(good.config.channels[0].signal.amplitude, 3.0);
    EXPECT_EQ(good.config.channels[2].signal.kind, SignalKind::Uart); // the rest stays the demo's
    std::filesystem::remove_all(folder);
}
