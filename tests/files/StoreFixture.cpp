/*
 * Builds the sample data for the wave file tests, both as live objects and as raw bytes. FillStore
 * populates a store and a host whose parts refer to one another by id, so related values have to
 * be changed together. StoredPart turns a wave into the form expected after loading. LegacyFile
 * writes the older format field by field through a Fixture, where the order of the calls is the
 * file layout.
 */
#include "StoreFixture.h"

#include <algorithm>

#include "files/ReferenceLibrary.h"
#include "files/ViewLayoutCheck.h"

#include <random>
#include <zlib.h>

using namespace Tessaryn;

namespace FileTest {

namespace {

// The buffer starts as zeros, and the first `filled` bytes get values from 0 to 6. A fixed seed
// gives the same bytes on every run. `filled` must not exceed `capacity`, as the loop writes by
// index without a check.
DigitalChannelBytes Channel(int32_t capacity, int32_t filled, uint32_t seed)
{
    DigitalChannelBytes ch;
    ch.bytes.assign(static_cast<std::size_t>(capacity), 0);
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < filled; ++i) ch.bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(rng() % 7);
    ch.filled = filled;
    return ch;
}

// The array comes from new[] and its length is not returned, so callers state the count again
// beside it in ChannelSource. Whoever ends up owning it must release it with delete[].
float* Floats(std::initializer_list<float> values)
{
    float* out = new float[values.size()];
    std::copy(values.begin(), values.end(), out);
    return out;
}

AxisDescriptor Axis(const std::wstring& unit, int32_t source)
{
    AxisDescriptor a;
    a.unit = unit;
    a.rangeMin = -5.0f;
    a.rangeMax = 5.0f;
    // Source 3 gives the one hidden axis, which SampleLayout uses for its mV axis.
    a.visible = source != 3;
    a.fontSize = 10;
    a.sourceId = source;
    // The value is above the int32_t maximum. The cast keeps the bit pattern, which reads as
    // -16711936.
    a.colour = static_cast<int32_t>(0xFF00FF00u);
    return a;
}

} // namespace

ViewLayoutRecord SampleLayout()
{
    ViewLayoutRecord r;
    r.displayMode = MODE_SCOPE;
    ViewSetupRecord a{VIEW_KIND_SCOPE, 0, 0, {Axis(L"s", 0)}, {Axis(L"V", 2), Axis(L"mV", 3)}, TriggerRecord{}};
    a.trigger.kind = TRIG_WINDOW;
    ViewSetupRecord b{VIEW_KIND_SCOPE, 2, 2, {Axis(L"s", 0)}, {Axis(L"Zeit µs", 4)}, TriggerRecord{}};
    ViewSetupRecord c{VIEW_KIND_SPECTRUM, 3, 0, {Axis(L"Hz", 1)}, {}, TriggerRecord{}};
    // The views have ids 0, 2 and 3, and each stands on exactly one strip below.
    r.views = {a, b, c};
    r.strips = {TabStripRecord{2, {0, 2}}, TabStripRecord{-1, {3}}};
    // Ids in use and free ids together fill the range below the counter: 0, 2, 3 and the free 1
    // lie below 4. Scope numbers do the same with 0, 2 and the free 1 below 3. A new view needs
    // its counter, free list and strip changed too.
    r.nextViewId = 4;
    r.nextScopeNumber = 3;
    r.nextSpectrumNumber = 1;
    r.reservedCounter = 7;
    r.historyIndex = 2;
    r.historyCount = 2;
    r.selected.viewId = 2;
    r.selected.x0 = 0.25f;
    r.freeViewIds = {1};
    r.freeScopeNumbers = {1};
    r.reservedList = {5, 6, 9};
    return r;
}

