/*
 * Checks how scope firmware images and EEPROM images for the USB controller reach an instrument,
 * with a simulated instrument in place of hardware. The plain tests call static parsing and
 * settings functions. The fixture tests put a simulator backend in the registry, run an updater or
 * writer against it, and then compare two records: the messages posted to the sink, and what the
 * simulated firmware holds or was asked. Faults are arranged before the update starts, and the
 * failure tables build a fresh instrument, registry and sink per case so that one fault cannot
 * reach the next.
 */
#include "update/DeviceFirmwareUpdater.h"
#include "update/InstrumentFirmware.h"
#include "update/UsbFirmwareWriter.h"

#include "simulator/SimulatedInstrument.h"

#include "UpdateTestSupport.h"
#include "../qt/TempFolder.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace Tessaryn::Update;
using namespace Tessaryn::Update::Testing;
using Tessaryn::Simulator::FirmwareModel;
using Tessaryn::Simulator::SimulatedInstrument;
using Tessaryn::Simulator::SimulatorBackend;

namespace {

// The values bind by position, so a field added or moved in FirmwareTiming changes what they mean
// here. A test that depends on one bound copies kFast and sets that field by name.
constexpr FirmwareTiming kFast{0, 0, 0, 0, 0, 0, 0, 2000, 500};
// The last value is the EEPROM size limit in bytes, which is why the failure table uses 65537 for
// an image that is too large.
constexpr EepromTiming kFastEeprom{0, 0, 65536};

// Makes a repeatable pattern, then replaces byte 0. With seed 1, bytes 4 and 5 come out as 0x09
// and 0x4B, which read as tag 19209. That lies outside the header range 1000 to 9999, so a scope
// image built here counts as headerless unless a test sets those two bytes.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first, unsigned seed = 1)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t((i * 131 + seed * 7) >> 1);
    // An empty vector has no byte 0 to replace.
    if (n)
        v[0] = first;
    return v;
}

class FirmwareTest : public ::testing::Test {
protected:
    // Default member initialisers run before this body, so instrument_ exists here although it is
    // declared after registry_. The backend shares that same instrument, so what a test does
    // through instrument_ is what the updater meets.
    FirmwareTest() { registry_.Add(std::make_shared<SimulatorBackend>(instrument_)); }

    // Returns the posted messages in order without the progress ones, whose number depends on the
    // image. Stage messages such as WM_FW_PREPARE_STARTED are kept too, not just the closing one.
    std::vector<UINT> Finals()
    {
        std::vector<UINT> m;
        for (auto [msg, w] : sink_.Messages())
            if (msg != WM_FW_PROGRESS)
                m.push_back(msg);
        return m;
    }

    Usb::UsbBackendRegistry registry_;
    std::shared_ptr<SimulatedInstrument> instrument_ = std::make_shared<SimulatedInstrument>();
    RecordingSink sink_;
};

TEST(FirmwareImage, HeaderRuleAndBounds)
{
    struct Case {
        std::vector<std::uint8_t> file;
        bool ok;
        std::size_t offset, length;
    };
    // The tag sits at offsets 4 and 5, low byte first: 1000 is 0x03E8 and is stored as E8 03. The
    // file is 6 + payload bytes long.
    auto withTag = [](unsigned tag, std::size_t payload) {
        std::vector<std::uint8_t> f(6 + payload, 0xAB);
        f[4] = std::uint8_t(tag & 0xFF);
        f[5] = std::uint8_t(tag >> 8);
        return f;
    };
    // A tag from 1000 to 9999 marks a 6-byte header to skip, and the neighbours 999 and 10000 pin
    // both ends of that range. The largest payload is 65536 blocks of 256 bytes, numbered 0 to
    // 65535; one more byte would need block 65536.
    const Case cases[] = {
        {{}, false, 0, 0},
        {{1, 2, 3}, true, 0, 3},              // shorter than a header: sent whole
        {withTag(999, 10), true, 0, 16},
        {withTag(1000, 10), true, 6, 10},
        {withTag(9999, 10), true, 6, 10},
        {withTag(10000, 10), true, 0, 16},
        {withTag(2024, 0), false, 6, 0},      // a header and nothing after it
        {withTag(2024, 65536 * 256), true, 6, 65536 * 256},
        {withTag(2024, 65536 * 256 + 1), false, 6, 65536 * 256 + 1},  // block numbers would wrap
    };
    for (const Case& c : cases) {
        // 99 is not an expected result in the table, so a call that returns false without setting
        // both outputs is caught as well.
        std::size_t offset = 99, length = 99;
        EXPECT_EQ(DeviceFirmwareUpdater::ImagePayload(c.file, offset, length), c.ok) << c.file.size();
        EXPECT_EQ(offset, c.offset) << c.file.size();
        EXPECT_EQ(length, c.length) << c.file.size();
    }
}

