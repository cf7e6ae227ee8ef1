/*
 * Exercises the wave file from encoding through decoding to applying, in memory and through
 * CSaveBinFile on disk. A typical test fills a store and a host, encodes them, loads the bytes
 * into a second pair and encodes that again, so that equal bytes stand for equal saved state.
 * Other tests feed in files of older versions, or files with one value damaged, and expect either
 * a conversion or a refusal that names the kind of error and the section. Several tests patch
 * bytes at fixed offsets into the default file, so a change to the size of an early section means
 * those offsets must change too.
 */
#include "FileTestSupport.h"
#include "StoreFixture.h"

#include "core/AtomicFile.h"
#include "files/RecordCodec.h"
#include "files/ReferenceLibrary.h"
#include "files/SaveBinFile.h"
#include "files/ViewLayoutCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <functional>

using namespace Tessaryn;
using namespace FileTest;

namespace {

// A failed encode is recorded as a test failure and yields an empty vector, so the caller carries
// on without reading an empty optional.
std::vector<uint8_t> Encode(const ScopeStateStore& store, FakeHost& host)
{
    auto bytes = EncodeWaveFile(store, host);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<uint8_t>{});
}

// Everything a load could change, as bytes: the file the store and host would save now.
struct Snapshot {
    std::vector<uint8_t> file;
    // The two counters stand beside the bytes because handing the host an equal layout, or
    // applying equal settings, would leave the encoded file unchanged.
    int layoutsTaken = 0;
    int settingsApplied = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const ScopeStateStore& store, FakeHost& host)
{
    // Braced initialisation evaluates from left to right, so the counters are read after the
    // encode has run on the host.
    return Snapshot{Encode(store, host), host.layoutsTaken, host.settingsApplied};
}

// Decoding gets neither the store nor the host, only a separate content object; both are touched
// once the whole file has been accepted. RefusedFilesChangeNothing depends on this order.
bool Load(std::span<const uint8_t> bytes, ScopeStateStore& store, FakeHost& host, FileError& error)
{
    WaveFileContent content;
    if (!DecodeWaveFile(bytes, content, error)) return false;
    ApplyWaveFile(std::move(content), store, host);
    return true;
}

// Offset of the first occurrence of text in the bytes.
std::size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    // When the text is missing the test is marked as failed but the function still returns, with
    // the size of the bytes as the offset.
    EXPECT_NE(it, bytes.end()) << text;
    return static_cast<std::size_t>(it - bytes.begin());
}


// Where the raw history of a store with default channels starts (after section 12).
constexpr std::size_t kDefaultRawHistoryOffset = 2649;

} // namespace

TEST(WaveFile, DefaultStoreMatchesTheIndependentFixture)
{
    ScopeStateStore store;
    FakeHost host;
    const std::vector<uint8_t> bytes = Encode(store, host);
    // The size is checked apart from the content, so a section that grew or shrank shows up as a
    // plain number before the byte comparison.
    EXPECT_EQ(bytes.size(), 2935u);
    EXPECT_EQ(bytes, DefaultWaveFile());

    FileError error;
    WaveFileContent content;
    // Decodes the fixture rather than the bytes just encoded, so the reader is checked without
    // relying on the writer.
    ASSERT_TRUE(DecodeWaveFile(DefaultWaveFile(), content, error)) << error.detail;
    EXPECT_EQ(content.channels[0].rangeCode, 1);
    EXPECT_EQ(content.recordLength, RecordLength{});
}