ReferenceWave StoredPart(ReferenceWave wave)
{
    // A wave with 100 bytes in a buffer of 128 keeps 100 samples while bufferSize stays 128. A
    // negative byteCount gives an empty list. bufferSize itself must not be negative, since clamp
    // needs its lower bound to be no greater than the upper one.
    wave.samples.resize(static_cast<std::size_t>(std::clamp<int32_t>(wave.byteCount, 0, wave.bufferSize)));
    return wave;
}

std::map<int32_t, ReferenceWave> StoredPart(std::map<int32_t, ReferenceWave> waves)
{
    // Each wave is moved out and assigned back under its key, so the ids stay as they were.
    for (auto& [id, wave] : waves) wave = StoredPart(std::move(wave));
    return waves;
}

ReferenceWave SampleWave(const std::wstring& name, int32_t bytes, int32_t buffer, int32_t timeBase)
{
    ReferenceWave w;
    w.number = 3;
    w.colour = 0xFF112233u;
    w.shown = 1;
    w.name = name;
    w.timeBaseIndex = timeBase;
    w.rangeCode = 9;
    w.probeIndex = 2;
    w.modeFlag = 1;
    w.byteCount = bytes;
    w.bufferSize = buffer;
    w.samples.assign(static_cast<std::size_t>(buffer), 0);
    // The product wraps at 256: index 36 gives 252 and index 37 gives 3. Bytes past the count stay
    // zero, and `bytes` must not exceed `buffer`.
    for (int32_t i = 0; i < bytes; ++i) w.samples[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7);
    w.calibration1 = 2.5f;
    w.calibration2 = 0.5f;
    w.probeFactor = 0.1;
    w.probeOffset = 0.25;
    return w;
}

