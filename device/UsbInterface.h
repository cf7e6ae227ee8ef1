#pragma once
// The transport the device controller talks through: bulk reads and writes with retries,
// open and close by device index, the device count and names.
#include <cstdint>
#include <string>

namespace Tessaryn {

class CUsbInterface {
public:
    virtual ~CUsbInterface() = default;
    // One bulk read of *length bytes from the data endpoint (dataEndpoint) or the status
    // endpoint; on return *length holds the bytes received.
    virtual bool Read(uint8_t* buffer, int* length, int retries, bool dataEndpoint) = 0;
    // One bulk write of *length bytes to the command endpoint.
    virtual bool Write(uint8_t* buffer, int* length, int retries) = 0;
    virtual bool VendorReset() = 0;
    virtual bool Open(int deviceIndex) = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    virtual std::string GetDeviceName(int deviceIndex, bool closeAfter) = 0;
    virtual int GetDeviceCount() = 0;
    virtual bool LastTransferOk() = 0;
};

} // namespace Tessaryn
