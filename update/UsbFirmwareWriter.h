#pragma once
// Replaces the USB controller's boot EEPROM with a ".iic" image: loads our second-stage loader
// (an 8051 program, built into the program as Intel HEX records) into the controller's RAM with
// the controller's own 0xA0 request, starts it, sends the image to it with 0xA2 and reads it
// back. The controller boots the new firmware at its next attachment.
//
// The image is checked before the device is touched (1 byte to the EEPROM size, first byte a
// boot format 0xC0 or 0xC2); every request and its length is checked; any failure posts
// WM_USBFW_FAILED, and the device is closed in every case.
#include "update/UpdateTypes.h"

#include "platform/usb/UsbBackendRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn::Update {

constexpr std::uint8_t VREQ_LOAD_RAM = 0xA0;
constexpr std::uint8_t VREQ_EEPROM_WRITE = 0xA2;
constexpr std::uint16_t CPUCS_ADDRESS = 0xE600;

struct EepromTiming {
    int resetMs = 500;        // after holding the CPU in reset
    int loaderStartMs = 500;  // after starting the loader
    int eepromBytes = 65536;  // at most 65536 (16-bit offsets)
};

class UsbFirmwareWriter {
public:
    explicit UsbFirmwareWriter(Usb::UsbBackendRegistry& registry = Usb::UsbBackendRegistry::Instance(),
                               EepromTiming timing = {});

    // The loader's records as built into the program.
    static const std::vector<std::string>& BuiltInLoader();
    // The RAM image of Intel HEX records (every byte 0xFF where no record writes) and its end.
    // nullopt for a malformed record, a bad checksum, or data beyond 64 KiB.
    static std::optional<std::vector<std::uint8_t>> ParseLoader(const std::vector<std::string>& records,
                                                                std::size_t& imageEnd);
    static bool HexToInt(const std::string& text, int& value);
    // True for an image the EEPROM can take.
    bool CheckImage(const std::vector<std::uint8_t>& image) const;

    // Runs the whole write on the calling thread, posting its messages to the sink.
    void Write(const std::vector<std::uint8_t>& image, IUpdateMessageSink& sink,
               const std::vector<std::string>& loader = BuiltInLoader());

private:
    Usb::UsbBackendRegistry& registry_;
    EepromTiming timing_;
};

}  // namespace Tessaryn::Update
