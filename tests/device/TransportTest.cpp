/*
 * Checks the USB driver from listing and opening to transfers, retries and loss of the device. The
 * fixture's instrument plays the device: a test queues failures on an endpoint or unplugs it,
 * calls through the driver, then compares the result with the number of transfers begun and the
 * frames received. A small second backend supplies a device with too few endpoints for the listing
 * test. Tests with a second thread make sure that a transfer or a device count really runs at the
 * same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SimulatorFixture.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Testing;
using Simulator::TransferFailure;

namespace {

// A device whose active interface has only two endpoints: its name is not trusted.
class TwoEndpointBackend : public Usb::IUsbBackend {
public:
    std::string Name() const override { return "two"; }
    int DeviceCount() override { return 1; }
    std::unique_ptr<Usb::IUsbConnection> Open(int) override;
};

// Offers just enough for a listing: it names itself and describes its endpoints, but refuses
// control transfers and returns no operation for bulk ones.
class TwoEndpointConnection : public Usb::IUsbConnection {
public:
    std::string DeviceName() override { return "Other"; }
    // The first entry is the control endpoint 0, so two real ones remain: 0x02 out and 0x84 in,
    // where the top bit marks the input direction.
    std::vector<Usb::EndpointInfo> Endpoints() override { return {{0, 0, 64}, {0x02, 2, 512}, {0x84, 2, 512}}; }
    Usb::ConfigurationFacts Configuration() override { return {1, 0, 2}; }
    bool IsConnected() override { return true; }
    bool ControlTransfer(const Usb::VendorRequest&, uint8_t*, int&, int) override { return false; }
    std::shared_ptr<Usb::UsbTransferOp> BeginBulk(uint8_t, uint8_t*, int) override { return nullptr; }
    void AbortEndpoint(uint8_t) override {}
};

// Defined down here because make_unique needs the complete connection class.
std::unique_ptr<Usb::IUsbConnection> TwoEndpointBackend::Open(int) { return std::make_unique<TwoEndpointConnection>(); }

} // namespace

TEST(UsbWinDriver, WithoutDevicesEverythingFailsAtOnce)
{
    // A registry of its own keeps devices attached to the test machine out of the result.
    Usb::UsbBackendRegistry empty;
    CUsbWinDriver driver(empty);
    EXPECT_EQ(driver.GetDeviceCount(), 0);
    EXPECT_FALSE(driver.IsOpen());
    std::vector<UsbDeviceEntry> list;
    // Finding no device is a successful listing, not an error.
    EXPECT_TRUE(driver.ListDevices(list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(driver.Open(0));
    uint8_t buffer[512] = {};
    int length = 512;
    EXPECT_FALSE(driver.Read(buffer, &length, 3, true));
    EXPECT_FALSE(driver.Write(buffer, &length, 3));
    EXPECT_FALSE(driver.VendorReset());
    EXPECT_EQ(driver.GetDeviceName(0, true), "EZ-USB");
    // Both kinds of absence are tried: a cell that holds no driver, and below no cell at all.
    CUsbWinDriver* none = nullptr;
    EXPECT_FALSE(SendCommandFrames(&none, buffer, &length, 3));
    EXPECT_FALSE(ReadDataBlock(nullptr, buffer, &length, 3));
}

using Transport = SimulatorFixture;

TEST_F(Transport, ListsDevicesByNameAndLeavesNoneOpen)
{
    registry.Add(std::make_shared<TwoEndpointBackend>());
    auto config = instrument->Config();
    config.deviceName = "Tessaryn sim";
    instrument->SetConfig(config);
    // The listing appends: the entry already present has to survive.
    std::vector<UsbDeviceEntry> list{{7, "kept"}};
    ASSERT_TRUE(driver->IsOpen());
    EXPECT_TRUE(driver->ListDevices(list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "kept");
    EXPECT_EQ(list[1].index, 0);
    EXPECT_EQ(list[1].name, "Tessaryn sim");
    EXPECT_EQ(list[2].index, 1);
    EXPECT_EQ(list[2].name, "EZ-USB"); // two endpoints only
    // Listing closes the device that was open, so a caller has to open it again before the next
    // transfer.
    EXPECT_FALSE(driver->IsOpen());
}

TEST_F(Transport, RetriesRestoreTheBufferAndLength)
{
    instrument->FailTransfers(EP_COMMAND_OUT, 2, TransferFailure::Error);
    ASSERT_TRUE(SendFrame(*device, REG_ARM, 1));
    // Two failed attempts and one good one. The instrument still sees a single whole frame, so the
    // failed attempts left nothing behind.
    EXPECT_EQ(instrument->TransfersBegun(EP_COMMAND_OUT), 3);
    EXPECT_EQ(Frames(), (std::vector<CommandFrame>{{REG_ARM, 1}}));
    EXPECT_TRUE(driver->LastTransferOk());

    instrument->FailTransfers(EP_STATUS_IN, 3, TransferFailure::Error);
    uint8_t status[kStatusBlockBytes];
    int length = kStatusBlockBytes;
    EXPECT_TRUE(ReadStatusBlock(&holder, status, &length, kTransferRetries));
    EXPECT_EQ(length, kStatusBlockBytes);
    // Three failures and a success take all four attempts, the limit the next test shows.
    EXPECT_EQ(instrument->TransfersBegun(EP_STATUS_IN), 4);
}

TEST_F(Transport, ATransferThatNeverCompletesGivesUpAfterFourAttempts)
{
    // Ten failures are queued, more than are used, so it is the driver's own limit that ends the
    // attempts.
    instrument->FailTransfers(EP_STATUS_IN, 10, TransferFailure::Timeout);
    uint8_t status[kStatusBlockBytes];
    int length = kStatusBlockBytes;
    EXPECT_FALSE(driver->Read(status, &length, kTransferRetries, false));
    EXPECT_FALSE(driver->LastTransferOk());
    EXPECT_EQ(instrument->TransfersBegun(EP_STATUS_IN), 4);
    // After the failure the length is 0 and has to be set again before the variable is reused.
    EXPECT_EQ(length, 0);
}

TEST_F(Transport, UnplugOrCloseEndsAPendingTransfer)
{
    // A data read with nothing requested stays pending; the time-out is long so that only
    // the unplug can end it in reasonable time.
    driver->SetTransferTimeoutMs(60000);
    std::vector<uint8_t> data(4096);
    for (int round = 0; round < 2; ++round) {
        // Starts as true, so that false can only come from Read.
        bool result = true;
        std::thread reader([&] {
            int length = static_cast<int>(data.size());
            result = driver->Read(data.data(), &length, kTransferRetries, true);
        });
        while (instrument->PendingDataReads() == 0) std::this_thread::yield();
        if (round == 0) {
            instrument->Unplug();
        } else {
            driver->Close();
        }
        // Joined before result is read, as the other thread writes it.
        reader.join();
        EXPECT_FALSE(result);
        instrument->Replug();
        // Neither ending leaves the driver open, so the next round needs a fresh Open.
        ASSERT_TRUE(driver->Open(0));
    }
    EXPECT_TRUE(driver->IsOpen());
}

TEST_F(Transport, ReplugNeedsAReopen)
{
    instrument->Unplug();
    EXPECT_FALSE(driver->IsOpen());
    EXPECT_EQ(driver->GetDeviceCount(), 0);
    instrument->Replug();
    EXPECT_EQ(driver->GetDeviceCount(), 1);
    EXPECT_FALSE(driver->IsOpen()); // the old handle belongs to the old attachment
    ASSERT_TRUE(driver->Open(0));
    EXPECT_TRUE(SendFrame(*device, REG_ARM, 1));
}

TEST_F(Transport, VendorResetSendsItsThreeRequests)
{
    driver->SetVendorResetPauseMs(0);
    EXPECT_TRUE(driver->VendorReset());
    // The order counts too: 0xDA goes out first with 0 and then with 1.
    EXPECT_EQ(instrument->VendorRequests(),
              (std::vector<Simulator::VendorRequestRecord>{{0xD5, 0}, {0xDA, 0}, {0xDA, 1}}));
}

TEST(UsbWinDriver, ListsTheRegisteredSimulatedInstrument)
{
    auto instrument = Simulator::RegisterSimulatedInstrument();
    // Registering twice gives the same instrument back and not a second one.
    EXPECT_EQ(Simulator::RegisterSimulatedInstrument(), instrument);
    CUsbWinDriver** cell = GetUsbDriver();
    ASSERT_NE(*cell, nullptr);
    std::vector<UsbDeviceEntry> list;
    (*cell)->ListDevices(list);
    ASSERT_FALSE(list.empty());
    // Other backends may list devices as well, so the last entry is taken and its backend name
    // checked next.
    ASSERT_TRUE((*cell)->Open(list.back().index));
    EXPECT_EQ((*cell)->OpenBackendName(), Simulator::SimulatorBackend::kName);
    ReleaseUsbDriver();
    EXPECT_EQ(*cell, nullptr);
    // This test used the process-wide registry, so the backend is removed to keep it out of later
    // tests.
    Usb::UsbBackendRegistry::Instance().Remove(Simulator::SimulatorBackend::kName);
}

TEST_F(Transport, DeviceWatchMayCountWhileTransfersRun)
{
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    // Needs no atomic: only the watch thread touches it until the join.
    bool allSeen = true;
    std::thread watch([&] {
        while (!done) {
            allSeen = allSeen && driver->GetDeviceCount() == 1 && driver->IsOpen();
            ++rounds;
        }
    });
    uint8_t status[kStatusBlockBytes];
    // Runs for at least 200 requests and until the watch has made 50 rounds, so the two overlap
    // even if the thread starts late.
    for (int i = 0; i < 200 || rounds < 50; ++i) {
        ASSERT_TRUE(RequestStatus(*device, status));
    }
    done = true;
    watch.join();
    EXPECT_TRUE(allSeen);
}
