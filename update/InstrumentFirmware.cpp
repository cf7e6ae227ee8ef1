#include "update/InstrumentFirmware.h"

#include "core/ResourceConfig.h"
#include "platform/usb/UsbDevice.h"

namespace Tessaryn::Update {

InstrumentFirmware::InstrumentFirmware(bool eepromWriterEnabled, Usb::UsbBackendRegistry& registry,
                                       FirmwareTiming firmwareTiming, EepromTiming eepromTiming)
    : enabled_(eepromWriterEnabled), registry_(registry), updater_(registry, firmwareTiming),
      writer_(registry, eepromTiming)
{
}

InstrumentFirmware::~InstrumentFirmware() { Join(); }

bool InstrumentFirmware::EepromWriterSetting(const std::filesystem::path& programFolder)
{
    return ReadIniInt(programFolder / "cfg_internal.ini", L"USB", L"EepromWriter", 0) == 1;
}

int InstrumentFirmware::ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion)
{
    return updater_.ReadDeviceVersions(usbVersion, hardwareVersion);
}

void InstrumentFirmware::StartScopeUpload(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink)
{
    Join();
    worker_ = std::thread([this, image = std::move(image), sink] {
        if (sink)
            updater_.UpdateDeviceFirmware(image, *sink);
    });
}

void InstrumentFirmware::StartUsbWrite(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink)
{
    Join();
    worker_ = std::thread([this, image = std::move(image), sink] {
        if (sink)
            writer_.Write(image, *sink);
    });
}

bool InstrumentFirmware::UsbWriterEnabled()
{
    if (enabled_)
        return true;
    Usb::UsbDevice device(registry_);
    return device.DeviceCount() > 0 && device.Open(0) && device.BackendName() == "simulator";
}

void InstrumentFirmware::Join()
{
    if (worker_.joinable())
        worker_.join();
}

}  // namespace Tessaryn::Update
