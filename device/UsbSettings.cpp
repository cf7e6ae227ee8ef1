/*
 * Turns the USB section of the settings file into a UsbSettings value and, as a separate step,
 * passes the ids to the libusb backend. A key that is absent or empty leaves its field at the
 * default, so the result can be applied even without a file.
 */
#include "device/UsbSettings.h"

#include <glog/logging.h>

#include "core/ResourceConfig.h"

namespace Tessaryn {

namespace {
// Characters outside ASCII become '?' instead of being dropped, so a stray one cannot silently
// join the digits around it.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}
} // namespace

UsbSettings ReadUsbSettings(const std::filesystem::path& file)
{
    UsbSettings settings;
    const std::string vendor = Narrow(ReadIniString(file, L"USB", L"VendorId"));
    if (!vendor.empty() && !settings.libusb.ParseVendorId(vendor)) {
        LOG(WARNING) << "cfg_internal.ini [USB] VendorId=" << vendor << " is not an id; using the default";
    }
    const std::string products = Narrow(ReadIniString(file, L"USB", L"ProductIds"));
    if (!products.empty() && !settings.libusb.ParseProductIds(products)) {
        LOG(WARNING) << "cfg_internal.ini [USB] ProductIds=" << products << " is not a list of ids; using the default";
    }
    settings.simulator = ReadIniInt(file, L"USB", L"Simulator", 0) != 0;
    const std::wstring ini = ReadIniString(file, L"USB", L"SimulatorIni");
    if (!ini.empty()) {
        std::filesystem::path path(ini);
        settings.simulatorIni = path.is_relative() ? file.parent_path() / path : path;
    }
    return settings;
}

void ApplyUsbSettings(const UsbSettings& settings, Usb::UsbBackendRegistry& registry)
{
    // Without a registered backend of this type the cast gives null and the ids are passed over
    // silently.
    if (auto backend = std::dynamic_pointer_cast<Usb::LibusbBackend>(registry.Find(Usb::LibusbBackend::kName))) {
        backend->SetSettings(settings.libusb);
    }
}

} // namespace Tessaryn
