/*
 * Checks the settings file codec by encoding a store and a configuration to bytes, decoding them
 * and comparing both sides. The live settings come from the ScopeStateStore and the probes from
 * the ScopeConfiguration, which encoding also updates with a snapshot of the store. Refusals run
 * from a table in which each case changes a fresh copy of one good file. Saving is tested with
 * write faults that are set outside the save call and cleared by the test itself.
 */
#include "FileTestSupport.h"

#include "core/AtomicFile.h"
#include "files/ScopeConfiguration.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Tessaryn;
using namespace FileTest;

namespace {

// Just id and name vary between probes. The gradient repeats the number in gradientText, and the
// description holds non-ASCII letters so that the round trip covers them.
ProbeRecord Probe(int32_t id, const std::wstring& name)
{
    ProbeRecord p;
    p.id = id;
    p.kind = 9;
    p.name = name;
    p.unit = L"A";
    p.shortUnit = L"A";
    p.description = L"Größe";
    p.gradientText = L"100";
    p.offsetText = L"0";
    p.gradient = 100.0;
    return p;
}


} // namespace

TEST(SettingsFile, DefaultStoreMatchesTheIndependentFixture)
{
    ScopeStateStore store;
    ScopeConfiguration config;
    const std::vector<uint8_t> bytes = EncodeConfigFile(config, store);
    // With no probes the file has 510 bytes before the probe word, then 4 for that word, 20 for
    // the leading tag, 4 for the count and 4 for the trailing word: 542.
    EXPECT_EQ(bytes.size(), 542u);
    EXPECT_EQ(bytes, DefaultSettingsFile());
    ScopeConfiguration read;
    FileError error;
    ASSERT_TRUE(DecodeConfigFile(bytes, read, error));
    EXPECT_TRUE(read.probes.empty());
}

TEST(SettingsFile, RoundTripWithProbesAndTheStoreSnapshot)
{
    ScopeStateStore store;
    // The index 13 is the id of the second probe below. Sections left at their defaults would
    // compare equal even if they were never written.
    store.Section<STORE_CHANNELS>()[3].probeIndex = 13;
    store.Section<STORE_TRIGGER>().kind = TRIG_LOGIC;
    store.Section<STORE_FFT_SETTINGS>().points = 4096;
    store.Section<STORE_DIGITAL_OPTIONS>().sampleRateIndex = 5;
    store.Section<STORE_RECORD_LENGTH>() = RecordLength{20, L"MS"};
    store.FormulaLibrary() = {FormulaRecord{20, L"f", 1, 0, 0, L"", L"", L"", L"A"}};
    ScopeConfiguration config;
    config.probes = {Probe(12, L"Zange µ"), Probe(13, L"Zweite")};
    const std::vector<uint8_t> bytes = EncodeConfigFile(config, store);
    EXPECT_EQ(config.formulas.size(), 1u); // the snapshot takes the library, the file does not

    TempFolder folder;
    WriteBytes(folder / "a.cfg", bytes);
    ScopeConfiguration read;
    ASSERT_TRUE(LoadConfigFile(folder / "a.cfg", read));
    // The test itself put nothing but probes into config. Encoding copied the store's sections
    // there, so these comparisons reach back to the values set above.
    EXPECT_EQ(read.channels, config.channels);
    EXPECT_EQ(read.trigger, config.trigger);
    EXPECT_EQ(read.fft, config.fft);
    EXPECT_EQ(read.digital, config.digital);
    EXPECT_EQ(read.recordLength, config.recordLength);
    EXPECT_EQ(read.probes, config.probes);
    EXPECT_TRUE(read.formulas.empty());
    ScopeConfiguration again = read;
    // The encoder takes these sections from the store, so a fresh store must receive the loaded
    // ones first. Without that, the second file would carry defaults, such as a probe index other
    // than 13.
    ScopeStateStore other;
    other.SetSection<STORE_CHANNELS>(read.channels);
    other.SetSection<STORE_TRIGGER>(read.trigger);
    other.SetSection<STORE_FFT_SETTINGS>(read.fft);
    other.SetSection<STORE_DIGITAL_OPTIONS>(read.digital);
    other.SetSection<STORE_RECORD_LENGTH>(read.recordLength);
    EXPECT_EQ(EncodeConfigFile(again, other), bytes);

    // The old entry 99 must vanish: the copy replaces the list and does not append to it.
    ProbeList list = {Probe(99, L"alt")};
    CopyConfigProbeList(read, list);
    EXPECT_EQ(list, read.probes);
    // Source and destination are the same list here, so a copy that cleared its target first would
    // lose both probes.
    CopyConfigProbeList(read, read.probes);
    EXPECT_EQ(read.probes.size(), 2u);
}

