// The capture path from the instrument to the store, in samples per second, beside memcpy of
// the same bytes: the whole step against the simulated instrument (USB layer, sample
// generation in the simulator, read, conversion, filter, push), and the host's own share of
// it (conversion, filter, push of bytes already received). Also the conversion and the
// decimation alone, in ns per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../support/MemcpyAnchor.h"
#include "core/ScopeStateStore.h"
#include "device/CalibrationTables.h"
#include "device/DeviceConfiguration.h"
#include "device/IIR.h"
#include "device/SampleConversion.h"
#include "device/ScopeDevice.h"
#include "device/UsbWinDriver.h"
#include "simulator/SimulatedInstrument.h"

namespace {

using namespace Tessaryn;

// The simulated instrument behind a device controller, programmed for the longest normal-mode
// record (time base 14: 1 M points shown, 2 M read per channel) with the first `channels` on
// and their low-pass filters on.
struct Rig {
    explicit Rig(int channels)
    {
        InitRangeCalibrationTables();
        instrument = std::make_shared<Simulator::SimulatedInstrument>();
        for (int c = 0; c < 4; ++c) {
            Simulator::SignalSpec dc;
            dc.kind = Simulator::SignalKind::Dc;
            dc.offset = 0.1 * (c + 1);
            instrument->SetChannel(c, {dc, 1.0});
        }
        registry.Add(std::make_shared<Simulator::SimulatorBackend>(instrument));
        driver = std::make_unique<CUsbWinDriver>(registry);
        holder = driver.get();
        driver->Open(0);
        device = std::make_unique<CScopeDevice>(&holder, &store);
        device->powerStepPauseMs = 0;
        InitDevice(*device);
        for (int c = 0; c < channels; ++c) {
            auto& ch = device->channelSettings[static_cast<size_t>(c)];
            ch.rangeCode = 12;
            ch.timeBaseIndex = 14;
            device->filterSettings.channels[static_cast<size_t>(c)] = {1e6f, 1, {}};
        }
        device->recordLength = RecordLength{4, L"MS"};
        UpdatePairedFlag(*device);
        SelectTimeBaseIndex(*device);
        device->normalMode = true;
        ok = ConfigureAcquisition(*device, false);
    }
    ~Rig() { device.reset(); }

    Usb::UsbBackendRegistry registry;
    std::shared_ptr<Simulator::SimulatedInstrument> instrument;
    std::unique_ptr<CUsbWinDriver> driver;
    CUsbWinDriver* holder = nullptr;
    ScopeStateStore store;
    std::unique_ptr<CScopeDevice> device;
    bool ok = false;
};

void SamplesCounters(benchmark::State& state, int64_t samplesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samplesPerIteration),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// One whole acquisition step's read against the simulator.
void BM_CaptureStepFromSimulator(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    Rig rig(channels);
    if (!rig.ok) {
        state.SkipWithError("the simulated instrument did not take the configuration");
        return;
    }
    const int64_t points = rig.device->timeBaseRecord.effectivePoints;
    const int64_t samples = points * channels;
    {
        TessarynBench::AnchoredLoop anchor(state, static_cast<size_t>(samples) * 2);
        for (auto _ : state) {
            ArmCapture(*rig.device);
            WaitCaptureDone(*rig.device);
            ReadAllChannels(*rig.device);
        }
    }
    SamplesCounters(state, samples);
    state.counters["points_per_channel"] = static_cast<double>(points);
}
BENCHMARK(BM_CaptureStepFromSimulator)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's share of a step: bytes already received are converted, filtered and pushed into
// the store, per channel, as ReadChannelData does after the transfer.
void BM_CaptureHostWork(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    Rig rig(channels);
    const int points = rig.device->timeBaseRecord.effectivePoints;
    const int bytes = points * 2;
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    for (int i = 0; i < points; ++i) {
        const auto s = static_cast<int16_t>(std::lround(800.0 * std::sin(i * 0.001)));
        raw[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(s & 0xFF);
        raw[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    CScopeDevice& d = *rig.device;
    {
        TessarynBench::AnchoredLoop anchor(state, static_cast<size_t>(bytes) * channels);
        for (auto _ : state) {
            FreeFrameLists(d);
            for (int c = 0; c < channels; ++c) {
                const int n = points;
                std::unique_ptr<float[]> values(new float[static_cast<size_t>(n)]);
                ConvertChannelSamples(d, c, 12, raw.data(), bytes, values.get(), false);
                d.peaks[static_cast<size_t>(c)] = PeakMagnitude(values.get(), n);
                CIIR::LowPassRecord(values.get(), n, 1e6, d.timeBaseRecord.effectiveRate);
                HandOverFrame(d, c, std::move(values), n / 2, false, 0);
            }
        }
    }
    SamplesCounters(state, int64_t{points} * channels);
}
BENCHMARK(BM_CaptureHostWork)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the filter (a channel whose low-pass is off).
void BM_CaptureHostWorkUnfiltered(benchmark::State& state)
{
    Rig rig(1);
    const int points = rig.device->timeBaseRecord.effectivePoints;
    const int bytes = points * 2;
    std::vector<uint8_t> raw(static_cast<size_t>(bytes), 3);
    CScopeDevice& d = *rig.device;
    {
        TessarynBench::AnchoredLoop anchor(state, static_cast<size_t>(bytes));
        for (auto _ : state) {
            FreeFrameLists(d);
            std::unique_ptr<float[]> values(new float[static_cast<size_t>(points)]);
            ConvertChannelSamples(d, 0, 12, raw.data(), bytes, values.get(), false);
            d.peaks[0] = PeakMagnitude(values.get(), points);
            HandOverFrame(d, 0, std::move(values), points / 2, false, 0);
        }
    }
    SamplesCounters(state, points);
}
BENCHMARK(BM_CaptureHostWorkUnfiltered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SamplesToValues(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<uint8_t> raw(static_cast<size_t>(n) * 2);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37);
    std::vector<float> out(static_cast<size_t>(n));
    {
        TessarynBench::AnchoredLoop anchor(state, raw.size());
        for (auto _ : state) {
            SamplesToValues(n * 2, 1.37f, 10.0f, 0.25f, raw.data(), out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    SamplesCounters(state, n);
}
BENCHMARK(BM_SamplesToValues)->Arg(1 << 16)->Arg(1 << 22);

void BM_DecimateSamplePairs(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)); // source samples
    const int ratio = static_cast<int>(state.range(1));
    std::vector<uint8_t> src(static_cast<size_t>(n) * 2, 5);
    std::vector<uint8_t> dst(src.size() / static_cast<size_t>(ratio));
    {
        TessarynBench::AnchoredLoop anchor(state, dst.size());
        for (auto _ : state) {
            DecimateSamplePairs(dst.data(), src.data(), static_cast<int>(src.size()), static_cast<int>(dst.size()));
            benchmark::DoNotOptimize(dst.data());
        }
    }
    SamplesCounters(state, static_cast<int64_t>(dst.size() / 2)); // per sample kept
}
BENCHMARK(BM_DecimateSamplePairs)->Args({1 << 20, 2})->Args({1 << 20, 10})->Args({1 << 20, 1});

} // namespace
