#pragma once
// The one USB transport of the process, on our USB layer (platform/usb): the instrument's
// three bulk endpoints, transfers with retries and a time-out per attempt, the device list.
//
// Unlike the kit it replaces, every transfer waits on its own completion, and one lock keeps
// the device object's lifetime (open, close, enumeration) apart from transfers, so the device
// watch may count devices while the acquisition thread transfers. Close first cancels the
// transfers in flight, so it never waits out their time-outs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "device/UsbInterface.h"
#include "platform/usb/UsbDevice.h"

namespace Tessaryn {

// One line of the device list.
struct UsbDeviceEntry {
    int index = 0;
    std::string name;
};

class CUsbWinDriver : public CUsbInterface {
public:
    static constexpr int kDefaultTransferTimeoutMs = 2000;
    static constexpr int kDefaultVendorResetPauseMs = 1000;

    explicit CUsbWinDriver(Usb::UsbBackendRegistry& registry = Usb::UsbBackendRegistry::Instance());
    ~CUsbWinDriver() override;

    bool Read(uint8_t* buffer, int* length, int retries, bool dataEndpoint) override;
    bool Write(uint8_t* buffer, int* length, int retries) override;
    bool VendorReset() override;
    bool Open(int deviceIndex) override;
    bool Close() override;
    bool IsOpen() override;
    std::string GetDeviceName(int deviceIndex, bool closeAfter) override;
    int GetDeviceCount() override;
    bool LastTransferOk() override { return m_lastTransferOk; }
    // Whether the last bulk transfer failed because the device never answered: its last
    // attempt ran out of time (as opposed to one that completed with an error).
    bool LastTransferTimedOut() const { return m_lastTransferTimedOut; }

    // Appends one entry per present device with a name; closes any open device. Always true.
    bool ListDevices(std::vector<UsbDeviceEntry>& list);
    // Name of the backend of the open device ("libusb", "simulator"; "" when closed).
    std::string OpenBackendName();

    // Time-out of one transfer attempt (2000 ms) and the pauses of VendorReset (1000 ms);
    // tests shorten them.
    void SetTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }
    void SetVendorResetPauseMs(int ms) { m_vendorResetPauseMs = ms; }

private:
    // Up to retries more attempts; an outgoing transfer sends the same bytes each time.
    bool TransferWithRetry(Usb::UsbEndpoint* endpoint, uint8_t* buffer, int* length, int retries, bool outgoing);
    void CreateDeviceLocked();
    // Runs the query on the device object, creating it first when there is none.
    template <typename Query>
    auto QueryDevice(Query query);
    bool OpenLocked(int deviceIndex);
    void CloseLocked();
    void AbortTransfers();

    Usb::UsbBackendRegistry& m_registry;
    std::shared_mutex m_lifetime; // shared: transfers; exclusive: open, close, create
    std::unique_ptr<Usb::UsbDevice> m_device;
    Usb::UsbEndpoint* m_commandEndpoint = nullptr;
    Usb::UsbEndpoint* m_statusEndpoint = nullptr;
    Usb::UsbEndpoint* m_dataEndpoint = nullptr;
    std::atomic<bool> m_lastTransferOk{false};
    std::atomic<bool> m_lastTransferTimedOut{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_transferTimeoutMs{kDefaultTransferTimeoutMs};
    std::atomic<int> m_vendorResetPauseMs{kDefaultVendorResetPauseMs};
};

// The process-wide driver cell: created with a new driver on the first call; callers keep
// the cell's address. The main window's clean-up deletes the driver (ReleaseUsbDriver).
CUsbWinDriver** GetUsbDriver();
void ReleaseUsbDriver();

// The transfers of the device protocol; a null or empty holder fails.
bool SendCommandFrames(CUsbWinDriver** holder, uint8_t* buffer, int* length, int retries);
bool ReadStatusBlock(CUsbWinDriver** holder, uint8_t* buffer, int* length, int retries);
bool ReadDataBlock(CUsbWinDriver** holder, uint8_t* buffer, int* length, int retries);

} // namespace Tessaryn