TEST(FirmwareSettings, PausesAndBoundsComeFromTheInternalConfiguration)
{
    TestSupport::TempFolder folder;
    // The toggle time is left out on purpose of the check below: one field has to come from its
    // default while its neighbours come from the file.
    folder.Write("cfg_internal.ini", "[USB]\nEepromWriter=1\n[Update]\nFwPollMs=0\nFwPrepareTimeoutMs=5000\n"
                                     "UsbResetMs=7\nEepromBytes=32768\n");
    EXPECT_TRUE(InstrumentFirmware::EepromWriterSetting(folder.Path()));
    const FirmwareTiming f = InstrumentFirmware::FirmwareTimingSetting(folder.Path());
    EXPECT_EQ(f.pollMs, 0);
    EXPECT_EQ(f.prepareTimeoutMs, 5000);
    EXPECT_EQ(f.toggleMs, 100);  // the default
    const EepromTiming e = InstrumentFirmware::EepromTimingSetting(folder.Path());
    EXPECT_EQ(e.resetMs, 7);
    EXPECT_EQ(e.eepromBytes, 32768);
    // The folder "none" does not exist, so without a configuration the setting reads as false.
    EXPECT_FALSE(InstrumentFirmware::EepromWriterSetting(folder.Path() / "none"));
}

TEST_F(FirmwareTest, VersionsOfTheInstrument)
{
    DeviceFirmwareUpdater updater(registry_, kFast);
    std::wstring usb, hardware;
    // The result counts the versions that could be read: 2 for both, 1 when just the controller
    // answers, 0 with no device.
    EXPECT_EQ(updater.ReadDeviceVersions(usb, hardware), 2);
    EXPECT_EQ(usb, L"U1.00");
    EXPECT_EQ(hardware, L"00001023");  // bytes 3, 2, 1, 0 of the answer
    // This is a copy, so the new id has no effect until SetConfig hands it back. The id 2A05 is
    // then reported padded to eight digits and in lower case.
    Simulator::InstrumentConfig config = instrument_->Config();
    ASSERT_TRUE(Simulator::ParseInstrumentConfig("[Instrument]\nHardwareId=2A05\n", config, nullptr));
    instrument_->SetConfig(config);
    EXPECT_EQ(updater.ReadDeviceVersions(usb, hardware), 2);
    EXPECT_EQ(hardware, L"00002a05");
    // Answers the controller's request but never the bulk query.
    instrument_->FailTransfers(0x84, 1, Simulator::TransferFailure::Timeout);
    EXPECT_EQ(updater.ReadDeviceVersions(usb, hardware), 1);
    instrument_->Unplug();
    EXPECT_EQ(updater.ReadDeviceVersions(usb, hardware), 0);
}

TEST_F(FirmwareTest, TheImageIsFlashedByteForByte)
{
    std::vector<std::uint8_t> file = Bytes(6 + 522, 0x11);
    file[4] = 0xE8, file[5] = 0x07;  // header 2024
    DeviceFirmwareUpdater(registry_, kFast).UpdateDeviceFirmware(file, sink_);
    EXPECT_EQ(Finals(), (std::vector<UINT>{WM_FW_PREPARE_STARTED, WM_FW_PREPARE_DONE, WM_FW_WRITE_STARTED,
                                           WM_FW_SUCCEEDED}));
    // The 522 payload bytes fill two blocks of 256 and 10 bytes of a third, so the flashed image
    // is 3 * 256 = 768 bytes long.
    std::vector<std::uint8_t> expected(file.begin() + 6, file.end());
    expected.resize(768, 0);  // the last block padded with zeros
    EXPECT_EQ(instrument_->Firmware().FlashedImage(), expected);
    for (auto [msg, w] : sink_.Messages()) {
        if (msg == WM_FW_PROGRESS) {
            EXPECT_LE(w, 100u);
        }
    }
}

