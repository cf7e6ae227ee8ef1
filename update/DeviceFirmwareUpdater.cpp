/*
 * Reads the scope's version texts and uploads new firmware through vendor control requests. Both
 * operations open their own device object and use the small helpers at the top, which turn a
 * missing endpoint or a short transfer into a plain false. The upload is a strict sequence: the
 * image is checked, the device is set up and enabled, preparation is polled until the busy bit
 * clears, the blocks are written in order, and the closing requests follow. Progress and the
 * outcome go out only as messages to the sink, so the caller needs no return value.
 */
#include "update/DeviceFirmwareUpdater.h"

#include "platform/usb/UsbDevice.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Tessaryn::Update {

namespace {

// One vendor request; true only when the device took it and moved all the bytes.
bool Vendor(Usb::UsbEndpoint* control, Usb::Direction direction, std::uint8_t code, std::uint16_t value,
            std::uint8_t* data = nullptr, int length = 0)
{
    // The length goes in as the wanted count and comes back as the moved count, so a short
    // transfer counts as a failure even when the request itself was accepted.
    int moved = length;
    if (!control || !control->VendorRequest({direction, code, value, 0}, data, moved))
        return false;
    return moved == length;
}

bool ToDevice(Usb::UsbEndpoint* control, std::uint8_t code, std::uint16_t value, std::uint8_t* data = nullptr,
              int length = 0)
{
    return Vendor(control, Usb::Direction::HostToDevice, code, value, data, length);
}

// One bulk transfer bounded in time; a transfer that does not end in time is cancelled and
// waited for, so the buffer is free on return.
bool Bulk(Usb::UsbEndpoint* endpoint, std::uint8_t* buffer, int& length, int timeoutMs)
{
    auto op = endpoint->BeginTransfer(buffer, length);
    if (!op)
        return false;
    // Both results are taken before they are combined. Writing the two calls in one && expression
    // would skip the finish after a timeout, and the transfer could still use a buffer on the
    // caller's stack.
    const bool done = Usb::UsbEndpoint::WaitForTransfer(*op, timeoutMs);
    const bool ok = Usb::UsbEndpoint::FinishTransfer(*op, length);
    return done && ok;
}

// The search starts at index 1, so the endpoint at index 0 is never considered. In a USB address
// bit 7 is the direction: 0x02 is endpoint 2 towards the device, 0x84 is endpoint 4 towards the
// host.
Usb::UsbEndpoint* FindBulk(Usb::UsbDevice& device, std::uint8_t address)
{
    for (int i = 1; i < device.EndpointCount(); ++i) {
        auto* e = device.EndpointAt(i);
        if (e && e->IsBulk() && e->Address() == address)
            return e;
    }
    return nullptr;
}

}  // namespace

DeviceFirmwareUpdater::DeviceFirmwareUpdater(Usb::UsbBackendRegistry& registry, FirmwareTiming timing)
    : registry_(registry), timing_(timing)
{
}

bool DeviceFirmwareUpdater::ImagePayload(const std::vector<std::uint8_t>& file, std::size_t& offset,
                                         std::size_t& length)
{
    offset = 0;
    if (file.size() >= 6) {
        // For example, bytes 4-5 of E8 03 give 1000, so sending starts at byte 6. A file shorter
        // than 6 bytes is not looked at for a header and is sent whole.
        const unsigned tag = unsigned(file[4]) | (unsigned(file[5]) << 8);
        if (tag >= 1000 && tag <= 9999)
            offset = 6;
    }
    length = file.size() - offset;
    // A file of just the 6-byte header leaves length 0 and is rejected. The upper bound of
    // 16777216 bytes keeps the last block number at 65535, the largest that fits the request's
    // 16-bit value.
    return length >= 1 && length <= std::size_t(65536) * 256;
}

int DeviceFirmwareUpdater::ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion)
{
    Usb::UsbDevice device(registry_);
    if (device.DeviceCount() == 0 || !device.Open(0))
        return 0;
    Usb::UsbEndpoint* control = device.ControlEndpoint();
    Usb::UsbEndpoint* out = FindBulk(device, 0x02);
    Usb::UsbEndpoint* in = FindBulk(device, 0x84);
    if (!control || !out || !in)
        return 0;
    std::uint8_t buffer[512] = {};
    int length = 5;
    control->VendorRequest({Usb::Direction::DeviceToHost, VREQ_READ_VERSION, 0, 0}, buffer, length);
    std::string text(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), 5));
    usbVersion = std::wstring(text.begin(), text.end());
    std::uint8_t query[8] = {0x55, 0xAA, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x55};
    int n = 8;
    // From here on the text version is already stored, so a failing query or answer returns 1 and
    // leaves hardwareVersion untouched.
    if (!Bulk(out, query, n, timing_.bulkTimeoutMs) || n != 8)
        return 1;
    std::fill(std::begin(buffer), std::end(buffer), 0);
    n = 512;
    if (!Bulk(in, buffer, n, timing_.bulkTimeoutMs) || n < 4)
        return 1;
    char hex[9];
    // The answer's first four bytes are printed last byte first: 01 02 03 04 becomes "04030201".
    // That is why fewer than 4 bytes are refused above.
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", buffer[3], buffer[2], buffer[1], buffer[0]);
    hardwareVersion = std::wstring(hex, hex + 8);
    return 2;
}

