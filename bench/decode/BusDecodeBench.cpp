// Long captures of the bus protocols decoded by our decoders and, for the protocols sigrok
// has (CAN, LIN, FlexRay, DMX512, USB), by sigrok-cli on a slice of the same samples. Each
// benchmark reports our samples per second, sigrok's (its start-up taken off) and the ratio
// ("x_sigrok"). ARINC 429 and DCC have no sigrok decoder: ours alone.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "LiveShare.h"
#include "SigrokRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <mutex>

namespace Tessaryn::TestKit {
namespace {

// Renders seven synthetic bus signals and measures how fast they decode. A benchmark names a
// protocol to DecodeBus, which takes the capture from Get; Get builds it on first use with the
// matching Make function and shares that copy afterwards. The Make functions generate traffic,
// encode it, configure our decoder and have the line sampled, and where sigrok is compared they
// also fill a thresholded slice and sigrok's options. An empty slice is what tells DecodeBus to
// skip the comparison. One more benchmark times edge and bit recovery alone.
constexpr std::size_t kSamples = 10'000'000;
constexpr std::size_t kSigrokSlice = 2'000'000;

struct BusCapture {
    Lines lines;
    int32_t rate = 0;
    DecodeChannelConfig config;
    LogicCapture logic;  // the sigrok slice; no channels when sigrok has no decoder
    std::string pd, ann;
};

// Group is deduced from both arguments, so a settings struct that does not fit the chosen member
// fails to compile. The protocol id has no such check: the caller has to pair it with the right
// member.
template <typename Group>
void Configure(BusCapture& c, int32_t protocol, Group DecodeProtocolSettings::*group, const Group& s)
{
    c.config.enabled = 1;
    c.config.protocolId = protocol;
    c.config.settings.*group = s;
}

// Renders the tracks onto channels 0, 1 ... with exactly kSamples samples, and the sigrok
// slice of each thresholded as the decoder does (high strictly above 1.65 V).
void RenderCapture(BusCapture& c, std::initializer_list<const LevelTrack*> tracks, bool sigrok, bool invertForSigrok = false)
{
    int ch = 0;
    for (const LevelTrack* t : tracks) {
        RenderOptions r = RenderAt(c.rate, 0, 0.05);
        r.seed = static_cast<uint32_t>(ch + 1);
        c.lines.ch[ch] = Render(*t, r, static_cast<int64_t>(kSamples));
        if (sigrok) {
            std::vector<float> slice(c.lines.ch[ch].begin(), c.lines.ch[ch].begin() + kSigrokSlice);
            auto logic = Threshold(slice, 1.65f, false);
            // The flip comes after thresholding and touches sigrok's copy alone; the samples our
            // decoder reads keep their polarity.
            if (invertForSigrok) {
                for (auto& b : logic) {
                    b ^= 1u;
                }
            }
            c.logic.channels.push_back(std::move(logic));
        }
        ++ch;
    }
    c.logic.sampleRate = c.rate;
}

// CAN-high at 500 kbit/s and 4 MS/s gives 8 samples per bit. The loop allows 130 bits, so 1040
// samples, per frame and stops at the first count that reaches 10,100,000: 9712 frames.
BusCapture MakeCan()
{
    BusCapture c;
    c.rate = 4'000'000;
    std::vector<CanFrame> frames;
    for (uint32_t i = 0; frames.size() * 130 * 8 < kSamples + 100000; ++i) {
        CanFrame f;
        f.extended = i % 3 == 0;
        // The masks keep identifiers within 29 bits for extended frames and 11 bits for standard
        // ones; frames 1 and 2 are standard, with ids 13 and 26.
        f.id = f.extended ? (i * 7919u) & 0x0FFFFFFF : (i * 13u) & 0x3FF;
        f.data.assign(i % 9, static_cast<uint8_t>(i * 31));
        frames.push_back(f);
    }
    const CanSignal sig = EncodeCan(500e3, true, frames, std::vector<double>(frames.size(), 3.0));
    CanDecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_CAN_HIGH, &DecodeProtocolSettings::canHigh, s);
    RenderCapture(c, {&sig.line}, true, true);  // sigrok reads the receiver level: CAN-high inverted
    c.pd = "can:can_rx=0:nominal_bitrate=500000";
    c.ann = "can=fields";
    return c;
}

BusCapture MakeLin()
{
    BusCapture c;
    c.rate = 200'000;
    std::vector<LinFrame> frames;
    for (uint32_t i = 0; frames.size() * 120 * 11 < kSamples + 100000; ++i) {
        frames.push_back({static_cast<uint8_t>(i & 0x3F), std::vector<uint8_t>(1 + i % 8, static_cast<uint8_t>(i)), true, 13});
    }
    const LinSignal sig = EncodeLin(19200, frames, 4);
    LinDecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_LIN, &DecodeProtocolSettings::lin, s);
    RenderCapture(c, {&sig.line}, true);
    c.pd = "uart:rx=0:baudrate=19200,lin";
    c.ann = "lin";
    return c;
}