TEST(WaveFile, FullRoundTripGivesTheSameStateAndBytes)
{
    ScopeStateStore store;
    FakeHost host;
    FillStore(store, host);
    const std::vector<uint8_t> first = Encode(store, host);

    ScopeStateStore loaded;
    FakeHost loadedHost;
    FileError error;
    ASSERT_TRUE(Load(first, loaded, loadedHost, error)) << "section " << error.section << ": " << error.detail;
    // Encoding the loaded pair again compares all that the file stores in one step. A value the
    // writer leaves out would not show here, which is why single fields are checked below as well.
    EXPECT_EQ(Encode(loaded, loadedHost), first);

    EXPECT_EQ(loadedHost.layout, host.layout);
    EXPECT_EQ(loadedHost.layout.reservedList, (std::vector<int32_t>{5, 6, 9}));
    EXPECT_EQ(loadedHost.probes, host.probes);
    // Exactly one call each: the load hands over the layout once and has the settings applied
    // once.
    EXPECT_EQ(loadedHost.layoutsTaken, 1);
    EXPECT_EQ(loadedHost.settingsApplied, 1);
    EXPECT_EQ(loaded.FormulaLibrary(), store.FormulaLibrary());
    EXPECT_EQ(loaded.GetSection<STORE_SPARE_FLAG>(), 1);
    EXPECT_EQ(loaded.GetSection<STORE_FFT_SETTINGS>(), store.GetSection<STORE_FFT_SETTINGS>());
    EXPECT_EQ(loaded.CalibrationB(3), 4.5f);
    EXPECT_EQ(loaded.CalibrationA(2), 0.5f);

    ASSERT_EQ(loaded.DigitalFrameCount(), 2u);
    RawFrameRecord a, b, origB;
    // Frame 0 covers a channel without an array, frame 1 channels with one. Channel A of frame 1
    // has 2048 of 4096 bytes filled, so capacity and filled count must survive separately.
    loaded.CopyDigitalFrame(0, a);
    loaded.CopyDigitalFrame(1, b);
    store.CopyDigitalFrame(1, origB);
    EXPECT_FALSE(a.channels[3].HasArray());
    EXPECT_EQ(a.channels[3].filled, 0);
    EXPECT_EQ(b.channels[0].Capacity(), 4096);
    EXPECT_EQ(b.channels[0].filled, 2048);
    EXPECT_TRUE(std::equal(b.channels[0].bytes.begin(), b.channels[0].bytes.end(), origB.channels[0].bytes.begin()));
    EXPECT_EQ(b.channels[0].bytes.size(), 2048u); // only the filled bytes are held
    EXPECT_EQ(b.channels[1].Capacity(), 1024);

    auto frame = loaded.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->channels[0].count, 4);
    EXPECT_EQ(frame->channels[0].capacity, 4); // the unstored fourth word is the array's size
    EXPECT_EQ(frame->mathSources.at(7).capacity, 3);
    EXPECT_EQ(frame->mathSources.at(20).filled, 0);
    EXPECT_EQ(frame->ranges.at(7).minimum, -2.0f);

    ASSERT_EQ(loaded.ReferenceWaves().size(), 2u);
    // A copy, so the unit can be put back for the comparison below without altering the loaded
    // store.
    ReferenceWave wave = loaded.ReferenceWaves().at(10007);
    EXPECT_TRUE(wave.unit.empty()); // the wave file does not store it
    wave.unit = store.ReferenceWaves().at(10007).unit;
    EXPECT_EQ(wave, StoredPart(store.ReferenceWaves().at(10007)));
    EXPECT_EQ(loaded.SelectedReferenceId(), 10007);
    EXPECT_EQ(loaded.SelectedReferenceBlock().filled, 50); // time base 20: byteCount / 2 values
}

TEST(WaveFile, SaveAndLoadThroughFiles)
{
    TempFolder folder;
    ScopeStateStore store;
    FakeHost host;
    FillStore(store, host);
    CSaveBinFile writer(store, host);
    ASSERT_EQ(writer.Save(folder / "capture.tqd"), 1);
    // The folder must list the saved file alone, so no temporary file may be left behind by a
    // successful save.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"capture.tqd"});

    ScopeStateStore loaded;
    FakeHost loadedHost;
    CSaveBinFile reader(loaded, loadedHost);
    FileError error;
    ASSERT_TRUE(reader.Load(folder / "capture.tqd", &error));
    // Compares the disk content with a fresh encode of what was read from it, which covers writer
    // and reader in one check.
    EXPECT_EQ(Encode(loaded, loadedHost), ReadBytes(folder / "capture.tqd"));

    // The reader has just loaded a file successfully; the same object must still report a missing
    // one through the error kind.
    EXPECT_FALSE(reader.Load(folder / "missing.tqd", &error));
    EXPECT_EQ(error.kind, FileErrorKind::CannotOpen);
}

