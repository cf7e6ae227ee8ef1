#pragma once
// The backend for a real instrument: EZ-USB controllers found through libusb-1.0 by vendor
// and product id. It is kept thin: enumeration, open and claim of interface 0, the endpoint
// list of its alternate setting 0, vendor requests and asynchronous bulk transfers served by
// one event thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/usb/UsbBackend.h"

struct libusb_context;

namespace Tessaryn::Usb {

// Which USB devices count as instruments. Read from cfg_internal.ini ([USB] VendorId,
// ProductIds) by start-up; the defaults are the EZ-USB ids.
struct LibusbBackendSettings {
    uint16_t vendorId = 0x04B4;
    std::vector<uint16_t> productIds = {0x8613, 0x1004};

    // Fills the ids from setting texts: one hexadecimal id ("0x04B4" or "04b4") for
    // the vendor, a comma- or blank-separated list for the products. A text that does not
    // parse leaves the current value; false then.
    bool ParseVendorId(std::string_view text);
    bool ParseProductIds(std::string_view text);
};

// Parses one id as the settings write it; false when it is not a 16-bit number.
bool ParseUsbId(std::string_view text, uint16_t& id);

class LibusbBackend : public IUsbBackend {
public:
    static constexpr const char* kName = "libusb";

    explicit LibusbBackend(LibusbBackendSettings settings = {});
    ~LibusbBackend() override;

    std::string Name() const override { return kName; }
    int DeviceCount() override;
    std::unique_ptr<IUsbConnection> Open(int index) override;

    void SetSettings(const LibusbBackendSettings& settings);
    LibusbBackendSettings Settings() const;
    // False when libusb could not be initialised (the backend then lists no device).
    bool Available();

private:
    bool EnsureContext();
    bool Matches(uint16_t vendor, uint16_t product) const;

    mutable std::mutex m_mutex;
    LibusbBackendSettings m_settings;
    libusb_context* m_context = nullptr;
    bool m_initTried = false;
    std::atomic<bool> m_stopEvents{false};
    std::atomic<int> m_openConnections{0};
    std::thread m_eventThread;
};

} // namespace Tessaryn::Usb
