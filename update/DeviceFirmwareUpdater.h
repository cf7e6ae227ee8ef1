#pragma once
// The scope firmware upload and the version read, over vendor control requests on a device
// object of its own (opened for each operation, closed at its end), independent of the
// acquisition's transport.
//
// The image is given in memory (read and checked once by the dialog). An optional 6-byte header
// (bytes 4-5 a little-endian number in 1000..9999) is not sent; what follows must be 1 byte to
// 65536 blocks of 256 bytes. Every outcome is one final posted message.
#include "update/UpdateTypes.h"

#include "platform/usb/UsbBackendRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn::Update {

// The pauses of the upload, in ms (tests set 0), and the bound of the preparation.
struct FirmwareTiming {
    int toggleMs = 100;
    int enableMs = 200;
    int prepareMs = 200;
    int pollMs = 10;
    int afterPrepareMs = 100;
    int closeMs = 100;
    int finalMs = 1000;
    int prepareTimeoutMs = 120000;
    int bulkTimeoutMs = 2000;
};

constexpr std::uint8_t VREQ_FW_SETUP = 0xD5;
constexpr std::uint8_t VREQ_FW_TOGGLE = 0xDA;
constexpr std::uint8_t VREQ_FW_ENABLE = 0xD4;
constexpr std::uint8_t VREQ_FW_PREPARE = 0xD6;
constexpr std::uint8_t VREQ_FW_STATUS = 0xD7;
constexpr std::uint8_t VREQ_FW_WRITE_BLOCK = 0xD2;
constexpr std::uint8_t VREQ_FW_FINISH = 0xDC;
constexpr std::uint8_t VREQ_READ_VERSION = 0xDB;

class DeviceFirmwareUpdater {
public:
    explicit DeviceFirmwareUpdater(Usb::UsbBackendRegistry& registry = Usb::UsbBackendRegistry::Instance(),
                                   FirmwareTiming timing = {});

    // The part of the file that is sent: false when it is empty or longer than 65536 blocks.
    static bool ImagePayload(const std::vector<std::uint8_t>& file, std::size_t& offset, std::size_t& length);

    // 0 no device, 1 only the controller's text read, 2 both read.
    int ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion);
    // Runs the whole upload on the calling thread, posting its messages to the sink.
    void UpdateDeviceFirmware(const std::vector<std::uint8_t>& image, IUpdateMessageSink& sink);

private:
    Usb::UsbBackendRegistry& registry_;
    FirmwareTiming timing_;
};

}  // namespace Tessaryn::Update
