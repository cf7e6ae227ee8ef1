// Long captures decoded by our decoders and by sigrok-cli in the same run. sigrok decodes a
// shorter slice of the same samples (its speed is per sample, process start included); each
// benchmark reports our samples per second, sigrok's, and the ratio ("x_sigrok").
#include "DecodeHarness.h"
#include "LiveShare.h"
#include "SigrokRunner.h"
#include "decode/ProtocolRunners.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace Tessaryn::TestKit {
namespace {

// Measures decoding throughput for UART, SPI, I2C at two clock rates and 1-Wire on synthetic
// signals. DecodeLong asks Get for the named capture, which one of the Make functions builds once:
// traffic is encoded, rendered to samples and paired with a decoder configuration, and its opening
// slice is thresholded for sigrok. Our decoder then runs over the whole capture repeatedly, while
// SigrokRate times sigrok once per name and keeps the result. The channel numbers in the
// configuration and in sigrok's option string must name the same lines, or the two decoders read
// different signals.
constexpr std::size_t kSamples = 10'000'000;
constexpr std::size_t kSigrokSlice = 2'000'000;

struct Capture {
    Lines lines;
    int32_t rate = 0;
    LogicCapture logic;  // the sigrok slice, thresholded with the decoder's rule
    std::string pd, ann;
    DecodeChannelConfig config;
};

// Decodes the capture in place, as the decoding stage does (no copies of the samples).
DecodedPackets DecodeCapture(const Capture& c)
{
    // Entries are filled by channel number and a channel without samples keeps its default source,
    // so the numbers in the settings still match. The sources point into c, which has to outlive
    // the decode.
    Decode::ChannelSource src[4];
    for (int ch = 0; ch < 4; ++ch) {
        if (!c.lines.ch[ch].empty()) {
            src[ch] = {c.lines.ch[ch].data(), static_cast<int32_t>(c.lines.ch[ch].size()), 1, 0};
        }
    }
    DecodedPackets out;
    RunProtocolDecoder(c.config, src, c.rate, out);
    return out;
}

template <typename Group>
DecodeChannelConfig ConfigWith(int32_t protocol, Group DecodeProtocolSettings::*group, const Group& s)
{
    DecodeChannelConfig cfg;
    cfg.enabled = 1;
    cfg.protocolId = protocol;
    cfg.settings.*group = s;
    return cfg;
}

Lines Slice(const Lines& l, std::size_t n)
{
    Lines out;
    for (int c = 0; c < 4; ++c) {
        if (!l.ch[c].empty()) {
            out.ch[c].assign(l.ch[c].begin(), l.ch[c].begin() + static_cast<std::ptrdiff_t>(std::min(n, l.ch[c].size())));
        }
    }
    return out;
}

Capture MakeUart()
{
    Capture c;
    c.rate = 1'000'000;
    UartFormat f{115200};
    std::vector<uint32_t> bytes;
    const std::size_t count = static_cast<std::size_t>(kSamples / (c.rate / f.baud) / 11.5) + 10;
    for (std::size_t i = 0; i < count; ++i) {
        // Since 37 is odd, the values 11, 48, 85 and so on pass through all 256 bytes before one
        // repeats.
        bytes.push_back(static_cast<uint32_t>((i * 37 + 11) & 0xFF));
    }
    c.lines.ch[0] = Render(EncodeUart(f, bytes, 3, 1.5).line, RenderAt(c.rate, 0, 0.05), kSamples);
    const UartDecodeSettings s = UartSettingsFor(f, 1.65f);
    c.config = ConfigWith(SERIAL_PROTOCOL_UART, &DecodeProtocolSettings::uart, s);
    c.logic = {{Threshold(Slice(c.lines, kSigrokSlice).ch[0], 1.65f, false)}, static_cast<double>(c.rate)};
    c.pd = "uart:rx=0:baudrate=115200";
    c.ann = "uart=rx-data";
    return c;
}

Capture MakeSpi()
{
    Capture c;
    c.rate = 10'000'000;
    SpiFormat f{1e6};
    std::vector<SpiWord> words;
    // A bit is 10 samples at 10 MS/s and 1 MHz; with 11 bit times allowed per word, this gives
    // 90909 words and 10 to spare.
    const std::size_t count = kSamples / (10 * 11) + 10;
    for (std::size_t i = 0; i < count; ++i) {
        words.push_back({(i * 29 + 3) & 0xFF, 8});
    }
    const SpiSignal sig = EncodeSpi(f, words, 1.5);
    c.lines = RenderLines({&sig.data, &sig.clock, &sig.select}, RenderAt(c.rate));
    // RenderLines is given no length, so longer lines are cut here. The unused fourth line is
    // empty and passes the check untouched.
    for (auto& ch : c.lines.ch) {
        if (ch.size() > kSamples) ch.resize(kSamples);
    }
    SpiDecodeSettings s;
    s.data = {0, 1.65f, 0, {}, 0.0f};
    s.clock = {1, 1.65f, 0, {}, 0.0f};
    s.selectSourceChannel = 2;
    s.selectThreshold1 = 1.65f;
    s.bitOrder = 1;
    c.config = ConfigWith(SERIAL_PROTOCOL_SPI, &DecodeProtocolSettings::spi, s);
    const Lines sl = Slice(c.lines, kSigrokSlice);
    // The last argument is true here and for I2C, false for UART and 1-Wire; it has to follow our
    // decoder's rule for the protocol, or the two decoders could see different levels.
    c.logic = {{Threshold(sl.ch[0], 1.65f, true), Threshold(sl.ch[1], 1.65f, true), Threshold(sl.ch[2], 1.65f, true)},
               static_cast<double>(c.rate)};
    c.pd = "spi:mosi=0:clk=1:cs=2";
    c.ann = "spi=mosi-data";
    return c;
}

// I2C at 4 MS/s: standard mode (100 kHz, 40 samples per bit) or fast mode (400 kHz, 10).
Capture MakeI2c(double clockHz)
{
    Capture c;
    c.rate = 4'000'000;
    std::vector<I2cTransfer> traffic;
    const std::size_t samplesPerBit = static_cast<std::size_t>(c.rate / clockHz);
    // A transfer of an address and two data bytes is allowed 40 bit times. At 100 kHz that is 1600
    // samples and 6260 transfers; at 400 kHz, 400 samples and 25010 transfers.
    const std::size_t count = kSamples / (samplesPerBit * 40) + 10;
    for (std::size_t i = 0; i < count; ++i) {
        traffic.push_back({{{static_cast<uint8_t>(0x20 + i % 64), false, false,
                             {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)}, {}}}});
    }
    const I2cSignal sig = EncodeI2c(clockHz, traffic, 2);
    c.lines = RenderLines({&sig.sda, &sig.scl}, RenderAt(c.rate));
    for (auto& ch : c.lines.ch) {
        if (ch.size() > kSamples) ch.resize(kSamples);
    }
    I2cDecodeSettings s;
    s.data = {0, 1.65f, 0, {}, 0.0f};
    s.clock = {1, 1.65f, 0, {}, 0.0f};
    c.config = ConfigWith(SERIAL_PROTOCOL_I2C, &DecodeProtocolSettings::i2c, s);
    const Lines sl = Slice(c.lines, kSigrokSlice);
    c.logic = {{Threshold(sl.ch[0], 1.65f, true), Threshold(sl.ch[1], 1.65f, true)}, static_cast<double>(c.rate)};
    c.pd = "i2c:scl=1:sda=0";
    c.ann = "i2c=data-write";
    return c;
}

