#pragma once
// The dialog's instrument side on the USB layer: versions, the scope firmware upload and the USB
// controller's EEPROM writer, each upload on a thread of its own (one at a time, joined before
// the next starts and when the dialog ends).
#include "update/DeviceFirmwareUpdater.h"
#include "update/UpdateDialogModel.h"
#include "update/UsbFirmwareWriter.h"

#include <thread>

namespace Tessaryn::Update {

class InstrumentFirmware : public IFirmwareDevices {
public:
    // eepromWriterEnabled: [USB] EepromWriter=1 in cfg_internal.ini; the simulated instrument is
    // always writable.
    InstrumentFirmware(bool eepromWriterEnabled, Usb::UsbBackendRegistry& registry = Usb::UsbBackendRegistry::Instance(),
                       FirmwareTiming firmwareTiming = {}, EepromTiming eepromTiming = {});
    ~InstrumentFirmware() override;

    // The settings as the program reads them from cfg_internal.ini: [USB] EepromWriter, and the
    // firmware steps' pauses and bounds in [Update] (FwToggleMs, FwEnableMs, FwPrepareMs,
    // FwPollMs, FwAfterPrepareMs, FwCloseMs, FwFinalMs, FwPrepareTimeoutMs, UsbBulkTimeoutMs,
    // UsbResetMs, UsbLoaderStartMs, EepromBytes); a missing key keeps its default.
    static bool EepromWriterSetting(const std::filesystem::path& programFolder);
    static FirmwareTiming FirmwareTimingSetting(const std::filesystem::path& programFolder);
    static EepromTiming EepromTimingSetting(const std::filesystem::path& programFolder);

    int ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion) override;
    void StartScopeUpload(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink) override;
    void StartUsbWrite(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink) override;
    bool UsbWriterEnabled() override;
    void Join() override;

private:
    bool enabled_;
    Usb::UsbBackendRegistry& registry_;
    DeviceFirmwareUpdater updater_;
    UsbFirmwareWriter writer_;
    std::thread worker_;
};

}  // namespace Tessaryn::Update