BusCapture MakeFlexRay()
{
    BusCapture c;
    c.rate = 80'000'000;
    std::vector<FlexRayFrame> frames;
    for (uint32_t i = 0; frames.size() * 200 * 8 < kSamples + 100000; ++i) {
        FlexRayFrame f;
        f.frameId = static_cast<uint16_t>(1 + i % 2000);
        f.nullFrame = true;
        // FlexRay counts its payload in two-byte words, so lengths are kept even: 0, 2, 4 and so
        // on up to 14 bytes.
        f.payload.assign(2 * (i % 8), static_cast<uint8_t>(i));
        frames.push_back(f);
    }
    const FlexRaySignal sig = EncodeFlexRay(10e6, frames, 20);
    FlexRayDecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_FLEXRAY, &DecodeProtocolSettings::flexRay, s);
    RenderCapture(c, {&sig.line}, true);
    c.pd = "flexray:channel=0:bitrate=10000000";
    c.ann = "flexray=fields";
    return c;
}

BusCapture MakeArinc()
{
    BusCapture c;
    c.rate = 1'000'000;
    std::vector<ArincWord> words;
    for (uint32_t i = 0; words.size() * 360 * 10 < kSamples + 100000; ++i) {
        // The product wraps at 32 bits, then the mask keeps the 19 bits of an ARINC 429 data
        // field; word 1 carries 0x779B1.
        words.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i % 4), i * 2654435761u & 0x7FFFF, 1, true});
    }
    const ArincSignal sig = EncodeArinc(100e3, words, 4);
    Arinc429DecodeSettings s;
    s.line = {0, -5.0f, 1, {}, 5.0f};
    Configure(c, SERIAL_PROTOCOL_ARINC429, &DecodeProtocolSettings::arinc429, s);
    c.lines.ch[0] = RenderArinc(sig, RenderAt(c.rate, 0, 0.05));
    // RenderArinc is given no length, so the line is brought to exactly kSamples here; DecodeBus
    // computes its rates from that constant, not from the size of the line.
    c.lines.ch[0].resize(kSamples);
    return c;
}

// A slot lasts 45 samples at 1 MS/s: 11 bits of 4 us plus the 1 us mark set below. With 512 slots
// that is 23040 samples per packet, not counting the break, and 439 packets reach the target.
BusCapture MakeDmx()
{
    BusCapture c;
    c.rate = 1'000'000;
    std::vector<DmxPacket> packets;
    for (uint32_t i = 0; packets.size() * 512 * 45 < kSamples + 100000; ++i) {
        DmxPacket p{0, std::vector<uint8_t>(512, static_cast<uint8_t>(i)), 100, 12};
        p.markBetweenSlotsUs = 1;  // lets sigrok find every start bit (see the cross-check)
        packets.push_back(p);
    }
    const DmxSignal sig = EncodeDmx(packets, 40);
    Dmx512DecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_DMX512, &DecodeProtocolSettings::dmx512, s);
    RenderCapture(c, {&sig.line}, true);
    c.pd = "dmx512:dmx=0";
    c.ann = "dmx512=name:data";
    return c;
}