TEST(WaveFile, EdgeCasesOfHistoryAndSelection)
{
    // An empty history and no selection: calibration, 0, 0 and a selected id of -1.
    ScopeStateStore store;
    FakeHost host;
    std::vector<uint8_t> bytes = Encode(store, host);
    ScopeStateStore target;
    FakeHost targetHost;
    // The target gets a frame, a reference wave and a selection first. With an empty target, a
    // load that forgot to clear these would pass unnoticed.
    target.AppendDigitalFrame(RawFrameRecord{});
    target.ReferenceWaves().emplace(10001, SampleWave(L"x", 8, 8));
    SelectReference(target, 10001);
    FileError error;
    ASSERT_TRUE(Load(bytes, target, targetHost, error));
    EXPECT_EQ(target.DigitalFrameCount(), 0u);
    EXPECT_EQ(target.SelectedReferenceId(), -1);
    EXPECT_TRUE(target.ReferenceWaves().empty());
    EXPECT_EQ(target.SelectedReferenceBlock().samples, nullptr);

    // A present channel with compressed length 0 loads without a buffer and with nothing
    // filled, whatever counts it claims.
    Fixture g;
    // The words are: record count 1, then for channel A filled 500, capacity 500, present 1 and
    // compressed length 0.
    g.I32(1).I32(500).I32(500).I32(1).I32(0);
    // An absent channel takes three words; the length word follows only when the third one, the
    // presence flag, is 1.
    for (int c = 1; c < 4; ++c) g.I32(0).I32(0).I32(0);
    // The record count is repeated after the records, and the reader compares the two, as the
    // "trailing count differs" case shows.
    g.I32(1);
    // The first 32 bytes of the section are the calibration and stay. The next 8 are the two zero
    // counts of an empty history, replaced by the record built above.
    bytes.erase(bytes.begin() + kDefaultRawHistoryOffset + 32, bytes.begin() + kDefaultRawHistoryOffset + 40);
    bytes.insert(bytes.begin() + kDefaultRawHistoryOffset + 32, g.b.begin(), g.b.end());
    ScopeStateStore third;
    ASSERT_TRUE(Load(bytes, third, targetHost, error)) << error.section << " " << error.detail;
    RawFrameRecord frame;
    ASSERT_TRUE(third.CopyDigitalFrame(0, frame));
    EXPECT_FALSE(frame.channels[0].HasArray());
    EXPECT_EQ(frame.channels[0].filled, 0);
}

TEST(WaveFile, HistoryPositionIsReconciledWithTheRecordsRead)
{
    ScopeStateStore store;
    FakeHost host;
    FillStore(store, host);
    // Pairs are index and count, saved and then expected. The filled store holds two records, so
    // the count is first limited to 0 to 2 and the index then to 0 up to that count: {9, 40}
    // becomes {2, 2}, and {3, 1} becomes {1, 1} because the index follows the smaller count.
    const std::vector<std::pair<HistoryPosition, HistoryPosition>> cases = {
        {{2, 2}, {2, 2}}, {{9, 40}, {2, 2}}, {{-3, 1}, {0, 1}}, {{1, -5}, {0, 0}}, {{3, 1}, {1, 1}}};
    for (const auto& [saved, expected] : cases) {
        store.SetSection<STORE_HISTORY>(saved);
        ScopeStateStore loaded;
        FakeHost loadedHost;
        FileError error;
        ASSERT_TRUE(Load(Encode(store, host), loaded, loadedHost, error));
        const HistoryPosition got = loaded.GetSection<STORE_HISTORY>();
        EXPECT_EQ(got.index, expected.index) << saved.index << "/" << saved.count;
        EXPECT_EQ(got.count, expected.count) << saved.index << "/" << saved.count;
    }
}

TEST(WaveFile, FftPointsAreSanitised)
{
    std::vector<uint8_t> bytes = DefaultWaveFile();
    // Adds up the sections before the FFT settings: 4 bytes of version, 236 of trigger, 88 of
    // channels, then 4, 4 and 8, which gives 344.
    const std::size_t fftAt = 4 + 236 + 88 + 4 + 4 + 8;
    // The point count lies 4 bytes into the section. A value of 100 is accepted and turned into
    // 128, whereas a bad span, window or unit in the same section refuses the file.
    Poke(bytes, fftAt + 4, int32_t{100});
    ScopeStateStore store;
    FakeHost host;
    FileError error;
    ASSERT_TRUE(Load(bytes, store, host, error));
    EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>().points, 128);
}