void DeviceFirmwareUpdater::UpdateDeviceFirmware(const std::vector<std::uint8_t>& image, IUpdateMessageSink& sink)
{
    Usb::UsbDevice device(registry_);
    if (device.DeviceCount() == 0 || !device.Open(0) || !device.ControlEndpoint()) {
        sink.Post(WM_FW_NO_DEVICE, 0);
        return;
    }
    std::size_t offset = 0, length = 0;
    // The image is checked before the first vendor request, so an unusable file ends the update
    // without the device having been told to prepare.
    if (!ImagePayload(image, offset, length)) {
        LOG(WARNING) << "scope firmware: an image of " << image.size() << " bytes has nothing to send or is too long";
        sink.Post(WM_FW_FILE_ERROR, 0);
        return;
    }
    Usb::UsbEndpoint* control = device.ControlEndpoint();
    if (!ToDevice(control, VREQ_FW_SETUP, 0)) {
        sink.Post(WM_FW_START_FAILED, 0);
        return;
    }
    ToDevice(control, VREQ_FW_TOGGLE, 0);
    FirmwarePause(timing_.toggleMs);
    ToDevice(control, VREQ_FW_TOGGLE, 1);
    if (!ToDevice(control, VREQ_FW_ENABLE, 1)) {
        sink.Post(WM_FW_START_FAILED, 0);
        return;
    }
    FirmwarePause(timing_.enableMs);
    if (!ToDevice(control, VREQ_FW_PREPARE, 1)) {
        sink.Post(WM_FW_PREPARE_FAILED, 0);
        return;
    }
    sink.Post(WM_FW_PREPARE_STARTED, 0);
    FirmwarePause(timing_.prepareMs);
    // A steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing_.prepareTimeoutMs);
    int counter = 0;
    for (;;) {
        std::uint8_t status = 0;
        if (!Vendor(control, Usb::Direction::DeviceToHost, VREQ_FW_STATUS, 0, &status, 1)) {
            sink.Post(WM_FW_PREPARE_FAILED, 0);
            return;
        }
        counter += 6;
        // The preparation reports no real progress, so each poll adds 6 hundredths of a percent:
        // the 17th poll gives 102 / 100 = 1. The cap holds it at 100 when the wait is long.
        sink.Post(WM_FW_PROGRESS, std::uintptr_t(std::min(counter / 100, 100)));
        if ((status & 1) == 0)
            break;
        // The deadline is tested only after a busy answer, so a device that is ready at the last
        // poll still goes on to the write.
        if (std::chrono::steady_clock::now() >= deadline) {
            LOG(WARNING) << "scope firmware: the device stayed busy preparing";
            sink.Post(WM_FW_PREPARE_FAILED, 0);
            return;
        }
        FirmwarePause(timing_.pollMs);
    }
    sink.Post(WM_FW_PROGRESS, 100);
    sink.Post(WM_FW_PREPARE_DONE, 0);
    FirmwarePause(timing_.afterPrepareMs);
    sink.Post(WM_FW_WRITE_STARTED, 0);

    bool written = true;
    const std::size_t blocks = (length + 255) / 256;
    for (std::size_t b = 0; b < blocks; ++b) {
        // A fresh zeroed buffer for each block pads a short last one: 257 bytes make two blocks,
        // the second with 1 byte of data and 255 zeros.
        std::uint8_t block[256] = {};
        const std::size_t take = std::min<std::size_t>(256, length - b * 256);
        std::copy_n(image.begin() + std::ptrdiff_t(offset + b * 256), take, block);
        if (!ToDevice(control, VREQ_FW_WRITE_BLOCK, std::uint16_t(b), block, 256)) {
            LOG(WARNING) << "scope firmware: block " << b << " refused";
            written = false;
            break;
        }
        // The last block counts as full, hence the cap: 1000 bytes in 4 blocks report 25, 51, 76
        // and then 102 cut to 100.
        sink.Post(WM_FW_PROGRESS, std::uintptr_t(std::min<std::size_t>((b + 1) * 256 * 100 / length, 100)));
    }
    if (written)
        sink.Post(WM_FW_PROGRESS, 100);

    // The closing requests run after a refused block too. Their own results do not change the
    // outcome, which depends on the block writes alone.
    if (!ToDevice(control, VREQ_FW_SETUP, 0))
        ToDevice(control, VREQ_FW_TOGGLE, 0);
    FirmwarePause(timing_.closeMs);
    ToDevice(control, VREQ_FW_TOGGLE, 1);
    FirmwarePause(timing_.closeMs);
    ToDevice(control, VREQ_FW_FINISH, 1);
    FirmwarePause(timing_.finalMs);
    // The device is closed before the final message, so whoever reacts to that message does not
    // find it still held here.
    device.Close();
    sink.Post(written ? WM_FW_SUCCEEDED : WM_FW_WRITE_FAILED, 0);
}

}  // namespace Tessaryn::Update