TEST_F(FirmwareTest, EachScopeFailureEndsInItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedInstrument&)> arrange;
        UINT final;
    };
    // The expected message follows the stage at which the fault bites: finding the device,
    // starting, preparing or writing. Block 1 is the second block, so that case fails after
    // writing has begun.
    const Case cases[] = {
        {"no device", [](SimulatedInstrument& i) { i.Unplug(); }, WM_FW_NO_DEVICE},
        {"setup refused", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xD5; }); }, WM_FW_START_FAILED},
        {"enable refused", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xD4; }); }, WM_FW_START_FAILED},
        {"prepare refused", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xD6; }); }, WM_FW_PREPARE_FAILED},
        {"status refused", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xD7; }); }, WM_FW_PREPARE_FAILED},
        {"busy for ever", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.busyForever = true; }); }, WM_FW_PREPARE_FAILED},
        {"short transfers", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.shortTransfers = true; }); }, WM_FW_PREPARE_FAILED},
        {"block 1 refused", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseBlock = 1; }); }, WM_FW_WRITE_FAILED},
        {"unplugged while writing", [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.unplugAfter = 8; }); }, WM_FW_WRITE_FAILED},
    };
    // The busy case can end only by running out of time, so its bound is cut to 30 ms. Polling
    // once a millisecond keeps the wait from spinning.
    FirmwareTiming timing = kFast;
    timing.prepareTimeoutMs = 30;
    timing.pollMs = 1;
    for (const Case& c : cases) {
        auto instrument = std::make_shared<SimulatedInstrument>();
        Usb::UsbBackendRegistry registry;
        registry.Add(std::make_shared<SimulatorBackend>(instrument));
        c.arrange(*instrument);
        RecordingSink sink;
        // These 1000 bytes carry no valid tag and go out whole as four blocks, the last one partly
        // filled.
        DeviceFirmwareUpdater(registry, timing).UpdateDeviceFirmware(Bytes(1000, 1), sink);
        const auto messages = sink.Messages();
        ASSERT_FALSE(messages.empty()) << c.name;
        EXPECT_EQ(messages.back().first, c.final) << c.name;
        int finals = 0;
        for (auto [msg, w] : messages) {
            // Each comparison adds 0 or 1, so finals counts the messages that close an update. A
            // run must post exactly one, and it must be the last message.
            finals += msg == WM_FW_NO_DEVICE || msg == WM_FW_FILE_ERROR || msg == WM_FW_START_FAILED ||
                      msg == WM_FW_PREPARE_FAILED || msg == WM_FW_SUCCEEDED || msg == WM_FW_WRITE_FAILED;
            if (msg == WM_FW_PROGRESS) {
                EXPECT_LE(w, 100u) << c.name;
            }
        }
        EXPECT_EQ(finals, 1) << c.name;
        EXPECT_EQ(instrument->Firmware().FlashCount(), 0) << c.name;
    }
    // Nothing to send after the header.
    std::vector<std::uint8_t> headerOnly = {0, 0, 0, 0, 0xE8, 0x07};
    // The loop used its own instruments and sinks, so sink_ and instrument_ are still unused here.
    // The file error comes before a request is sent.
    DeviceFirmwareUpdater(registry_, kFast).UpdateDeviceFirmware(headerOnly, sink_);
    EXPECT_EQ(Finals(), std::vector<UINT>{WM_FW_FILE_ERROR});
    EXPECT_TRUE(instrument_->VendorRequests().empty());
}

TEST(EepromLoader, TheBuiltInLoaderParsesWithinTheControllerRam)
{
    std::size_t end = 0;
    const auto ram = UsbFirmwareWriter::ParseLoader(UsbFirmwareWriter::BuiltInLoader(), end);
    ASSERT_TRUE(ram);
    EXPECT_GT(end, 0u);
    EXPECT_LE(end, std::size_t(FirmwareModel::kRamBytes));
    const std::string tag = FirmwareModel::kLoaderTag;
    // std::search returns the end of the range when nothing matches, so inequality means the tag
    // lies within the loaded bytes.
    EXPECT_NE(std::search(ram->begin(), ram->begin() + std::ptrdiff_t(end), tag.begin(), tag.end()),
              ram->begin() + std::ptrdiff_t(end));

    struct Case {
        std::vector<std::string> records;
        bool ok;
    };
    // The bytes of a record, checksum included, must add up to 0 modulo 256: 03 + 02 + 0B + F0 =
    // 0x100. The FFFF record has a valid sum, so it fails on its address alone, as its second byte
    // would land at 0x10000. The last case shows that no end record is required.
    const Case cases[] = {
        {{":0300000002000BF0", ":00000001FF"}, true},
        {{":0300000002000BF1"}, false},                  // checksum
        {{":0400000002000BF0"}, false},                  // length field does not match
        {{":02FFFF000102FD"}, false},                    // address + i beyond 64 KiB
        {{":03000000020G0BF0"}, false},                  // not hex
        {{"0300000002000BF0"}, false},                   // no colon
        {{":0300000002000BF0 // comment", ":020000040000FA"}, true},  // other record types are skipped
    };
    for (const Case& c : cases) {
        std::size_t e = 0;
        EXPECT_EQ(UsbFirmwareWriter::ParseLoader(c.records, e).has_value(), c.ok) << c.records[0];
    }
    int v = 0;
    // The 0x prefix is optional and both letter cases are accepted, but a prefix without digits is
    // refused.
    EXPECT_TRUE(UsbFirmwareWriter::HexToInt("0x1F", v));
    EXPECT_EQ(v, 0x1F);
    EXPECT_TRUE(UsbFirmwareWriter::HexToInt("aB", v));
    EXPECT_EQ(v, 0xAB);
    EXPECT_FALSE(UsbFirmwareWriter::HexToInt("0x", v));
}