TEST(WaveFile, PartFilledFramesOfAFlatLineKeepTheirCapacity)
{
    // A slow time base stopped mid-screen: channel A's frame of 40000 bytes holds three
    // pieces of a flat line, which compresses far more than 1032:1 against the capacity.
    TempFolder folder;
    ScopeStateStore store;
    FakeHost host;
    const std::vector<uint8_t> flat(8, 0x10);
    // Each call adds 8 bytes, so three calls leave 24 bytes filled in the frame.
    for (int piece = 0; piece < 3; ++piece) {
        store.AppendDigitalBytes(0, flat.data(), 5000, 8, 8);
    }
    // One frame is held, so position 1 of 1 agrees with the history and passes through the load
    // unadjusted.
    store.SetSection<STORE_HISTORY>(HistoryPosition{1, 1});
    // Starts from the channel settings of a fresh store and changes only the time base of channel
    // A, so the other values keep their defaults.
    store.SetSection<STORE_CHANNELS>([] {
        ChannelSettings c = ScopeStateStore{}.GetSection<STORE_CHANNELS>();
        c[0].timeBaseIndex = 28;
        return c;
    }());
    // A reference wave taken from that frame: 24 sample bytes in a buffer of 40000.
    ReferenceWave wave = ReferenceWaveFromChannel(store, 0);
    // These two stop the test if the wave doesn't have the part-filled shape the rest relies on:
    // 24 bytes used in a buffer of 40000.
    ASSERT_EQ(wave.byteCount, 24);
    ASSERT_EQ(wave.bufferSize, 40000);
    store.ReferenceWaves().emplace(10000, wave);
    SelectReference(store, 10000);

    ASSERT_EQ(CSaveBinFile(store, host).Save(folder / "slow.TQData"), 1);
    ScopeStateStore loaded;
    FakeHost loadedHost;
    FileError error;
    ASSERT_TRUE(CSaveBinFile(loaded, loadedHost).Load(folder / "slow.TQData", &error))
        << error.section << " " << error.detail;
    RawFrameRecord read;
    ASSERT_TRUE(loaded.CopyDigitalFrame(0, read));
    // The filled bytes, not the capacity, are what the compressed block expands to. Measuring the
    // block against 40000 would make this valid frame look damaged.
    EXPECT_EQ(read.channels[0].Capacity(), 40000) << "the store's capacity, not a smaller one";
    EXPECT_EQ(read.channels[0].filled, 24);
    EXPECT_TRUE(std::equal(flat.begin(), flat.end(), read.channels[0].bytes.begin()));
    const ReferenceWave& back = loaded.ReferenceWaves().at(10000);
    EXPECT_EQ(back.bufferSize, 40000);
    EXPECT_EQ(back.byteCount, 24);
    // Two bytes make one value, so 40000 bytes give a capacity of 20000 and 24 bytes give 12
    // filled values.
    EXPECT_EQ(loaded.SelectedReferenceBlock().capacity, 40000 / 2) << "converted as the saved one was";
    EXPECT_EQ(loaded.SelectedReferenceBlock().filled, 12);
    // Saved again, the file is the same.
    EXPECT_EQ(Encode(loaded, loadedHost), ReadBytes(folder / "slow.TQData"));

    // Recording goes on into the loaded frame as into the one that was saved.
    loaded.AppendDigitalBytes(0, flat.data(), 5000, 8, 8);
    ASSERT_TRUE(loaded.CopyDigitalFrame(0, read));
    EXPECT_EQ(read.channels[0].filled, 32);
    EXPECT_EQ(read.channels[0].Capacity(), 40000);
}

// ---- Older versions --------------------------------------------------------------------

namespace {

// Fills the target with values that differ from the defaults and from the legacy files, so a test
// can tell a kept value from a defaulted or a loaded one. Formulas, reference waves and probes
// survive a version-3 load; filters, digital options and record length do not.
void Preload(ScopeStateStore& store, FakeHost& host)
{
    store.FormulaLibrary() = {FormulaRecord{22, L"Behalten", 1, 0, 0, L"", L"", L"", L"A"}};
    store.ReferenceWaves().emplace(10009, SampleWave(L"Bleibt", 16, 16));
    SelectReference(store, 10009);
    ProbeRecord p;
    p.id = 12;
    p.kind = 3;
    p.name = L"Eigene";
    host.probes = {p};
    store.SetSection<STORE_FILTERS>(FilterSettings{{ChannelFilter{42.0f, 1, {}}}});
    store.SetSection<STORE_DIGITAL_OPTIONS>(DigitalOptions{5});
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{3, L"GS"});
}

} // namespace

