/*
 * Writes small ini files to a temporary folder and checks what is read from them, that a libusb
 * backend in the registry takes the settings over, and which defaults remain for a bad value or a
 * missing file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "device/UsbSettings.h"

using namespace Tessaryn;

TEST(UsbSettings, ReadFromCfgInternalAndAppliedToLibusb)
{
    const auto folder = std::filesystem::temp_directory_path() / "tessaryn-usb-settings-test";
    std::filesystem::create_directories(folder);
    const auto file = folder / "cfg_internal.ini";
    {
        std::ofstream out(file);
        // The VendorId under [Other] must be ignored, while the lower-case [usb] and vendorid must
        // still match.
        out << "[Other]\nVendorId=0x1111\n[usb]\nvendorid = 0x04b5\nProductIds=0x0001, 0x0002\nSimulator=1\nSimulatorIni=sim.ini\n";
    }
    UsbSettings s = ReadUsbSettings(file);
    EXPECT_EQ(s.libusb.vendorId, 0x04B5);
    EXPECT_EQ(s.libusb.productIds, (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(s.simulator);
    EXPECT_EQ(s.simulatorIni, folder / "sim.ini");

    Usb::UsbBackendRegistry registry;
    auto backend = std::make_shared<Usb::LibusbBackend>();
    registry.Add(backend);
    ApplyUsbSettings(s, registry);
    EXPECT_EQ(backend->Settings().vendorId, 0x04B5);

    {
        // Reopening truncates the file, so Simulator=1 is gone.
        std::ofstream out(file);
        out << "[USB]\nVendorId=nonsense\n";
    }
    s = ReadUsbSettings(file);
    EXPECT_EQ(s.libusb.vendorId, 0x04B4); // a bad value keeps the default
    EXPECT_FALSE(s.simulator);
    s = ReadUsbSettings(folder / "missing.ini");
    EXPECT_EQ(s.libusb.productIds, (std::vector<uint16_t>{0x8613, 0x1004}));
    std::filesystem::remove_all(folder);
}
