#pragma once
// Plain facts about USB devices and requests, shared by every backend and the device layer.
#include <cstdint>
#include <string>

namespace Tessaryn::Usb {

// Endpoint attribute values (transfer type in bits 0-1 of bmAttributes).
inline constexpr uint8_t kAttributesControl = 0;
inline constexpr uint8_t kAttributesBulk = 2;

// Address bit 7 set: the endpoint carries data from the device to the host.
inline constexpr uint8_t kEndpointDirectionIn = 0x80;

// One entry of a device's endpoint list. Entry 0 is always the control endpoint (address 0).
struct EndpointInfo {
    uint8_t address = 0;
    uint8_t attributes = 0;
    uint16_t maxPacketSize = 0;

    bool IsBulk() const noexcept { return (attributes & 0x03) == kAttributesBulk; }
    bool IsIn() const noexcept { return (address & kEndpointDirectionIn) != 0; }
};

// What the active configuration says about the device's interfaces.
struct ConfigurationFacts {
    int interfaceCount = 0;   // interfaces of the active configuration
    int alternateSetting = 0; // alternate setting of the active interface
    int endpointCount = 0;    // endpoints of the active interface (the control endpoint not counted)
};

enum class Direction { HostToDevice, DeviceToHost };

// A vendor request on the control endpoint, addressed to the device.
struct VendorRequest {
    Direction direction = Direction::HostToDevice;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

// Default wait of a control request, in milliseconds.
inline constexpr int kControlTimeoutMs = 2000;

} // namespace Tessaryn::Usb