TEST(WaveFile, VersionThreeIsConvertedAndKeepsWhatItLacks)
{
    ScopeStateStore store;
    FakeHost host;
    Preload(store, host);
    // Copied before the load, because the load works on this same store and host and leaves no
    // earlier state to compare with.
    const auto formulas = store.FormulaLibrary();
    const auto probes = host.probes;
    FileError error;
    ASSERT_TRUE(Load(LegacyFile({}), store, host, error)) << error.section << " " << error.detail;

    const TriggerRecord t = store.GetSection<STORE_TRIGGER>();
    EXPECT_EQ(t.sweepMode, 0);
    EXPECT_EQ(t.source, 1);
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ(t.level, 0.75f);
    EXPECT_EQ(t.logicOperator, 3); // entry A's extra word
    EXPECT_EQ(t.logic[0].enabled, 1);
    EXPECT_EQ(t.logic[1].channel, 1);
    EXPECT_EQ(t.logic[1].windowCondition, 3);
    // The probe index, the math source ids and the axis source ids are each renumbered by their
    // own rule in a version-3 file. Version 4 takes probe index 6 and axis source 16 unchanged.
    EXPECT_EQ(store.GetSection<STORE_CHANNELS>()[3].probeIndex, 8); // 6 -> 8

    auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mathSources.count(10), 1u); // 8 -> 10
    EXPECT_EQ(frame->ranges.count(10), 1u);

    ASSERT_EQ(host.layout.views.size(), 1u);
    EXPECT_EQ(host.layout.views[0].xAxes[0].sourceId, 0); // 16 - 16
    ASSERT_EQ(host.layout.views[0].yAxes.size(), 4u);
    // The four Y axes end up on the consecutive source ids 2, 3, 4 and 5.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(host.layout.views[0].yAxes[c].sourceId, 2 + c); // channels A-D
    EXPECT_EQ(host.layout.views[0].trigger, TriggerRecord{}); // the old copy is skipped

    // What a version-3 file does not hold stays as it was; the rest takes its defaults.
    EXPECT_EQ(store.FormulaLibrary(), formulas);
    EXPECT_EQ(store.ReferenceWaves().count(10009), 1u);
    EXPECT_EQ(store.SelectedReferenceId(), 10009);
    EXPECT_EQ(host.probes, probes);
    // Preload set this cutoff to 42, so 1000 shows that the default was put in its place.
    EXPECT_EQ(store.GetSection<STORE_FILTERS>().channels[0].cutoff, 1000.0f);
    EXPECT_EQ(store.GetSection<STORE_DIGITAL_OPTIONS>(), DigitalOptions{});
    EXPECT_EQ(store.GetSection<STORE_RECORD_LENGTH>(), RecordLength{});
    EXPECT_EQ(store.DigitalFrameCount(), 1u);
}

TEST(WaveFile, VersionFourReplacesItsSectionsAndDefaultsTheRest)
{
    ScopeStateStore store;
    FakeHost host;
    Preload(store, host);
    FileError error;
    ASSERT_TRUE(Load(LegacyFile({4, 1}), store, host, error)) << error.section << " " << error.detail;
    EXPECT_EQ(store.GetSection<STORE_TRIGGER>().logicOperator, 3);
    EXPECT_EQ(store.GetSection<STORE_CHANNELS>()[3].probeIndex, 6); // as stored
    ASSERT_EQ(store.FormulaLibrary().size(), 1u);
    EXPECT_EQ(store.FormulaLibrary()[0].colorText, L"Grün");
    // One wave, not two: the preloaded wave 10009 is replaced by the file's own, and the selection
    // moves to 10003.
    EXPECT_EQ(store.ReferenceWaves().size(), 1u);
    EXPECT_EQ(store.SelectedReferenceId(), 10003);
    // The preloaded probe is gone as well, since the file's list replaces the host's rather than
    // being merged into it.
    ASSERT_EQ(host.probes.size(), 1u);
    EXPECT_EQ(host.probes[0].kind, 4);
    EXPECT_EQ(host.layout.views[0].xAxes[0].sourceId, 16); // ids as stored
    // The 250 comes from the file; it is neither the preloaded 42 nor the default 1000 that a
    // version-3 load gives.
    EXPECT_EQ(store.GetSection<STORE_FILTERS>().channels[0].cutoff, 250.0f);
    EXPECT_EQ(store.GetSection<STORE_DIGITAL_OPTIONS>(), DigitalOptions{});
    EXPECT_EQ(store.GetSection<STORE_RECORD_LENGTH>(), RecordLength{});
}

// ---- Refusals ---------------------------------------------------------------------------

