/*
 * Runs instrument firmware uploads on one worker thread and reads their settings from
 * cfg_internal.ini. StartScopeUpload and StartUsbWrite first call Join, so a new upload waits for
 * the previous one and blocks its caller meanwhile. The thread uses this object's updater_ or
 * writer_, which is why the destructor joins too; the sink passed in receives the reports.
 */
#include "update/InstrumentFirmware.h"

#include "core/ResourceConfig.h"
#include "platform/usb/UsbDevice.h"

#include <algorithm>
#include <utility>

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
    // Only the value 1 enables the writer; a missing key reads as 0.
    return ReadIniInt(programFolder / "cfg_internal.ini", L"USB", L"EepromWriter", 0) == 1;
}

FirmwareTiming InstrumentFirmware::FirmwareTimingSetting(const std::filesystem::path& programFolder)
{
    const auto file = programFolder / "cfg_internal.ini";
    FirmwareTiming t;
    // Each default in t doubles as the fallback for its key, and a negative entry becomes 0:
    // FwPollMs=-5 gives 0.
    for (auto [key, value] : {std::pair{L"FwToggleMs", &t.toggleMs}, {L"FwEnableMs", &t.enableMs},
                              {L"FwPrepareMs", &t.prepareMs}, {L"FwPollMs", &t.pollMs},
                              {L"FwAfterPrepareMs", &t.afterPrepareMs}, {L"FwCloseMs", &t.closeMs},
                              {L"FwFinalMs", &t.finalMs}, {L"FwPrepareTimeoutMs", &t.prepareTimeoutMs},
                              {L"UsbBulkTimeoutMs", &t.bulkTimeoutMs}})
        *value = std::max(0, ReadIniInt(file, L"Update", key, *value));
    return t;
}

EepromTiming InstrumentFirmware::EepromTimingSetting(const std::filesystem::path& programFolder)
{
    const auto file = programFolder / "cfg_internal.ini";
    EepromTiming t;
    t.resetMs = std::max(0, ReadIniInt(file, L"Update", L"UsbResetMs", t.resetMs));
    t.loaderStartMs = std::max(0, ReadIniInt(file, L"Update", L"UsbLoaderStartMs", t.loaderStartMs));
    t.eepromBytes = ReadIniInt(file, L"Update", L"EepromBytes", t.eepromBytes);
    return t;
}

int InstrumentFirmware::ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion)
{
    return updater_.ReadDeviceVersions(usbVersion, hardwareVersion);
}

void InstrumentFirmware::StartScopeUpload(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink)
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    Join();
    worker_ = std::thread([this, image = std::move(image), sink] {
        if (sink)
            updater_.UpdateDeviceFirmware(image, *sink);
    });
}

void InstrumentFirmware::StartUsbWrite(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink)
{
    Join();
    // The thread owns the image and a share of the sink, so both last as long as the write; with a
    // null sink nothing is written.
    worker_ = std::thread([this, image = std::move(image), sink] {
        if (sink)
            writer_.Write(image, *sink);
    });
}

bool InstrumentFirmware::UsbWriterEnabled()
{
    if (enabled_)
        return true;
    // With the setting off, writing is allowed only if the first device opens and its backend is
    // the simulator. The device is opened anew on each such call, so the answer follows what is
    // attached now.
    Usb::UsbDevice device(registry_);
    return device.DeviceCount() > 0 && device.Open(0) && device.BackendName() == "simulator";
}

void InstrumentFirmware::Join()
{
    if (worker_.joinable())
        worker_.join();
}

}  // namespace Tessaryn::Update