TEST(SettingsFile, EdgeCasesAndRefusals)
{
    ScopeStateStore store;
    ScopeConfiguration config;
    config.probes = {Probe(12, L"eins"), Probe(13, L"zwei")};
    const std::vector<uint8_t> good = EncodeConfigFile(config, store);
    // Adds up to 510. Channel data starts at 8, trigger data at 100, FFT data at 340 and the
    // record length at 500, each after a 4-byte section number.
    const std::size_t probeWord = 4 + 4 + 88 + 4 + 236 + 4 + 40 + 4 + 112 + 4 + 4 + 6;
    // The section counts the parts in file order, from 1 for the leading word to 8 for the
    // trailing word. Kind and section are compared for refused files alone.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        bool accepted;
        FileErrorKind kind;
        int section;
    };
    // The probe kind sits at 510 + 52 = 562, past the word, the list's tag and count, and the
    // first probe's own tag and id. Cutting 10 bytes removes the trailing word and 6 bytes of the
    // last tag, so section 7 is reported and not 8.
    const std::vector<Case> cases = {
        {"any word before the probe block", [&](auto& b) { Poke(b, probeWord, int32_t{-77}); }, true, FileErrorKind::None, 0},
        {"leading word 3", [](auto& b) { Poke(b, 0, int32_t{3}); }, false, FileErrorKind::BadVersion, 1},
        {"trailing word 5", [](auto& b) { Poke(b, b.size() - 4, int32_t{5}); }, false, FileErrorKind::Damaged, 8},
        {"channel section number", [](auto& b) { Poke(b, 4, int32_t{2}); }, false, FileErrorKind::Damaged, 2},
        {"trigger section number", [](auto& b) { Poke(b, 96, int32_t{4}); }, false, FileErrorKind::Damaged, 3},
        {"time base 40", [](auto& b) { Poke(b, 8 + 13, int32_t{40}); }, false, FileErrorKind::OutOfRange, 2},
        {"trigger source -1", [](auto& b) { Poke(b, 100, int32_t{-1}); }, false, FileErrorKind::OutOfRange, 3},
        {"FFT window 9", [](auto& b) { Poke(b, 340 + 8, int32_t{9}); }, false, FileErrorKind::OutOfRange, 4},
        {"FFT impedance 0", [](auto& b) { Poke(b, 340 + 28, 0.0f); }, false, FileErrorKind::OutOfRange, 4},
        {"FFT reference level -1", [](auto& b) { Poke(b, 340 + 32, -1.0f); }, false, FileErrorKind::OutOfRange, 4},
        {"FFT reference level NaN", [](auto& b) { Poke(b, 340 + 32, std::numeric_limits<float>::quiet_NaN()); }, false, FileErrorKind::OutOfRange, 4},
        {"damaged leading tag", [&](auto& b) { b[probeWord + 4] = 'v'; }, false, FileErrorKind::Damaged, 7},
        {"damaged trailing tag of probe 2", [](auto& b) { b[b.size() - 4 - 20] ^= 1; }, false, FileErrorKind::Damaged, 7},
        {"cut inside the last tag", [](auto& b) { b.resize(b.size() - 10); }, false, FileErrorKind::Damaged, 7},
        {"probe count above what follows", [&](auto& b) { Poke(b, probeWord + 24, uint32_t{0xFFFFFFFF}); }, false, FileErrorKind::Damaged, 7},
        {"probe kind -1", [&](auto& b) { Poke(b, probeWord + 4 + 24 + 20 + 4, int32_t{-1}); }, false, FileErrorKind::OutOfRange, 7},
        {"record length 0", [](auto& b) { Poke(b, 4 + 4 + 88 + 4 + 236 + 4 + 40 + 4 + 112 + 4, int32_t{0}); }, false, FileErrorKind::OutOfRange, 6},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        ScopeConfiguration read;
        // A probe that is not in the file shows whether a refused decode touched its target.
        read.probes = {Probe(50, L"vorher")};
        const ScopeConfiguration before = read;
        FileError error;
        EXPECT_EQ(DecodeConfigFile(bytes, read, error), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.detail;
            EXPECT_EQ(error.section, c.section) << c.name << ": " << error.detail;
            EXPECT_EQ(read.probes, before.probes) << c.name;
        }
    }
    ScopeConfiguration read;
    EXPECT_FALSE(LoadConfigFile("", read));
    FileError error;
    EXPECT_FALSE(LoadConfigFile("/nonexistent/folder/x.cfg", read, &error));
    EXPECT_EQ(error.kind, FileErrorKind::CannotOpen);
}

TEST(SettingsFile, FailedSaveLeavesTheOldFile)
{
    TempFolder folder;
    const auto path = folder / "set.cfg";
    WriteBytes(path, {9, 9});
    ScopeStateStore store;
    ScopeConfiguration config;
    // The default file has 542 bytes, so the faults hit before the first byte, in the middle and
    // after the last one. In each case the old content must survive and no temporary file may
    // remain.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{300}, std::size_t{542}}) {
        SetAtomicWriteFault(failAt);
        EXPECT_FALSE(SaveConfigFile(config, store, path));
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{9, 9}));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"set.cfg"});
    }
    // Cleared before the empty path is tried, so that this refusal comes from the path and not
    // from the fault.
    SetAtomicWriteFault(std::nullopt);
    EXPECT_FALSE(SaveConfigFile(config, store, ""));
    EXPECT_TRUE(SaveConfigFile(config, store, path));
    EXPECT_EQ(ReadBytes(path), DefaultSettingsFile());
}