TEST(WaveFile, RefusedFilesChangeNothing)
{
    struct Case {
        const char* name;
        // Held as a function so that each file is built when its case runs, after the whole table
        // has been set up.
        std::function<std::vector<uint8_t>()> file;
        FileErrorKind kind;
        // The section the reader must name. A file refused for another reason would fail on this
        // number or on the kind, even though the load itself was refused as expected.
        int section;
    };
    // Builds a file from a filled store with one value changed. This needs the writer to store
    // out-of-range values as they are, because Encode expects success; range checking is tested on
    // the reading side.
    auto withStore = [](std::function<void(ScopeStateStore&, FakeHost&)> change) {
        return [change] {
            ScopeStateStore s;
            FakeHost h;
            FillStore(s, h);
            change(s, h);
            return Encode(s, h);
        };
    };
    // Edits the bytes of the default file directly, for faults that are easier to make in the file
    // than in a store. The change is captured by value because the returned function is called
    // after this one has ended.
    auto patched = [](std::function<void(std::vector<uint8_t>&)> change) {
        return [change] {
            std::vector<uint8_t> b = DefaultWaveFile();
            change(b);
            return b;
        };
    };
    // A default file with one history record whose channel A entry is given.
    auto history = [](int32_t filled, int32_t capacity, int32_t count, int32_t lengthDelta) {
        return [=] {
            // The block expands to 64 bytes whatever the arguments say. A filled count of 65
            // therefore finds one byte too few and 63 one too many, while 64 agrees and leaves
            // another argument as the fault.
            const std::vector<uint8_t> data(64, 3);
            const std::vector<uint8_t> block = Compressed(data);
            Fixture g;
            // Writes the claimed count, then channel A as filled, capacity, presence and block
            // length. The delta spoils only the stated length, so 1000 makes it point past the end
            // of the file.
            g.I32(count).I32(filled).I32(capacity).I32(1).I32(static_cast<int32_t>(block.size()) + lengthDelta).Raw(block);
            for (int c = 1; c < 4; ++c) g.I32(0).I32(0).I32(0);
            g.I32(count);
            std::vector<uint8_t> b = DefaultWaveFile();
            const auto at = b.begin() + kDefaultRawHistoryOffset + 32;
            b.erase(at, at + 8);
            // Computes the position anew, since erasing invalidated the earlier iterator.
            b.insert(b.begin() + kDefaultRawHistoryOffset + 32, g.b.begin(), g.b.end());
            return b;
        };
    };
    const std::vector<Case> cases = {
        {"version 2", patched([](auto& b) { Poke(b, 0, int32_t{2}); }), FileErrorKind::BadVersion, 1},
        {"version 6", patched([](auto& b) { Poke(b, 0, int32_t{6}); }), FileErrorKind::BadVersion, 1},
        {"empty", [] { return std::vector<uint8_t>{}; }, FileErrorKind::BadVersion, 1},
        {"trigger source 4", withStore([](auto& s, auto&) { s.template Section<STORE_TRIGGER>().source = 4; }), FileErrorKind::OutOfRange, 2},
        {"trigger kind 10", withStore([](auto& s, auto&) { s.template Section<STORE_TRIGGER>().kind = 10; }), FileErrorKind::OutOfRange, 2},
        {"time base 31", withStore([](auto& s, auto&) { s.template Section<STORE_CHANNELS>()[1].timeBaseIndex = 31; }), FileErrorKind::OutOfRange, 3},
        {"range 47", withStore([](auto& s, auto&) { s.template Section<STORE_CHANNELS>()[0].rangeCode = 47; }), FileErrorKind::OutOfRange, 3},
        {"probe index without probe", withStore([](auto& s, auto&) { s.template Section<STORE_CHANNELS>()[2].probeIndex = 13; }), FileErrorKind::OutOfRange, 3},
        {"negative probe index", withStore([](auto& s, auto&) { s.template Section<STORE_CHANNELS>()[2].probeIndex = -1; }), FileErrorKind::OutOfRange, 3},
        {"unit of 16 bytes", patched([](auto& b) {
             // Version and trigger take 240 bytes, and the length word lies 17 bytes into the
             // channels, at offset 257.
             const std::size_t at = 4 + 236 + 17; // channel A's unit length
             Poke(b, at, uint32_t{16});
             // The 4-byte length is followed by one character that stays, so 15 more after it make
             // 16. The text then really has the length it claims, and being too long is its only
             // fault.
             b.insert(b.begin() + static_cast<long>(at + 5), 15, 'x');
         }), FileErrorKind::Damaged, 3},
        {"FFT span 17", withStore([](auto& s, auto&) { s.template Section<STORE_FFT_SETTINGS>().rangeIndex = 17; }), FileErrorKind::OutOfRange, 7},
        {"FFT window 8", withStore([](auto& s, auto&) { s.template Section<STORE_FFT_SETTINGS>().window = 8; }), FileErrorKind::OutOfRange, 7},
        {"FFT unit 4", withStore([](auto& s, auto&) { s.template Section<STORE_FFT_SETTINGS>().yUnit = 4; }), FileErrorKind::OutOfRange, 7},
        {"display mode 1", withStore([](auto& s, auto&) { s.template Section<STORE_DISPLAY_MODE>() = 1; }), FileErrorKind::OutOfRange, 9},
        {"protocol 15", withStore([](auto& s, auto&) { s.template Section<STORE_DECODE_CONFIGS>()[2].protocolId = 15; }), FileErrorKind::OutOfRange, 12},
        {"33 history records", history(64, 64, 33, 0), FileErrorKind::Damaged, 13},
        {"filled above capacity", history(64, 32, 1, 0), FileErrorKind::Damaged, 13},
        {"negative filled", history(-1, 64, 1, 0), FileErrorKind::Damaged, 13},
        {"block gives fewer bytes", history(65, 65, 1, 0), FileErrorKind::Damaged, 13},
        {"block gives more bytes", history(63, 64, 1, 0), FileErrorKind::Damaged, 13},
        {"capacity beyond the largest frame", history(64, kMaxFrameBytes + 1, 1, 0), FileErrorKind::Damaged, 13},
        {"filled beyond the block's expansion", history(0x3000000, 0x3000000, 1, 0), FileErrorKind::Damaged, 13},
        {"length past the end", history(64, 64, 1, 1000), FileErrorKind::Damaged, 13},
        {"trailing count differs", [] { return LegacyFile({3, 2}); }, FileErrorKind::Damaged, 13},
        {"layout fails its check", withStore([](auto&, auto& h) { h.layout.strips[0].pageIds.push_back(77); }), FileErrorKind::Damaged, 15},
        {"axis text of 260", [&] {
             // The writer never writes more than 259 characters; make the count claim 260.
             std::vector<uint8_t> file = withStore([](auto&, auto& h) { h.layout.views[0].yAxes[0].unit = std::wstring(259, L'q'); })();
             const std::u16string q(259, u'q');
             // The text is found by its 259 UTF-16 characters, viewed as 518 raw bytes. The 4-byte
             // count stands directly before them, so stepping back 4 reaches it.
             Poke(file, Find(file, std::string(reinterpret_cast<const char*>(q.data()), q.size() * 2)) - 4, int32_t{260});
             return file;
         }, FileErrorKind::Damaged, 15},
        {"reference buffer beyond the largest frame", withStore([](auto& s, auto&) { s.ReferenceWaves().at(10000).bufferSize = kMaxFrameBytes + 1; }), FileErrorKind::Damaged, 17},
        {"reference id 500", withStore([](auto& s, auto&) { s.ReferenceWaves().emplace(500, SampleWave(L"r", 4, 4)); }), FileErrorKind::OutOfRange, 17},
        {"reference factor NaN", withStore([](auto& s, auto&) { s.ReferenceWaves().at(10000).probeFactor = std::nan(""); }), FileErrorKind::OutOfRange, 17},
        {"selected id 5", withStore([](auto& s, auto&) { s.SetSelectedReferenceId(5); }), FileErrorKind::OutOfRange, 17},
        {"probe kind 12", withStore([](auto&, auto& h) { h.probes[0].kind = 12; }), FileErrorKind::OutOfRange, 18},
        {"probe gradient infinite", withStore([](auto&, auto& h) { h.probes[0].gradient = INFINITY; }), FileErrorKind::OutOfRange, 18},
        {"logic rate 6", withStore([](auto& s, auto&) { s.template Section<STORE_DIGITAL_OPTIONS>().sampleRateIndex = 6; }), FileErrorKind::OutOfRange, 19},
        {"record length 0", withStore([](auto& s, auto&) { s.template Section<STORE_RECORD_LENGTH>().count = 0; }), FileErrorKind::OutOfRange, 20},
        {"record length unit", withStore([](auto& s, auto&) { s.template Section<STORE_RECORD_LENGTH>().unit = L"XS"; }), FileErrorKind::OutOfRange, 20},
        {"a byte after the end", patched([](auto& b) { b.push_back(0); }), FileErrorKind::Damaged, 20},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = c.file();

        ScopeStateStore store;
        FakeHost host;
        // The store and host are filled first, so a load that changed or cleared something before
        // refusing would alter the snapshot.
        FillStore(store, host);
        const Snapshot before = Take(store, host);
        FileError error;
        EXPECT_FALSE(Load(file, store, host, error)) << c.name;
        EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.detail;
        EXPECT_EQ(error.section, c.section) << c.name << ": " << error.detail;
        EXPECT_TRUE(Take(store, host) == before) << c.name;
    }
}

