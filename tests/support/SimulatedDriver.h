#pragma once
// A USB driver whose only device is a free-running simulated instrument, already open, with
// the calibration tables reset before and after (they are process-wide).
#include <gtest/gtest.h>

#include <memory>

#include "device/CalibrationTables.h"
#include "device/UsbWinDriver.h"
#include "platform/usb/UsbBackendRegistry.h"
#include "simulator/SimulatedInstrument.h"

namespace Tessaryn::Testing {

struct SimulatedDriver {
    explicit SimulatedDriver(int transferTimeoutMs)
    {
        InitRangeCalibrationTables();
        instrument = std::make_shared<Simulator::SimulatedInstrument>();
        registry.Add(std::make_shared<Simulator::SimulatorBackend>(instrument));
        driver = std::make_unique<CUsbWinDriver>(registry);
        driver->SetTransferTimeoutMs(transferTimeoutMs);
        holder = driver.get();
        opened = driver->Open(0);
    }
    ~SimulatedDriver()
    {
        driver.reset();
        InitRangeCalibrationTables();
    }
    SimulatedDriver(const SimulatedDriver&) = delete;
    SimulatedDriver& operator=(const SimulatedDriver&) = delete;

    Usb::UsbBackendRegistry registry;
    std::shared_ptr<Simulator::SimulatedInstrument> instrument;
    std::unique_ptr<CUsbWinDriver> driver;
    CUsbWinDriver* holder = nullptr; // what the device controller reaches the driver through
    bool opened = false;
};

} // namespace Tessaryn::Testing
