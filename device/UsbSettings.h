#pragma once
// The USB settings of cfg_internal.ini and their application at start-up:
//
//   [USB]
//   VendorId=0x04B4              ; vendor id of the instrument's EZ-USB controller
//   ProductIds=0x8613,0x1004     ; product ids, comma-separated
//   Simulator=0                  ; 1 lists the simulated instrument as with --simulator
//   SimulatorIni=                ; settings file of the simulated instrument (optional)
//
// Start-up reads them, applies the ids to the libusb backend, and registers the simulated
// instrument (simulator/SimulatedInstrument.h) when Simulator=1 or --simulator was given.
#include <filesystem>

#include "platform/usb/LibusbBackend.h"
#include "platform/usb/UsbBackendRegistry.h"

namespace Tessaryn {

struct UsbSettings {
    Usb::LibusbBackendSettings libusb;
    bool simulator = false;
    std::filesystem::path simulatorIni; // relative paths are taken from the INI file's folder
};

// Reads the [USB] section; a missing file or key keeps the default, a value that does not
// parse is logged and keeps the default.
UsbSettings ReadUsbSettings(const std::filesystem::path& cfgInternalIni);

// Gives the libusb backend of the registry the configured ids.
void ApplyUsbSettings(const UsbSettings& settings,
                      Usb::UsbBackendRegistry& registry = Usb::UsbBackendRegistry::Instance());

} // namespace Tessaryn