// A file of the digital mode saved after its first logic view was closed: the freed logic
// number waits in the free list it shares with the spectrum views, above the spectrum counter.
TEST(WaveFile, ALogicModeFileAfterALogicViewWasClosedReadsBack)
{
    ScopeStateStore store;
    FakeHost host;
    FillStore(store, host);
    store.SetSection<STORE_DISPLAY_MODE>(MODE_DIGITAL);
    ViewLayoutRecord& layout = host.layout;
    // Drops the views, strips and free lists from FillStore before the digital layout is built.
    // The spectrum counter thereby returns to its default and is not set again.
    layout = ViewLayoutRecord{};
    layout.displayMode = MODE_DIGITAL;
    layout.views = {ViewSetupRecord{VIEW_KIND_LOGIC, 1, 1, {}, {}, TriggerRecord{}}};
    layout.strips = {TabStripRecord{1, {1}}};
    layout.nextViewId = 2;
    layout.freeViewIds = {0};
    layout.freeSpectrumNumbers = {0};
    const std::vector<uint8_t> file = Encode(store, host);

    ScopeStateStore loaded;
    FakeHost loadedHost;
    FileError error;
    ASSERT_TRUE(Load(file, loaded, loadedHost, error)) << error.section << ": " << error.detail;
    EXPECT_EQ(Encode(loaded, loadedHost), file);

    // Cut anywhere, the file is refused naming the section the cut lies in: the sections come
    // in file order, each of them is named, and none hides the damage of a later one.
    int last = 0;
    std::vector<int> named;
    // Tries each length from 0 to one byte short of the whole file. The complete file is left out
    // because it is the one that loads.
    for (std::size_t n = 0; n < file.size(); ++n) {
        WaveFileContent content;
        ASSERT_FALSE(DecodeWaveFile(std::span(file.data(), n), content, error)) << n;
        // The section may stay the same or rise as the cut moves on. Together with the next line
        // this puts each section into the list once, in rising order.
        ASSERT_GE(error.section, last) << "cut at " << n << ": " << error.detail;
        if (error.section != last) named.push_back(error.section);
        last = error.section;
    }
    std::vector<int> all;
    for (int section = WAVE_SECTION_VERSION; section <= WAVE_SECTION_RECORD_LENGTH; ++section) all.push_back(section);
    // Equality also proves that no section was skipped: each one has at least one cut that is
    // reported under its own number.
    EXPECT_EQ(named, all);
}