// 1-Wire at 1 MS/s: a reset with presence, the skip ROM command and seven bytes, over and
// over.
Capture MakeOneWire()
{
    Capture c;
    c.rate = 1'000'000;
    std::vector<OneWireSequence> seqs;
    // Dividing by a little less than the real length errs towards too many: 1764 sequences of
    // about 5750 samples come to 10.14 M, enough to fill the capture.
    const std::size_t count = kSamples / 5700 + 10;  // about 5.75 ms per sequence
    for (std::size_t i = 0; i < count; ++i) {
        OneWireSequence q;
        q.bytes.push_back(0xCC);
        for (std::size_t k = 1; k < 8; ++k) {
            q.bytes.push_back(static_cast<uint8_t>(i * 31 + k * 7));
        }
        seqs.push_back(q);
    }
    c.lines.ch[0] = Render(EncodeOneWire(seqs).line, RenderAt(c.rate, 0, 0.05), kSamples);
    OneWireDecodeSettings s;
    s.line.threshold1 = 1.65f;
    c.config = ConfigWith(SERIAL_PROTOCOL_ONE_WIRE, &DecodeProtocolSettings::oneWire, s);
    c.logic = {{Threshold(Slice(c.lines, kSigrokSlice).ch[0], 1.65f, false)}, static_cast<double>(c.rate)};
    c.pd = "onewire_link:owr=0";
    c.ann = "onewire_link=bit";
    return c;
}

