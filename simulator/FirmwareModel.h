#pragma once
// The instrument's firmware paths as the update sees them, answering vendor control requests:
// - the scope firmware upload: setup, toggle, enable, prepare (busy for a few status polls),
//   256-byte blocks kept in order as the flashed image, finish; and the controller's 5-byte
//   version text;
// - the USB controller: its own RAM load request (0xA0) into 16 KiB of RAM and the CPU control
//   register at 0xE600; releasing the CPU with our second-stage loader in RAM (found by its tag)
//   starts it, after which the loader answers 0xA2 (write and read back a sized two-byte-address
//   EEPROM) and the scope firmware no longer answers until the next attachment, which boots from
//   the EEPROM.
// Failure switches: refuse one request code or one block, short control transfers, busy for
// ever, unplug after a number of requests. Not locked: the instrument calls it under its lock.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/usb/UsbTypes.h"

namespace Tessaryn::Simulator {

struct FirmwareSwitches {
    int refuseRequest = -1;  // this request code is refused
    int refuseBlock = -1;    // this block number is refused
    bool shortTransfers = false;  // control data moves one byte less than asked
    bool busyForever = false;     // the preparation never ends
    int unplugAfter = -1;         // the device goes after this many more vendor requests
};

class FirmwareModel {
public:
    static constexpr int kRamBytes = 16 * 1024;
    static constexpr uint16_t kCpuControl = 0xE600;
    // The tag our loader carries in its code.
    static constexpr const char* kLoaderTag = "TESSARYN-EEPROM-LOADER";

    explicit FirmwareModel(int eepromBytes = 64 * 1024);

    // One vendor request; false refuses it (a stall). length becomes the bytes moved. unplug is
    // set when the device should go now.
    bool Request(const Usb::VendorRequest& request, uint8_t* data, int& length, bool& unplug);
    // A new attachment: RAM is lost, the controller boots from the EEPROM.
    void Reset();

    bool LoaderRunning() const { return m_loaderRunning; }
    bool CpuHeld() const { return m_cpuHeld; }
    std::vector<uint8_t> FlashedImage() const;
    int FlashCount() const { return m_flashCount; }
    const std::vector<uint8_t>& Eeprom() const { return m_eeprom; }
    const std::vector<uint8_t>& Ram() const { return m_ram; }
    // The EEPROM content the controller booted from at the last attachment (empty: none).
    const std::vector<uint8_t>& BootImage() const { return m_bootImage; }

    std::string usbVersion = "U1.00";  // 0xDB answer, 5 bytes
    int preparePolls = 2;              // status polls that report busy after the prepare request
    FirmwareSwitches switches;

private:
    bool ScopeRequest(const Usb::VendorRequest& request, uint8_t* data, int& length);

    std::vector<uint8_t> m_ram;
    std::vector<uint8_t> m_eeprom;
    std::vector<uint8_t> m_bootImage;
    bool m_cpuHeld = false;
    bool m_loaderRunning = false;
    bool m_setup = false;
    bool m_enabled = false;
    int m_busyPolls = 0;
    std::map<uint16_t, std::vector<uint8_t>> m_blocks;   // being written
    std::map<uint16_t, std::vector<uint8_t>> m_flashed;  // after the finish request
    int m_flashCount = 0;
};

} // namespace Tessaryn::Simulator