BusCapture MakeDcc()
{
    BusCapture c;
    c.rate = 1'000'000;
    std::vector<DccPacket> packets;
    for (uint32_t i = 0; packets.size() * 6000 < kSamples + 100000; ++i) {
        const auto a = static_cast<uint8_t>(i);
        const auto d = static_cast<uint8_t>(i * 3);
        // The last byte is the XOR of the two before it, which DCC uses as its error check: packet
        // 100 has 100 and 44 (300 cut to a byte), so the check is 72.
        packets.push_back({14, a, {d, static_cast<uint8_t>(a ^ d)}});
    }
    const DccSignal sig = EncodeDcc(packets);
    DccDecodeSettings s;
    s.line.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_DCC, &DecodeProtocolSettings::dcc, s);
    RenderCapture(c, {&sig.line}, false);
    return c;
}

BusCapture MakeUsb()
{
    BusCapture c;
    c.rate = 96'000'000;
    std::vector<UsbPacket> packets;
    std::vector<double> gaps;
    const uint8_t pids[] = {0x69, 0xC3, 0xD2, 0xA5, 0x4B};
    for (uint32_t i = 0; packets.size() * 60 * 8 < kSamples + 100000; ++i) {
        UsbPacket p;
        p.pid = pids[i % 5];
        p.address = static_cast<uint8_t>(i & 0x7F);
        p.frame = static_cast<uint16_t>(i & 0x7FF);
        p.data.assign(i % 16, static_cast<uint8_t>(i));
        packets.push_back(p);
        // Gaps take seven values from 3.0 to 5.22. As 5 PIDs, 16 lengths and 7 gaps share no
        // common factor, a combination comes back after 560 packets and not sooner.
        gaps.push_back(3.0 + (i % 7) * 0.37);
    }
    const UsbSignal sig = EncodeUsb(12e6, false, packets, gaps);
    UsbDecodeSettings s;
    s.lineA = {0, 1.65f, 0, {}, 0.0f};
    s.lineB = {1, 1.65f, 0, {}, 0.0f};
    Configure(c, SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s);
    // The order of the tracks sets the channel numbers: D+ becomes 0 and D- becomes 1, as lineA,
    // lineB and sigrok's dp and dm expect.
    RenderCapture(c, {&sig.dPlus, &sig.dMinus}, true);
    c.pd = "usb_signalling:dp=0:dm=1:signalling=full-speed,usb_packet:signalling=full-speed";
    c.ann = "usb_packet";
    return c;
}

// The lock is held while a capture is built, so a second caller waits instead of building it
// again. The returned reference stays valid after unlocking, because std::map does not move its
// entries when others are added. An unknown name makes at() throw std::out_of_range.
const BusCapture& Get(const std::string& name)
{
    static std::mutex m;
    static std::map<std::string, BusCapture> cache;
    std::lock_guard lock(m);
    auto it = cache.find(name);
    if (it == cache.end()) {
        static const std::map<std::string, BusCapture (*)()> makers = {
            {"can", MakeCan}, {"lin", MakeLin}, {"flexray", MakeFlexRay}, {"arinc", MakeArinc},
            {"dmx", MakeDmx}, {"dcc", MakeDcc}, {"usb", MakeUsb}};
        it = cache.emplace(name, makers.at(name)()).first;
    }
    return it->second;
}

// sigrok's decoding speed on the slice: the run on a 1000-sample slice (process, Python and
// decoder start-up) is taken off.
double SigrokRate(const BusCapture& c)
{
    const auto timed = [&c](const LogicCapture& cap) {
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        RunSigrok(cap, c.pd, c.ann, &ok);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok ? s : -1.0;
    };
    LogicCapture tiny = c.logic;
    for (auto& ch : tiny.channels) {
        ch.resize(1000);
    }
    const double startup = timed(tiny);
    const double full = timed(c.logic);
    // With 0.5 s for the short run and 2.5 s for the full one, the rate is 2,000,000 / 2.0, or 1 M
    // samples per second. A failed run (-1), or a full run no longer than the short one, gives 0
    // instead of a negative or infinite rate.
    return (full > 0 && startup >= 0 && full > startup) ? static_cast<double>(kSigrokSlice) / (full - startup) : 0.0;
}