TEST_F(FirmwareTest, TheEepromIsWrittenReadBackAndBootedAfterReplug)
{
    const auto image = Bytes(4097, 0xC2);  // 4096 + 1
    UsbFirmwareWriter(registry_, kFastEeprom).Write(image, sink_);
    std::vector<UINT> messages;
    for (auto [m, w] : sink_.Messages())
        messages.push_back(m);
    EXPECT_EQ(messages, (std::vector<UINT>{WM_USBFW_LOAD_STARTED, WM_USBFW_LOADER_RUNNING, WM_USBFW_WRITE_STARTED,
                                           WM_USBFW_WRITE_DONE, WM_USBFW_FINISHED}));
    // A copy of the model as it stands before the replug; the boot image is compared with this
    // copy afterwards.
    const auto fw = instrument_->Firmware();
    EXPECT_TRUE(fw.LoaderRunning());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), fw.Eeprom().begin()));
    int writes = 0;
    // Reading back uses the same request code as writing, so both directions are counted.
    for (const auto& r : instrument_->VendorRequests())
        writes += r.request == VREQ_EEPROM_WRITE;
    EXPECT_EQ(writes, 4);  // two pieces written, two read back
    instrument_->Replug();
    EXPECT_EQ(instrument_->Firmware().BootImage(), fw.Eeprom());
}

TEST_F(FirmwareTest, EepromFailuresTouchNothingOrReportFailure)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::function<void(SimulatedInstrument&)> arrange;
        UINT final;
        // Whether the instrument received a vendor request at all. Bad images must be refused
        // before that point.
        bool deviceTouched;
    };
    auto none = [](SimulatedInstrument&) {};
    // In the last case 9000 bytes go out as pieces of 4096, 4096 and 808. The third starts at
    // 8192, just past the end of the smaller EEPROM.
    const Case cases[] = {
        {"empty image", {}, none, WM_USBFW_FAILED, false},
        {"not a boot image", Bytes(100, 0x00), none, WM_USBFW_FAILED, false},
        {"larger than the EEPROM", Bytes(65537, 0xC2), none, WM_USBFW_FAILED, false},
        {"no device", Bytes(100, 0xC0), [](SimulatedInstrument& i) { i.Unplug(); }, WM_USBFW_NO_DEVICE, false},
        {"RAM load refused", Bytes(100, 0xC2), [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xA0; }); }, WM_USBFW_FAILED, true},
        {"EEPROM write refused", Bytes(100, 0xC2), [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xA2; }); }, WM_USBFW_FAILED, true},
        {"short transfers", Bytes(100, 0xC2), [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.shortTransfers = true; }); }, WM_USBFW_FAILED, true},
        {"unplugged while writing", Bytes(9000, 0xC2), [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.unplugAfter = 4; }); }, WM_USBFW_FAILED, true},
        {"a smaller EEPROM stalls", Bytes(9000, 0xC2), [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f = FirmwareModel(8192); }); }, WM_USBFW_FAILED, true},
    };
    for (const Case& c : cases) {
        auto instrument = std::make_shared<SimulatedInstrument>();
        Usb::UsbBackendRegistry registry;
        registry.Add(std::make_shared<SimulatorBackend>(instrument));
        c.arrange(*instrument);
        RecordingSink sink;
        UsbFirmwareWriter(registry, kFastEeprom).Write(c.image, sink);
        const auto messages = sink.Messages();
        ASSERT_FALSE(messages.empty()) << c.name;
        EXPECT_EQ(messages.back().first, c.final) << c.name;
        EXPECT_EQ(sink.Count(WM_USBFW_FINISHED), 0) << c.name;
        EXPECT_EQ(!instrument->VendorRequests().empty(), c.deviceTouched) << c.name;
    }
    // A loader without our tag never runs: its EEPROM requests are refused.
    UsbFirmwareWriter(registry_, kFastEeprom).Write(Bytes(100, 0xC2), sink_, {":0300000002000BF0", ":00000001FF"});
    EXPECT_EQ(sink_.Messages().back().first, WM_USBFW_FAILED);
}

}  // namespace
