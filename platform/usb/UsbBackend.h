#pragma once
// The interface a USB backend implements: a source of devices (the libusb backend for real
// instruments, the simulator for a modelled one), the open connection to one device, and the
// bulk transfer in flight. The front end (UsbDevice) only talks to these.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/UsbTypes.h"

namespace Tessaryn::Usb {

// One bulk transfer in flight. The backend completes it exactly once (Complete) from any
// thread; the issuer waits for that with its own completion, so transfers on different
// endpoints or threads never share a signal.
class UsbTransferOp {
public:
    virtual ~UsbTransferOp() = default;

    // Waits until the transfer has completed; false when the time-out ran out first.
    // A negative time-out waits without limit.
    bool Wait(int timeoutMs);
    bool IsDone() const;

    // The outcome once done: true on success, with the bytes moved in length.
    bool Result(int& length) const;

    // Asks the backend to end the transfer early; it then completes with failure (or with
    // success, when it finished in the meantime).
    virtual void Cancel() = 0;

    // Called by the backend.
    void Complete(bool ok, int length);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    bool m_ok = false;
    int m_length = 0;
};

// An open device. Every call must be safe from any thread while the connection lives.
class IUsbConnection {
public:
    virtual ~IUsbConnection() = default;

    virtual std::string DeviceName() = 0;
    // Entry 0 is the control endpoint.
    virtual std::vector<EndpointInfo> Endpoints() = 0;
    virtual ConfigurationFacts Configuration() = 0;
    // False once the device is gone (unplugged); transfers then fail at once.
    virtual bool IsConnected() = 0;

    // A vendor request; data of length bytes goes out or comes in by the request's direction.
    // On return length holds the bytes moved.
    virtual bool ControlTransfer(const VendorRequest& request, uint8_t* data, int& length,
                                 int timeoutMs) = 0;

    // Starts a bulk transfer of length bytes on the endpoint address; the buffer must stay
    // valid until the transfer is done. Null when it cannot start (no such endpoint, no device).
    virtual std::shared_ptr<UsbTransferOp> BeginBulk(uint8_t address, uint8_t* buffer,
                                                     int length) = 0;
    // Cancels every pending transfer of the endpoint.
    virtual void AbortEndpoint(uint8_t address) = 0;
};

// A source of devices.
class IUsbBackend {
public:
    virtual ~IUsbBackend() = default;
    virtual std::string Name() const = 0;
    // Devices of this backend present now.
    virtual int DeviceCount() = 0;
    // Opens the device with this index (0-based within the backend); null on failure.
    virtual std::unique_ptr<IUsbConnection> Open(int index) = 0;
};

} // namespace Tessaryn::Usb