void DecodeBus(benchmark::State& state, const std::string& name)
{
    const BusCapture& c = Get(name);
    std::size_t packets = DecodeLines(c.lines, c.rate, c.config).size();  // untimed warm-up
    double released = 0;
    const double seconds =
        TimeDecodesAndReleases(state, [&c] { return DecodeLines(c.lines, c.rate, c.config); }, &packets, &released);
    // seconds covers the decodes alone, so this rate leaves out the release of results; items per
    // second, which the library derives from its own timing of the loop, includes it.
    const double ours = static_cast<double>(state.iterations() * kSamples) / seconds;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
    state.counters["packets"] = static_cast<double>(packets);
    state.counters["ours_Sa_per_s"] = ours;
    ReportLiveShare(state, seconds, released, static_cast<double>(state.iterations() * kSamples));
    if (!c.logic.channels.empty()) {
        // The library may call this function several times while it settles the iteration count;
        // the static map keeps sigrok from running again each time. A failed measurement is kept
        // too, as 0, and shows as a ratio of 0.
        static std::map<std::string, double> sigrok;
        if (!sigrok.count(name)) {
            sigrok[name] = SigrokRate(c);
        }
        state.counters["sigrok_Sa_per_s"] = sigrok[name];
        state.counters["x_sigrok"] = sigrok[name] > 0 ? ours / sigrok[name] : 0.0;
        state.SetLabel("sigrok on a 2M-sample slice, start-up taken off");
    } else {
        state.SetLabel("no sigrok decoder");
    }
}

// The shared edge and bit recovery alone on the FlexRay capture: the part of the decode
// that does not depend on the protocol.
void BM_FlexRayEdgesAndBitsOnly(benchmark::State& state)
{
    const BusCapture& c = Get("flexray");
    const Decode::ChannelSource src{c.lines.ch[0].data(), static_cast<int32_t>(c.lines.ch[0].size()), 1, 0};
    std::vector<EdgeRecord> edges;
    std::vector<BitRecord> bits;
    for (auto _ : state) {
        // clear() keeps the capacity, so after the first pass the vectors are refilled without
        // growing again. RecoverBits reads the edges found just before it, so the two calls cannot
        // change places.
        edges.clear();
        bits.clear();
        DetectEdges(src, edges, 1.65f, c.rate);
        // 1.65 and 10000000 repeat the threshold and bit rate used in MakeFlexRay; a change there
        // has to be made here too.
        RecoverBits(edges, src, 10000000, bits, 0, c.rate);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_FlexRayEdgesAndBitsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_CanHigh500k_4MSps_10M(benchmark::State& s) { DecodeBus(s, "can"); }
void BM_Lin19200_200kSps_10M(benchmark::State& s) { DecodeBus(s, "lin"); }
void BM_FlexRay10M_80MSps_10M(benchmark::State& s) { DecodeBus(s, "flexray"); }
void BM_Arinc429_1MSps_10M(benchmark::State& s) { DecodeBus(s, "arinc"); }
void BM_Dmx512_1MSps_10M(benchmark::State& s) { DecodeBus(s, "dmx"); }
void BM_Dcc_1MSps_10M(benchmark::State& s) { DecodeBus(s, "dcc"); }
void BM_UsbFullSpeed_96MSps_10M(benchmark::State& s) { DecodeBus(s, "usb"); }
BENCHMARK(BM_CanHigh500k_4MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Lin19200_200kSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FlexRay10M_80MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Arinc429_1MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Dmx512_1MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Dcc_1MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_UsbFullSpeed_96MSps_10M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace Tessaryn::TestKit