TEST(WaveFile, ByteCountAboveBufferSizeIsDamage)
{
    ScopeStateStore store;
    FakeHost host;
    store.ReferenceWaves().emplace(10000, SampleWave(L"MARKER", 8, 8));
    std::vector<uint8_t> bytes = Encode(store, host);
    const std::size_t name = Find(bytes, "MARKER");
    // After the 6 bytes of the name come three 4-byte fields and a single byte, so the byte count
    // starts 19 bytes behind the start of the name.
    const std::size_t byteCountAt = name + 6 + 4 + 4 + 4 + 1;
    // The buffer size is 8, so -1 and 9 lie just outside the allowed range of 0 to 8 on either
    // side.
    for (int32_t bad : {-1, 9}) {
        std::vector<uint8_t> file = bytes;
        Poke(file, byteCountAt, bad);
        WaveFileContent content;
        FileError error;
        EXPECT_FALSE(DecodeWaveFile(file, content, error)) << bad;
        EXPECT_EQ(error.section, 17) << bad;
    }
}

// ---- Saving -----------------------------------------------------------------------------

TEST(WaveFile, FailedSavesLeaveTheOldFileAndNoTemporary)
{
    TempFolder folder;
    const auto path = folder / "capture.tqd";
    // Five known bytes stand in for an earlier save, so a save that truncated or partly overwrote
    // the target would show.
    WriteBytes(path, {1, 2, 3, 4, 5});
    ScopeStateStore store;
    FakeHost host;
    FillStore(store, host);
    CSaveBinFile file(store, host);
    const std::size_t size = Encode(store, host).size();
    // Faults at the start, after one byte, in the middle, one byte before the end and at the full
    // size. The last one matters too: a fault at that point must still leave the old file in
    // place.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{1}, size / 2, size - 1, size}) {
        SetAtomicWriteFault(failAt);
        FileError error;
        EXPECT_EQ(file.Save(path, &error), 0) << failAt;
        EXPECT_EQ(error.kind, FileErrorKind::CannotWrite);
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3, 4, 5})) << failAt;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"capture.tqd"}) << failAt;
    }
    // The fault setting outlasts the loop, so it has to be cleared or the final save below would
    // fail as well.
    SetAtomicWriteFault(std::nullopt);

    if (::geteuid() != 0) { // root writes anywhere
        // Without write permission on the folder no new file can be created in it, while read and
        // execute still allow it to be listed and its files to be opened.
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(file.Save(path), 0);
        // Permissions come back before the checks, so the folder can be written again by the last
        // save and emptied at the end.
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"capture.tqd"});
    }
    // The same writer object that failed repeatedly must now succeed and replace the five old
    // bytes with the complete file.
    EXPECT_EQ(file.Save(path), 1);
    EXPECT_EQ(ReadBytes(path).size(), size);
}
