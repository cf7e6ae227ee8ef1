/*
 * Checks how USB devices are numbered, opened and used through a registry of backends, mostly
 * without hardware. A fake backend hands out connections whose bulk transfers are complete when
 * they are returned, so a test can follow a request from UsbDevice through an endpoint to the
 * connection and back without timing effects. The remaining tests cover cancelling an unfinished
 * transfer, the libusb backend with nothing attached, and the parsing of its id settings.
 */
#include <gtest/gtest.h>

#include "platform/usb/LibusbBackend.h"
#include "platform/usb/UsbDevice.h"

using namespace Tessaryn::Usb;

namespace {

// A backend with a fixed number of devices, each with a control endpoint and one bulk
// endpoint whose transfers complete at once with the full length.
class FakeBackend : public IUsbBackend {
public:
    // The name does double duty: the registry replaces and removes backends by it, and each
    // connection's device name starts with it.
    FakeBackend(std::string name, int count) : m_name(std::move(name)), m_count(count) {}
    std::string Name() const override { return m_name; }
    int DeviceCount() override { return m_count; }
    std::unique_ptr<IUsbConnection> Open(int index) override;
    std::string m_name;
    int m_count;
};

// Cancelling completes the operation at once as failed with length 0, so whoever waits for it is
// released without a backend thread.
class ImmediateOp : public UsbTransferOp {
public:
    void Cancel() override { Complete(false, 0); }
};

class FakeConnection : public IUsbConnection {
public:
    explicit FakeConnection(std::string name) : m_name(std::move(name)) {}
    std::string DeviceName() override { return m_name; }
    std::vector<EndpointInfo> Endpoints() override
    {
        // In a USB endpoint address the top bit marks the direction towards the host, so 0x86 is
        // endpoint 6, IN.
        return {EndpointInfo{0, kAttributesControl, 64}, EndpointInfo{0x86, kAttributesBulk, 512}};
    }
    ConfigurationFacts Configuration() override { return {1, 0, 1}; }
    bool IsConnected() override { return true; }
    bool ControlTransfer(const VendorRequest& r, uint8_t*, int& length, int) override
    {
        lastRequest = r.request;
        return true;
    }
    std::shared_ptr<UsbTransferOp> BeginBulk(uint8_t address, uint8_t* buffer, int length) override
    {
        if (address != 0x86) {
            return nullptr;
        }
        auto op = std::make_shared<ImmediateOp>();
        // The buffer is filled before Complete, so the data is in place by the time the operation
        // reports that it is done.
        std::fill(buffer, buffer + length, uint8_t{0x5A});
        op->Complete(true, length);
        return op;
    }
    void AbortEndpoint(uint8_t) override {}
    std::string m_name;
    uint8_t lastRequest = 0;
};

// The index counts within this backend alone. Values outside 0 to m_count - 1 give null, which is
// how a failed open is reported.
std::unique_ptr<IUsbConnection> FakeBackend::Open(int index)
{
    if (index < 0 || index >= m_count) {
        return nullptr;
    }
    return std::make_unique<FakeConnection>(m_name + "#" + std::to_string(index));
}

} // namespace

TEST(UsbDevice, NumbersDevicesAcrossBackendsInRegistryOrder)
{
    UsbBackendRegistry registry;
    registry.Add(std::make_shared<FakeBackend>("first", 2));
    registry.Add(std::make_shared<FakeBackend>("second", 1));
    UsbDevice device(registry);
    EXPECT_EQ(device.DeviceCount(), 3);

    // Numbers run on from one backend to the next: "first" holds 0 and 1, so 2 becomes index 2 - 2
    // = 0 of "second".
    ASSERT_TRUE(device.Open(2));
    EXPECT_EQ(device.DeviceName(), "second#0");
    EXPECT_EQ(device.BackendName(), "second");
    ASSERT_TRUE(device.Open(1));
    EXPECT_EQ(device.DeviceName(), "first#1");
    // A failed open also drops the device that was open before, so the old connection cannot be
    // used by mistake.
    EXPECT_FALSE(device.Open(3));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.EndpointCount(), 0);
    EXPECT_FALSE(device.Open(-1));

    // Replacing a backend by name keeps its place; removing it renumbers.
    registry.Add(std::make_shared<FakeBackend>("first", 0));
    EXPECT_EQ(device.DeviceCount(), 1);
    EXPECT_TRUE(registry.Remove("second"));
    EXPECT_FALSE(registry.Remove("second"));
    EXPECT_EQ(device.DeviceCount(), 0);
}

