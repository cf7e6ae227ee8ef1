#pragma once
// The device object the transport works with: counts the devices of every listed backend,
// opens one by index, and offers its endpoint list (entry 0 the control endpoint), its
// configuration facts, its name, vendor requests and bulk transfers (begin, wait with a
// time-out, finish, abort).
//
// A UsbDevice is not locked: its owner keeps open/close apart from transfers and enumeration.
#include <memory>
#include <string>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "platform/usb/UsbBackendRegistry.h"

namespace Tessaryn::Usb {

class UsbEndpoint {
public:
    UsbEndpoint(const EndpointInfo& info, IUsbConnection* connection)
        : m_info(info), m_connection(connection) {}

    uint8_t Address() const noexcept { return m_info.address; }
    uint8_t Attributes() const noexcept { return m_info.attributes; }
    bool IsBulk() const noexcept { return m_info.IsBulk(); }
    const EndpointInfo& Info() const noexcept { return m_info; }

    // Bulk: starts a transfer of length bytes; null when it cannot start.
    std::shared_ptr<UsbTransferOp> BeginTransfer(uint8_t* buffer, int length);
    // Bulk: true when the transfer completed within the time-out.
    static bool WaitForTransfer(UsbTransferOp& transfer, int timeoutMs);
    // Bulk: the transfer's result, with the bytes moved in length. A transfer that is not
    // done yet is cancelled and waited for first, so the buffer is free on return.
    static bool FinishTransfer(UsbTransferOp& transfer, int& length);
    // Bulk: cancels the endpoint's pending transfers.
    void Abort();

    // Control endpoint: a vendor request to the device with length bytes of data.
    bool VendorRequest(const Usb::VendorRequest& request, uint8_t* data, int& length,
                       int timeoutMs = kControlTimeoutMs);

private:
    EndpointInfo m_info;
    IUsbConnection* m_connection;
};

class UsbDevice {
public:
    explicit UsbDevice(UsbBackendRegistry& registry = UsbBackendRegistry::Instance());
    ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // Devices present over all backends of the registry.
    int DeviceCount() const;
    // Opens the device with this index (closing any open one); false when it cannot.
    bool Open(int index);
    void Close();
    // True while a device is open and still attached.
    bool IsOpen() const;

    // The open device's endpoints; entry 0 is the control endpoint. Empty when closed.
    int EndpointCount() const { return static_cast<int>(m_endpoints.size()); }
    UsbEndpoint* EndpointAt(int i);
    UsbEndpoint* ControlEndpoint() { return EndpointAt(0); }

    ConfigurationFacts Configuration() const;
    std::string DeviceName() const;
    // Name of the backend the open device came from ("" when closed).
    std::string BackendName() const;

private:
    UsbBackendRegistry& m_registry;
    std::shared_ptr<IUsbBackend> m_backend;
    std::unique_ptr<IUsbConnection> m_connection;
    std::vector<UsbEndpoint> m_endpoints;
};

} // namespace Tessaryn::Usb
