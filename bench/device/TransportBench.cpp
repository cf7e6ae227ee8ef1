// One full capture's sample blocks through the transport and the simulated instrument:
// read request, bulk read of every block, the instrument generating and encoding the samples.
// Printed beside memcpy of the same bytes, measured in the same run (counter x_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ScopeStateStore.h"
#include "device/DeviceConfiguration.h"
#include "device/ScopeDevice.h"
#include "simulator/SimulatedInstrument.h"

using namespace Tessaryn;

namespace {

// Times capture plus bulk read by hand, then divides by a memcpy of an equally large buffer.
// BM_CaptureRoundTrip registers the simulated backend, opens the driver and configures the device
// once, outside the timed loop. Each round then arms, waits, requests and reads, in that order.
// MemcpySeconds supplies the average copy time that turns the loop's total into a ratio.
double MemcpySeconds(size_t bytes)
{
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    const int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        // Changing a source byte each round, with the two barriers below, keeps the compiler from
        // dropping or merging copies. The index runs to 19, so bytes must be at least 20.
        a[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_CaptureRoundTrip(benchmark::State& state)
{
    Usb::UsbBackendRegistry registry;
    auto instrument = std::make_shared<Simulator::SimulatedInstrument>();
    registry.Add(std::make_shared<Simulator::SimulatorBackend>(instrument));
    auto* driver = new CUsbWinDriver(registry);
    CUsbWinDriver* holder = driver;
    ScopeStateStore store;
    {
        // The device is given the address of holder, so this inner scope ends its life before the
        // driver is deleted.
        CScopeDevice device(&holder, &store);
        driver->Open(0);
        device.channelSettings[0].rangeCode = 12;
        device.channelSettings[0].timeBaseIndex = static_cast<int>(state.range(0));
        UpdatePairedFlag(device);
        SelectTimeBaseIndex(device);
        ConfigureAcquisition(device, false);
        // Read after the configuration calls, because the block count follows the time base: 16 at
        // index 6, 313 at index 10.
        const int blocks = device.blocksPerRead;
        std::vector<uint8_t> data(static_cast<size_t>(blocks) * Device::kSampleBlockBytes);
        double loopSeconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            ArmCapture(device);
            WaitCaptureDone(device);
            RequestChannelData(device, 0, blocks);
            int length = static_cast<int>(data.size());
            ReadDataBlock(&holder, data.data(), &length, kTransferRetries);
            benchmark::DoNotOptimize(data.data());
            loopSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const double perIteration = MemcpySeconds(data.size());
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
        state.counters["bytes"] = static_cast<double>(data.size());
        state.counters["memcpy_us"] = perIteration * 1e6;
        // 0.5 s over 10 rounds is 0.05 s each; against a copy of 0.001 s the counter reads 50.
        state.counters["x_memcpy"] = loopSeconds / static_cast<double>(state.iterations()) / perIteration;
    }
    delete driver;
}

} // namespace

// Time bases 6 (16000 points, 16 blocks), 10 (320000 points, 313 blocks), 12 (1600000 points).
BENCHMARK(BM_CaptureRoundTrip)->Arg(6)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