void FillStore(ScopeStateStore& store, FakeHost& host)
{
    TriggerRecord t;
    t.source = 2;
    t.kind = TRIG_PULSE_WIDTH;
    t.level = 1.5f;
    t.logic[2].enabled = 1;
    store.SetSection<STORE_TRIGGER>(t);
    ChannelSettings ch;
    // Most values depend on the channel, so swapped channels show up in a comparison. Channel 3
    // refers to probe 12, the user probe put into the host further down.
    for (int c = 0; c < 4; ++c) {
        ch[c].timeBaseIndex = 10 + c;
        ch[c].rangeCode = 5 + c;
        ch[c].coupling = c % 2;
        ch[c].spare = c * 11;
        ch[c].probeIndex = c == 3 ? 12 : c;
        ch[c].SetUnit(c == 3 ? "kA" : "V");
    }
    store.SetSection<STORE_CHANNELS>(ch);
    // Selection 20 is the formula Leistung defined next. Ids 7 and 20 return as the math sources
    // of the spectrum frame.
    store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{7, 1, 1, {}}, MathChannelSelection{20, 1, 0, {}}});
    FormulaRecord f1{20, L"Leistung", 10.0, -10.0, 0xFF0000FFu, L"Rot", L"Watt", L"W", L"A*B"};
    FormulaRecord f2{21, L"Mittel", 1.0, 0.0, 0x12345678u, L"", L"", L"", L"avg(A)"};
    store.FormulaLibrary() = {f1, f2};
    store.SetSection<STORE_MEASURE_LIST>({MeasureItem{0, 1, 2, MEASURE_RMS, 0}});
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>({MeasureItem{3, 1, 0, SPECTRUM_THD, 0}});
    FftSettings fft;
    fft.rangeIndex = 5;
    fft.points = 1024;
    fft.window = 3;
    fft.yUnit = 2;
    store.SetSection<STORE_FFT_SETTINGS>(fft);
    AutoRangeResults ar{};
    ar[1].rangeCode = 21;
    ar[2].timeBaseChosen = 1;
    store.SetSection<STORE_AUTO_RANGE>(ar);
    store.SetSection<STORE_TEST_MODE>(1);
    // Differs from the MODE_SCOPE in the layout, so the two modes cannot be mistaken for each
    // other.
    store.SetSection<STORE_DISPLAY_MODE>(MODE_FREQUENCY);
    ViewStateRecord vs;
    vs.viewId = 2;
    vs.zoomShown = 1;
    vs.x0 = 0.125f;
    store.SetSection<STORE_VIEW_RECORD>(vs);
    store.SetSection<STORE_SPARE_FLAG>(1);
    // Matches the two digital frames appended below and the historyIndex and historyCount of
    // SampleLayout.
    store.SetSection<STORE_HISTORY>(HistoryPosition{2, 2});
    DecodeConfigs dc{};
    dc[1].enabled = 1;
    dc[1].protocolId = SERIAL_PROTOCOL_UART;
    dc[1].settings.uart.bitRate = 115200;
    dc[3].showTable = 0;
    store.SetSection<STORE_DECODE_CONFIGS>(dc);
    // Channel 3 gets 4.5 and 0.75. These values are exact in binary, so they can be compared
    // without a tolerance.
    for (int c = 0; c < 4; ++c) store.SetCalibration(c, 1.5f + c, 0.25f * c);

    RawFrameRecord first;
    first.channels[0] = Channel(4000, 4000, 1);
    first.channels[1] = Channel(4000, 4000, 2);
    first.channels[2] = Channel(4000, 4000, 3); // channel D has no buffer
    RawFrameRecord second;
    second.channels[0] = Channel(4096, 2048, 4); // partly filled
    second.channels[1] = Channel(1024, 0, 5);    // a buffer with nothing in it
    store.AppendDigitalFrame(std::move(first));
    store.AppendDigitalFrame(std::move(second));

    SpectrumFrame frame;
    // The counts must equal the number of values passed to Floats. Channels 1 and 3 get no source,
    // and ranges are set for sources 0 and 7 but not for 2 and 20.
    frame.channels[0] = ChannelSource{Floats({1, 2, 3, 4}), 4, 1, 4};
    frame.channels[2] = ChannelSource{Floats({-1, -2}), 2, 1, 2};
    frame.mathSources[7] = ChannelSource{Floats({0.5f, 0.25f, 0.125f}), 3, 1, 3};
    frame.mathSources[20] = ChannelSource{Floats({9}), 1, 0, 1};
    frame.ranges[0] = SpectrumRange{1.0f, -1.0f};
    frame.ranges[7] = SpectrumRange{2.0f, -2.0f};
    store.AppendMathFrame(std::move(frame));

    host.layout = SampleLayout();
    FilterSettings filters{};
    filters.channels[1].enabled = 1;
    filters.channels[1].cutoff = 5000.0f;
    store.SetSection<STORE_FILTERS>(filters);
    store.ReferenceWaves().emplace(10000, SampleWave(L"Erste", 64, 64));
    store.ReferenceWaves().emplace(10007, SampleWave(L"Zündung", 100, 128, 20));
    // Has to follow the emplace calls, as the selected wave must already be in the map.
    SelectReference(store, 10007);
    ProbeRecord p;
    p.id = 12;
    p.kind = 8;
    p.name = L"Stromzange µ";
    p.unit = L"A";
    p.shortUnit = L"A";
    p.description = L"Zange für 100 A";
    p.gradientText = L"0.01";
    p.offsetText = L"0";
    p.gradient = 0.01;
    p.offset = -0.5;
    host.probes = {p};
    DigitalOptions d;
    d.sampleRateIndex = 3;
    d.channels[2].threshold = 2.5;
    store.SetSection<STORE_DIGITAL_OPTIONS>(d);
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& data)
{
    // compressBound gives the largest size the result can have. compress takes that as the
    // capacity in n and overwrites it with the real size, to which the buffer is then cut.
    uLongf n = compressBound(data.size());
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, data.data(), data.size());
    out.resize(n);
    return out;
}