TEST(UsbDevice, EndpointListTransfersAndVendorRequests)
{
    UsbBackendRegistry registry;
    registry.Add(std::make_shared<FakeBackend>("fake", 1));
    UsbDevice device(registry);
    ASSERT_TRUE(device.Open(0));
    ASSERT_EQ(device.EndpointCount(), 2);
    EXPECT_EQ(device.ControlEndpoint()->Address(), 0);
    UsbEndpoint* bulk = device.EndpointAt(1);
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->Address(), 0x86);
    EXPECT_TRUE(bulk->IsBulk());
    EXPECT_EQ(device.EndpointAt(2), nullptr);

    uint8_t buffer[16] = {};
    auto op = bulk->BeginTransfer(buffer, sizeof buffer);
    ASSERT_TRUE(op);
    EXPECT_TRUE(UsbEndpoint::WaitForTransfer(*op, 10));
    int length = 0;
    EXPECT_TRUE(UsbEndpoint::FinishTransfer(*op, length));
    EXPECT_EQ(length, 16);
    // The last byte shows that the whole buffer was filled, in line with the reported length of
    // 16.
    EXPECT_EQ(buffer[15], 0x5A);

    // The control endpoint takes vendor requests; a bulk endpoint does not, and the control
    // endpoint starts no bulk transfer.
    int none = 0;
    EXPECT_TRUE(device.ControlEndpoint()->VendorRequest({Direction::HostToDevice, 0xD5, 0, 0}, nullptr, none));
    EXPECT_FALSE(bulk->VendorRequest({Direction::HostToDevice, 0xD5, 0, 0}, nullptr, none));
    EXPECT_FALSE(device.ControlEndpoint()->BeginTransfer(buffer, 4));
}

TEST(UsbTransferOp, FinishCancelsAnUnfinishedTransferAndCompletesOnce)
{
    ImmediateOp op;
    // Nothing has completed this operation, so the wait runs out. FinishTransfer then cancels it,
    // and length goes from -1 to 0, which proves that it was written.
    EXPECT_FALSE(op.Wait(1));
    int length = -1;
    EXPECT_FALSE(UsbEndpoint::FinishTransfer(op, length));
    EXPECT_EQ(length, 0);
    op.Complete(true, 99); // a late completion changes nothing
    EXPECT_FALSE(op.Result(length));
}

// Holds only on a machine with no matching device attached.
TEST(LibusbBackend, NoDeviceAttachedListsNothing)
{
    LibusbBackend backend;
    EXPECT_EQ(backend.DeviceCount(), 0);
    EXPECT_EQ(backend.Open(0), nullptr);
    EXPECT_EQ(backend.Open(-1), nullptr);

    UsbBackendRegistry registry;
    registry.Add(std::make_shared<LibusbBackend>());
    UsbDevice device(registry);
    EXPECT_EQ(device.DeviceCount(), 0);
    EXPECT_FALSE(device.Open(0));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.DeviceName(), "");
}

TEST(LibusbBackend, IdSettingsParse)
{
    struct Case {
        const char* text;
        bool ok;
        uint16_t id;
    } cases[] = {{"0x04B4", true, 0x04B4}, {"04b4", true, 0x04B4}, {" 8613 ", true, 0x8613},
                 {"0x10000", false, 0}, {"", false, 0}, {"0x", false, 0}, {"12g", false, 0}};
    for (const Case& c : cases) {
        uint16_t id = 0;
        EXPECT_EQ(ParseUsbId(c.text, id), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
    LibusbBackendSettings settings;
    EXPECT_TRUE(settings.ParseProductIds("0x8613, 0x1004 0x00f1"));
    EXPECT_EQ(settings.productIds, (std::vector<uint16_t>{0x8613, 0x1004, 0x00F1}));
    // The list is replaced only if every entry parses: 0x8613 is valid here, yet the three earlier
    // ids remain. A bad vendor id likewise leaves the old value.
    EXPECT_FALSE(settings.ParseProductIds("0x8613,zz"));
    EXPECT_EQ(settings.productIds.size(), 3u);
    EXPECT_FALSE(settings.ParseVendorId("nope"));
    EXPECT_EQ(settings.vendorId, 0x04B4);
}
