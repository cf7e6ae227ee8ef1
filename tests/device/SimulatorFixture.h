#pragma once
// A device controller wired to a free-running simulated instrument through a registry of its
// own, with short transfer time-outs so that failure paths finish quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ScopeStateStore.h"
#include "device/CalibrationTables.h"
#include "device/DeviceConfiguration.h"
#include "device/ScopeDevice.h"
#include "device/UsbWinDriver.h"
#include "simulator/SimulatedInstrument.h"

namespace Tessaryn::Testing {

using Simulator::CommandFrame;

class SimulatorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitRangeCalibrationTables();
        instrument = std::make_shared<Simulator::SimulatedInstrument>();
        registry.Add(std::make_shared<Simulator::SimulatorBackend>(instrument));
        driver = new CUsbWinDriver(registry);
        driver->SetTransferTimeoutMs(20);
        holder = driver;
        device = std::make_unique<CScopeDevice>(&holder, &store);
        device->statusWaitLimitMs = 200;
        device->powerStepPauseMs = 0;
        ASSERT_TRUE(driver->Open(0));
    }

    void TearDown() override
    {
        device.reset();
        delete driver;
        InitRangeCalibrationTables();
    }

    // The frames the instrument received, without the status requests.
    std::vector<CommandFrame> Frames() const
    {
        auto log = instrument->CommandLog();
        std::erase_if(log, [](const CommandFrame& f) { return f.reg == Device::REG_STATUS_REQUEST; });
        return log;
    }

    void SetChannel(int c, int rangeCode, int probe = 3, int timeBase = 10)
    {
        auto& ch = device->channelSettings[static_cast<size_t>(c)];
        ch.rangeCode = rangeCode;
        ch.probeIndex = probe;
        ch.timeBaseIndex = timeBase;
    }

    // An edge trigger on channel A (direction 0: rising).
    void SetEdgeTrigger(float level, int sweepMode)
    {
        TriggerRecord t;
        t.sweepMode = sweepMode;
        t.kind = TRIG_EDGE;
        t.level = level;
        t.direction = 0;
        CopyTriggerSettings(*device, t);
    }

    // What the acquisition stage does with the settings before configuring.
    void Prepare()
    {
        UpdatePairedFlag(*device);
        SelectTimeBaseIndex(*device);
        device->normalMode = device->timeBaseIndex < kFirstSlowTimeBase;
    }

    Usb::UsbBackendRegistry registry;
    std::shared_ptr<Simulator::SimulatedInstrument> instrument;
    CUsbWinDriver* driver = nullptr;
    CUsbWinDriver* holder = nullptr;
    ScopeStateStore store;
    std::unique_ptr<CScopeDevice> device;
};

inline std::vector<CommandFrame> Only(const std::vector<CommandFrame>& log, std::initializer_list<uint16_t> regs)
{
    std::vector<CommandFrame> out;
    for (const auto& f : log) {
        if (std::find(regs.begin(), regs.end(), f.reg) != regs.end()) out.push_back(f);
    }
    return out;
}

} // namespace Tessaryn::Testing

namespace Tessaryn::Simulator {
inline void PrintTo(const CommandFrame& f, std::ostream* os)
{
    *os << std::hex << "{0x" << f.reg << ", 0x" << f.value << "}";
}
} // namespace Tessaryn::Simulator
