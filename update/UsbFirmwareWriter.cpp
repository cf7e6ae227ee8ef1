/*
 * Turns a firmware image and a list of hex records into control requests to the first USB device.
 * Write checks both inputs before it opens the device, with ParseLoader building the RAM contents
 * from the records. It then stops the controller's CPU, fills its RAM, starts the loader, sends
 * the image in pieces and compares everything once the last piece is written. Progress reaches the
 * sink in that order, and a failed step ends the run with one failure message.
 */
#include "update/UsbFirmwareWriter.h"

#include "platform/usb/UsbDevice.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>

namespace Tessaryn::Update {

namespace {

bool Request(Usb::UsbEndpoint* control, Usb::Direction direction, std::uint8_t code, std::uint16_t value,
             std::uint8_t* data, int length)
{
    // The call updates moved to the count really transferred, so a short transfer counts as a
    // failure too.
    int moved = length;
    return control->VendorRequest({direction, code, value, 0}, data, moved, 5000) && moved == length;
}

}  // namespace

UsbFirmwareWriter::UsbFirmwareWriter(Usb::UsbBackendRegistry& registry, EepromTiming timing)
    : registry_(registry), timing_(timing)
{
    // Offsets travel as 16-bit values; with at most 65536 bytes the last 4096-byte piece starts at
    // 61440, which still fits.
    timing_.eepromBytes = std::clamp(timing_.eepromBytes, 1, 65536);
}

const std::vector<std::string>& UsbFirmwareWriter::BuiltInLoader()
{
    static const std::vector<std::string> records = {
#include "LoaderRecords.inc"
    };
    return records;
}

bool UsbFirmwareWriter::HexToInt(const std::string& text, int& value)
{
    std::string t = text;
    // The prefix goes only if a digit can follow it: a bare "0x" stays whole and fails at the 'x'.
    if (t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    // Seven digits give at most 0xFFFFFFF, so the int cannot overflow.
    if (t.empty() || t.size() > 7)
        return false;
    value = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        value = value * 16 + d;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> UsbFirmwareWriter::ParseLoader(const std::vector<std::string>& records,
                                                                         std::size_t& imageEnd)
{
    std::vector<std::uint8_t> ram(65535, 0xFF);
    imageEnd = 0;
    // Each record is copied because its comment and trailing blanks are cut off before parsing.
    for (std::string record : records) {
        if (const auto comment = record.find("//"); comment != std::string::npos)
            record = record.substr(0, comment);
        while (!record.empty() && (record.back() == ' ' || record.back() == '\r' || record.back() == '\t'))
            record.pop_back();
        if (record.empty())
            continue;
        // A colon and digit pairs make an odd length; the shortest record has five bytes, hence 11
        // characters.
        if (record[0] != ':' || record.size() < 11 || record.size() % 2 == 0)
            return std::nullopt;
        std::vector<int> bytes;
        for (std::size_t i = 1; i < record.size(); i += 2) {
            int b;
            if (!HexToInt(record.substr(i, 2), b))
                return std::nullopt;
            bytes.push_back(b);
        }
        const int length = bytes[0];
        // The five extra bytes are the count, two address bytes, the type and the checksum.
        if (int(bytes.size()) != length + 5)
            return std::nullopt;
        int sum = 0;
        for (int b : bytes)
            sum += b;
        // The checksum brings the sum to a multiple of 256: ":0300000002000EED" adds up to 0x13 +
        // 0xED = 0x100, so it passes.
        if ((sum & 0xFF) != 0)
            return std::nullopt;
        const int type = bytes[3];
        if (type == 1)
            break;
        // Other record types must be well formed but add no data; their addresses are not applied.
        if (type != 0)
            continue;
        const std::size_t address = std::size_t(bytes[1] << 8 | bytes[2]);
        if (address + std::size_t(length) > ram.size())
            return std::nullopt;
        for (int i = 0; i < length; ++i)
            ram[address + std::size_t(i)] = std::uint8_t(bytes[std::size_t(4 + i)]);
        // Records may come in any order, so the end is the highest one seen, not that of the last
        // record.
        imageEnd = std::max(imageEnd, address + std::size_t(length));
    }
    return ram;
}

bool UsbFirmwareWriter::CheckImage(const std::vector<std::uint8_t>& image) const
{
    return !image.empty() && image.size() <= std::size_t(timing_.eepromBytes) && (image[0] == 0xC0 || image[0] == 0xC2);
}

void UsbFirmwareWriter::Write(const std::vector<std::uint8_t>& image, IUpdateMessageSink& sink,
                              const std::vector<std::string>& loader)
{
    if (!CheckImage(image)) {
        LOG(WARNING) << "USB firmware: an image of " << image.size() << " bytes"
                     << (image.empty() ? "" : " starting with " + std::to_string(image[0]))
                     << " is no boot image for an EEPROM of " << timing_.eepromBytes << " bytes";
        sink.Post(WM_USBFW_FAILED, 0);
        return;
    }
    std::size_t loaderEnd = 0;
    auto ram = ParseLoader(loader, loaderEnd);
    // An end of 0 means that no record carried data, so there would be nothing to start.
    if (!ram || loaderEnd == 0) {
        LOG(ERROR) << "USB firmware: the built-in loader is malformed";
        sink.Post(WM_USBFW_FAILED, 0);
        return;
    }
    Usb::UsbDevice device(registry_);
    if (device.DeviceCount() == 0 || !device.Open(0) || !device.ControlEndpoint()) {
        sink.Post(WM_USBFW_NO_DEVICE, 0);
        return;
    }
    Usb::UsbEndpoint* control = device.ControlEndpoint();
    // Closes the device before posting, so the receiver hears of the failure only after the handle
    // is released.
    auto fail = [&](const std::string& what) {
        LOG(WARNING) << "USB firmware: " << what;
        device.Close();
        sink.Post(WM_USBFW_FAILED, 0);
    };
    sink.Post(WM_USBFW_LOAD_STARTED, 0);
    std::uint8_t hold = 1;
    // Writing 1 to this register holds the CPU in reset, so it does not execute RAM that is being
    // overwritten.
    if (!Request(control, Usb::Direction::HostToDevice, VREQ_LOAD_RAM, CPUCS_ADDRESS, &hold, 1))
        return fail("the controller did not stop its CPU");
    FirmwarePause(timing_.resetMs);
    // Only the part up to loaderEnd is sent, gaps included as 0xFF; an end of 5000 gives pieces of
    // 2048, 2048 and 904 bytes.
    for (std::size_t offset = 0; offset < loaderEnd; offset += 2048) {
        const int n = int(std::min<std::size_t>(2048, loaderEnd - offset));
        if (!Request(control, Usb::Direction::HostToDevice, VREQ_LOAD_RAM, std::uint16_t(offset), ram->data() + offset, n))
            return fail("the loader was not taken at " + std::to_string(offset));
    }
    // Writing 0 releases the CPU, which then runs the loaded program.
    std::uint8_t run = 0;
    if (!Request(control, Usb::Direction::HostToDevice, VREQ_LOAD_RAM, CPUCS_ADDRESS, &run, 1))
        return fail("the controller did not start the loader");
    sink.Post(WM_USBFW_LOADER_RUNNING, 0);
    // The loader needs time to take over endpoint 0 before the first EEPROM request arrives.
    FirmwarePause(timing_.loaderStartMs);
    sink.Post(WM_USBFW_WRITE_STARTED, 0);
    std::vector<std::uint8_t> piece(4096);
    for (std::size_t offset = 0; offset < image.size(); offset += 4096) {
        const int n = int(std::min<std::size_t>(4096, image.size() - offset));
        // The request takes a writable buffer, so the const image is sent through a copy.
        std::copy_n(image.begin() + std::ptrdiff_t(offset), n, piece.begin());
        if (!Request(control, Usb::Direction::HostToDevice, VREQ_EEPROM_WRITE, std::uint16_t(offset), piece.data(), n))
            return fail("the EEPROM write at " + std::to_string(offset) + " was refused");
    }
    for (std::size_t offset = 0; offset < image.size(); offset += 4096) {
        const int n = int(std::min<std::size_t>(4096, image.size() - offset));
        // Clearing the buffer keeps bytes of an earlier piece from passing for data just read.
        std::fill(piece.begin(), piece.end(), 0);
        if (!Request(control, Usb::Direction::DeviceToHost, VREQ_EEPROM_WRITE, std::uint16_t(offset), piece.data(), n))
            return fail("the EEPROM read-back at " + std::to_string(offset) + " was refused");
        if (!std::equal(piece.begin(), piece.begin() + n, image.begin() + std::ptrdiff_t(offset)))
            return fail("the EEPROM reads back differently at " + std::to_string(offset));
    }
    // Posted only after the comparison, so it stands for a verified image and not merely for
    // accepted writes.
    sink.Post(WM_USBFW_WRITE_DONE, 0);
    device.Close();
    sink.Post(WM_USBFW_FINISHED, 0);
}

}  // namespace Tessaryn::Update
