/*
 * Simulates how the instrument answers vendor requests during a firmware update. Request applies
 * the failure switches, then handles the controller's RAM load and the loader's EEPROM access
 * itself and passes other codes to ScopeRequest while no loader runs. The scope upload is a small
 * state machine: setup, enable, prepare, blocks, finish. Reset stands for a new attachment and
 * clears the running state, while the EEPROM and the flashed blocks survive.
 */
#include "simulator/FirmwareModel.h"

#include <algorithm>
#include <cstring>

namespace Tessaryn::Simulator {

// At least one byte of EEPROM is kept because Reset reads the first. The fill value 0xFF is not a
// boot format byte, so an unwritten EEPROM gives an empty boot image.
FirmwareModel::FirmwareModel(int eepromBytes)
    : m_ram(kRamBytes, 0), m_eeprom(std::size_t(std::max(eepromBytes, 1)), 0xFF)
{
}

void FirmwareModel::Reset()
{
    std::fill(m_ram.begin(), m_ram.end(), 0);
    m_cpuHeld = false;
    m_loaderRunning = false;
    m_setup = m_enabled = false;
    m_busyPolls = 0;
    m_blocks.clear();
    // The boot ROM loads the EEPROM only when it starts with a boot format byte.
    if (m_eeprom[0] == 0xC0 || m_eeprom[0] == 0xC2)
        m_bootImage = m_eeprom;
    else
        m_bootImage.clear();
}

std::vector<uint8_t> FirmwareModel::FlashedImage() const
{
    std::vector<uint8_t> image;
    // The map walks in block number order and gaps are closed up: blocks 0 and 2 alone give 512
    // bytes, with block 2 at offset 256.
    for (const auto& [block, bytes] : m_flashed)
        image.insert(image.end(), bytes.begin(), bytes.end());
    return image;
}

bool FirmwareModel::Request(const Usb::VendorRequest& request, uint8_t* data, int& length, bool& unplug)
{
    unplug = false;
    // With unplugAfter at 2, two requests pass this check and the third unplugs. The counter then
    // stands at -1, which turns the switch off.
    if (switches.unplugAfter >= 0 && switches.unplugAfter-- == 0) {
        unplug = true;
        length = 0;
        return false;
    }
    if (request.request == switches.refuseRequest) {
        length = 0;
        return false;
    }
    const bool toDevice = request.direction == Usb::Direction::HostToDevice;
    // Handlers overwrite length, so the asked size is saved for the short transfer switch below.
    const int asked = length;
    bool ok = false;
    if (request.request == 0xA0) {
        // The controller's own RAM load: RAM below 16 KiB, or the CPU control register.
        if (!toDevice || length <= 0 || !data) {
            ok = false;
        } else if (request.value == kCpuControl) {
            ok = length == 1;
            if (ok) {
                const bool hold = (data[0] & 1) != 0;
                // The tag is looked for only when the CPU goes from held to released, so the
                // loader must be in RAM by then. A release without the tag leaves no loader
                // running.
                if (m_cpuHeld && !hold) {
                    const std::string tag = kLoaderTag;
                    m_loaderRunning = std::search(m_ram.begin(), m_ram.end(), tag.begin(), tag.end()) != m_ram.end();
                }
                m_cpuHeld = hold;
            }
        } else {
            // RAM can be loaded only while the CPU is held. The range may end exactly at 16384:
            // one byte at 0x3FFF is taken, two are refused.
            ok = m_cpuHeld && request.value + length <= kRamBytes;
            if (ok)
                std::memcpy(m_ram.data() + request.value, data, std::size_t(length));
        }
    } else if (request.request == 0xA2) {
        // Our loader: the EEPROM at the given offset.
        ok = m_loaderRunning && length > 0 && data && std::size_t(request.value) + std::size_t(length) <= m_eeprom.size();
        if (ok) {
            if (toDevice)
                std::memcpy(m_eeprom.data() + request.value, data, std::size_t(length));
            else
                std::memcpy(data, m_eeprom.data() + request.value, std::size_t(length));
        }
    } else if (!m_loaderRunning) {
        ok = ScopeRequest(request, data, length);
    }
    if (!ok) {
        length = 0;
        return false;
    }
    // The request has already taken full effect here; only the reported count shrinks, so a stored
    // block of 256 bytes reports 255.
    if (switches.shortTransfers && asked > 0)
        length = asked - 1;
    return true;
}

bool FirmwareModel::ScopeRequest(const Usb::VendorRequest& request, uint8_t* data, int& length)
{
    const bool toDevice = request.direction == Usb::Direction::HostToDevice;
    switch (request.request) {
    case 0xD5:  // setup
        if (!toDevice)
            return false;
        m_setup = true;
        length = 0;
        return true;
    case 0xDA:  // toggle
        if (!toDevice)
            return false;
        length = 0;
        return true;
    case 0xD4:  // enable
        // Enabling needs an earlier setup; a refused enable also clears a previous one.
        m_enabled = toDevice && m_setup;
        length = 0;
        return m_enabled;
    case 0xD6:  // prepare
        if (!toDevice || !m_enabled)
            return false;
        m_busyPolls = preparePolls;
        m_blocks.clear();
        length = 0;
        return true;
    case 0xD7:  // status
        if (toDevice || length < 1 || !data)
            return false;
        // The answer is set before the count goes down, so preparePolls = 2 reads as 1, 1, then 0.
        data[0] = (switches.busyForever || m_busyPolls > 0) ? 1 : 0;
        if (m_busyPolls > 0)
            --m_busyPolls;
        length = 1;
        return true;
    case 0xD2:  // one block
        if (int(request.value) == switches.refuseBlock) {
            // A refused block ends the programming: nothing of it is flashed.
            m_blocks.clear();
            m_enabled = false;
            return false;
        }
        if (!toDevice || !m_enabled || length != 256 || !data)
            return false;
        // A block sent twice replaces its earlier bytes, and the order of arrival does not matter.
        m_blocks[request.value].assign(data, data + 256);
        return true;
    case 0xDC:  // finish
        if (!toDevice)
            return false;
        // A finish without blocks keeps the former image and count. With blocks, the new set
        // replaces the old one whole instead of merging with it.
        if (!m_blocks.empty()) {
            m_flashed = m_blocks;
            m_blocks.clear();
            ++m_flashCount;
        }
        m_enabled = false;
        length = 0;
        return true;
    case 0xDB: {  // the controller's version text
        if (toDevice || !data)
            return false;
        // At most five bytes are answered, and a shorter version text is padded with zeros: "U1"
        // gives U, 1, 0, 0, 0.
        const int n = std::min<int>(length, 5);
        std::memset(data, 0, std::size_t(n));
        std::memcpy(data, usbVersion.data(), std::min<std::size_t>(usbVersion.size(), std::size_t(n)));
        length = n;
        return true;
    }
    default:
        return false;
    }
}

} // namespace Tessaryn::Simulator