// A version-3 or -4 file with one history record, one spectrum frame with a math source of
// id 8, and one view with an X axis of id 16 and Y axes of ids 0-3.
std::vector<uint8_t> LegacyFile(const LegacyOptions& o)
{
    Fixture f;
    RawRecord trigger(248);
    // Replaces the record's bytes with the default trigger before At overwrites single fields; the
    // other way round, those fields would be lost.
    trigger.b = DefaultLegacyTriggerBytes(3);
    trigger.At(0, int32_t{1}).At(8, int32_t{2}).At(12, 0.75f);
    f.I32(o.version).Raw(trigger.b);
    DefaultChannels(f, 6);
    f.I32(1).I32(7).I32(0x0101);              // math selection
    // The formula block exists in version 4 alone. \xfc is ü as a single byte, whereas the layout
    // texts further down are written from UTF-16 literals.
    if (o.version == 4) {
        f.I32(1).I32(20).Str("Summe").F64(5.0).F64(-5.0).U32(0xFF00FF00u).Str("Gr\xfcn").Str("Volt").Str("V").Str("A+B");
    }
    f.I32(0).I32(0);
    f.Raw(DefaultFftBytes()).Raw(DefaultAutoRangeBytes());
    f.I32(0).I32(0).Raw(DefaultViewStateBytes()).U8(0);
    f.I32(1).I32(1);
    f.Raw(DefaultDecodeBytes());
    for (int i = 0; i < 8; ++i) f.F32(1.0f);
    const std::vector<uint8_t> samples(64, 0x11);
    const std::vector<uint8_t> block = Compressed(samples);
    f.I32(1);
    // The compressed size goes ahead of the block because it depends on zlib. The other three
    // channels are rows of zeros with no block.
    f.I32(64).I32(64).I32(1).I32(static_cast<int32_t>(block.size())).Raw(block);
    for (int c = 1; c < 4; ++c) f.I32(0).I32(0).I32(0);
    // Repeats the record count of 1 written before the block. Another value in the options makes
    // the two counts disagree.
    f.I32(o.trailingHistoryCount);
    f.I32(1);                                  // one spectrum frame
    for (int c = 0; c < 4; ++c) f.I32(0).I32(0);
    f.I32(1).I32(8).I32(1).I32(2).F32(1.0f).F32(2.0f);
    f.I32(1).I32(8).F32(3.0f).F32(-3.0f);
    // Layout: one scope view on one strip.
    f.I32(0).I32(1).I32(1).I32(0).I32(0).Raw(DefaultViewStateBytes()).I32(1).I32(1);
    for (int l = 0; l < 4; ++l) f.I32(0);
    f.I32(1).I32(0).I32(1).I32(0);
    // This filler is as long as the trigger record at the head of the file, but holds different
    // bytes.
    f.I32(1).I32(0).I32(0).I32(0).Raw(std::vector<uint8_t>(248, 0x5A));
    f.I32(1).WText(u"Arial").WText(u"s").I32(0).I32(10).F32(0).F32(1).U8(1).I32(16);
    f.I32(4);
    for (int32_t id = 0; id < 4; ++id) f.WText(u"Arial").WText(u"V").I32(0).I32(10).F32(-1).F32(1).U8(1).I32(id);
    // Any version other than 4 ends after the Y axes, whatever number was written at the start.
    if (o.version == 4) {
        f.Raw(RawRecord(32).At(0, 250.0f).At(4, uint8_t{1}).b);
        // The wave declares 4 sample bytes in a buffer of 8, and just those 4 follow. The closing
        // 10003 repeats the wave's id.
        f.I32(1).I32(10003).I32(1).U32(7).U8(1).Str("Alt").I32(5).I32(6).I32(3).U8(0).I32(4).I32(8);
        f.Raw({1, 0, 2, 0}).F32(1.0f).F32(0.0f).F64(1.0).F64(0.0).I32(10003);
        f.I32(1).I32(12).I32(4).F64(2.0).F64(0.0);
        // These six texts complete the user probe with id 12 begun on the line above.
        for (const char* text : {"P", "V", "V", "d", "2", "0"}) f.Str(text);
    }
    return f.b;
}

} // namespace FileTest