// A reference handed out stays valid as the cache grows, because std::map does not move its
// entries.
const Capture& Get(const std::string& name)
{
    static std::mutex m;
    static std::map<std::string, Capture> cache;
    std::lock_guard lock(m);
    auto it = cache.find(name);
    if (it == cache.end()) {
        // Names other than the three tested first fall through to I2C, at 400 kHz for i2c400 and
        // 100 kHz for the rest, so a mistyped name yields a 100 kHz I2C capture and not an error.
        Capture c = name == "uart"      ? MakeUart()
                    : name == "spi"     ? MakeSpi()
                    : name == "onewire" ? MakeOneWire()
                                        : MakeI2c(name == "i2c400" ? 400e3 : 100e3);
        it = cache.emplace(name, std::move(c)).first;
    }
    return it->second;
}

// sigrok's samples per second on the slice, measured once per protocol.
double SigrokRate(const std::string& name, std::size_t* annotations)
{
    static std::map<std::string, std::pair<double, std::size_t>> measured;
    auto it = measured.find(name);
    if (it == measured.end()) {
        const Capture& c = Get(name);
        const auto timed = [&c](const LogicCapture& cap, std::size_t* count) {
            const auto t0 = std::chrono::steady_clock::now();
            bool ok = false;
            const auto out = RunSigrok(cap, c.pd, c.ann, &ok);
            *count = out.size();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return ok ? s : -1.0;
        };
        // sigrok's start-up (process, Python, decoder loading) is measured on a 1000-sample
        // slice and taken off, so that the rate is its decoding speed alone.
        LogicCapture tiny = c.logic;
        for (auto& ch : tiny.channels) {
            ch.resize(1000);
        }
        // Both runs write to count and the full slice runs last, so the annotation count kept is
        // the one for two million samples.
        std::size_t count = 0;
        const double startup = timed(tiny, &count);
        const double full = timed(c.logic, &count);
        // A full run of 3 s with a start-up of 1 s gives 1 M samples per second. The rate is 0 if
        // either run failed or the full one took no longer; that 0 is cached too, so sigrok is not
        // tried again.
        const double rate = (full > 0 && startup >= 0 && full > startup)
                                ? static_cast<double>(kSigrokSlice) / (full - startup) : 0.0;
        it = measured.emplace(name, std::make_pair(rate, count)).first;
    }
    *annotations = it->second.second;
    return it->second.first;
}

void DecodeLong(benchmark::State& state, const std::string& name)
{
    const Capture& c = Get(name);
    std::size_t packets = 0;
    // One untimed decode first: the stage decodes frame after frame, so the steady state
    // (memory already mapped by the allocator) is what counts.
    benchmark::DoNotOptimize(DecodeCapture(c).size());
    double released = 0;
    const double seconds = TimeDecodesAndReleases(state, [&c] { return DecodeCapture(c); }, &packets, &released);
    // The release of results is timed apart and not counted in this rate; ReportLiveShare adds it
    // back for the live figure.
    const double ours = static_cast<double>(state.iterations() * kSamples) / seconds;
    std::size_t sigrokAnnotations = 0;
    // The library can call DecodeLong more than once to settle the iteration count; later calls
    // get the cached sigrok figures.
    const double sigrok = SigrokRate(name, &sigrokAnnotations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
    state.counters["packets"] = static_cast<double>(packets);
    // Not directly comparable with packets: it covers a fifth of the samples and counts sigrok's
    // annotations, which for 1-Wire are requested per bit.
    state.counters["sigrok_packets_in_slice"] = static_cast<double>(sigrokAnnotations);
    state.counters["ours_Sa_per_s"] = ours;
    ReportLiveShare(state, seconds, released, static_cast<double>(state.iterations() * kSamples));
    state.counters["sigrok_Sa_per_s"] = sigrok;
    state.counters["x_sigrok"] = sigrok > 0 ? ours / sigrok : 0.0;
    // This is an integer division, so a slice shorter than a million samples would be labelled 0M.
    state.SetLabel("sigrok on a " + std::to_string(kSigrokSlice / 1000000) + "M-sample slice, start-up taken off");
}

void BM_Uart115200_10M(benchmark::State& s) { DecodeLong(s, "uart"); }
void BM_Spi1MHz_10M(benchmark::State& s) { DecodeLong(s, "spi"); }
void BM_I2c100kHz_10M(benchmark::State& s) { DecodeLong(s, "i2c"); }
void BM_I2c400kHz_10M(benchmark::State& s) { DecodeLong(s, "i2c400"); }
void BM_OneWire_1MSps_10M(benchmark::State& s) { DecodeLong(s, "onewire"); }
BENCHMARK(BM_Uart115200_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Spi1MHz_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_I2c100kHz_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_I2c400kHz_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_OneWire_1MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace Tessaryn::TestKit
