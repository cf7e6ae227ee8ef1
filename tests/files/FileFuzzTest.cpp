// Seeded mutations of a sound file of every kind the program reads: every case must end in a
// result or an error, and what the reader allocates stays within a bound set by the file's
// size and the zlib expansion of its blocks.
#include "FileTestSupport.h"
#include "StoreFixture.h"

#include "files/ByteStream.h"
#include "files/ExchangeFiles.h"
#include "files/ProbeLibrary.h"
#include "files/ReferenceLibrary.h"
#include "files/SaveBinFile.h"
#include "files/ScopeConfiguration.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace Tessaryn;
using namespace FileTest;

namespace {

using Reader = std::function<void(std::span<const uint8_t>)>;

// Largest allocation a file of this size may cause: each sample buffer at most 1032 bytes
// per stored byte, texts at most four bytes per stored byte, plus a little fixed overhead.
std::size_t AllocationBound(std::size_t fileBytes) { return 1040 * fileBytes + 4096; }

void Check(const Reader& read, std::span<const uint8_t> bytes, const char* what, std::size_t at)
{
    FileReadAllocations::Bytes() = 0;
    read(bytes);
    ASSERT_LE(FileReadAllocations::Bytes(), AllocationBound(bytes.size())) << what << " at " << at;
}

void Fuzz(const std::vector<uint8_t>& base, const Reader& read, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Cut at every byte.
    for (std::size_t n = 0; n < base.size(); ++n) {
        Check(read, std::span(base.data(), n), "cut", n);
    }
    // Every word that reads as a small count, length or index (aligned or not) set to the
    // values that break counts and lengths.
    for (const uint32_t value : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        std::vector<uint8_t> bytes = base;
        for (std::size_t at = 0; at + 4 <= base.size(); ++at) {
            uint32_t word = 0;
            std::memcpy(&word, base.data() + at, 4);
            if (word > 0xFFFF) continue;
            std::memcpy(bytes.data() + at, &value, 4);
            Check(read, bytes, "word", at);
            std::memcpy(bytes.data() + at, base.data() + at, 4);
        }
    }
    // Random bit flips, one to eight at a time.
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = base;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        Check(read, bytes, "flips", static_cast<std::size_t>(round));
    }
}

Reader WaveReader()
{
    return [](std::span<const uint8_t> bytes) {
        WaveFileContent content;
        FileError error;
        if (!DecodeWaveFile(bytes, content, error)) {
            EXPECT_NE(error.kind, FileErrorKind::None);
        }
    };
}

// A small file with every section of version 5 populated.
std::vector<uint8_t> SmallWaveFile()
{
    ScopeStateStore store;
    FakeHost host;
    FillStore(store, host);
    store.ClearDigitalFrames();
    RawFrameRecord frame;
    frame.channels[0].bytes = {1, 0, 2, 0, 3, 0, 4, 0};
    frame.channels[0].filled = 6;
    store.AppendDigitalFrame(frame);
    return EncodeWaveFile(store, host).value();
}

} // namespace

TEST(FileFuzz, WaveFileVersion5)
{
    Fuzz(SmallWaveFile(), WaveReader(), 5);
}

TEST(FileFuzz, WaveFileVersions3And4)
{
    Fuzz(LegacyFile({3, 1}), WaveReader(), 3);
    Fuzz(LegacyFile({4, 1}), WaveReader(), 4);
}

TEST(FileFuzz, SettingsFile)
{
    ScopeStateStore store;
    ScopeConfiguration config;
    config.probes.resize(2);
    config.probes[0].kind = 3;
    config.probes[1].kind = 8;
    config.probes[1].name = L"Zange";
    Fuzz(EncodeConfigFile(config, store), [](std::span<const uint8_t> bytes) {
        ScopeConfiguration c;
        FileError error;
        if (!DecodeConfigFile(bytes, c, error)) {
            EXPECT_NE(error.kind, FileErrorKind::None);
        }
    }, 7);
}

TEST(FileFuzz, ReferenceLibrary)
{
    TempFolder folder;
    const auto path = folder / "ReferWave.xml";
    ASSERT_TRUE(SaveReferenceWaves({{10000, SampleWave(L"a", 12, 16)}, {10001, SampleWave(L"b", 4, 4, 20)}}, path));
    Fuzz(ReadBytes(path), [](std::span<const uint8_t> bytes) {
        ScopeStateStore store;
        DecodeReferenceLibrary(bytes, store);
    }, 11);
}

TEST(FileFuzz, ProbeLibrary)
{
    TempFolder folder;
    const auto path = folder / "CustomProbe.xml";
    ProbeList probes(2);
    probes[0].kind = 1;
    probes[0].name = L"eins";
    probes[1].kind = 9;
    ASSERT_TRUE(SaveCustomProbes(probes, path));
    Fuzz(ReadBytes(path), [](std::span<const uint8_t> bytes) {
        ProbeList list;
        DecodeProbeLibrary(bytes, list);
    }, 13);
}

TEST(FileFuzz, ReferenceWaveExchangeFile)
{
    ReferenceWave wave = SampleWave(L"ref", 6, 10);
    wave.calibration1 = 1.5f;
    Fuzz(EncodeReferenceWaveFile(10003, wave), [](std::span<const uint8_t> bytes) {
        ReferenceWave out;
        FileError error;
        if (!DecodeReferenceWaveFile(bytes, 2, out, error)) {
            EXPECT_NE(error.kind, FileErrorKind::None);
        }
    }, 13);
}

TEST(FileFuzz, ProbeExchangeFile)
{
    const ProbeRecord probe{101, 8, L"Zange", L"Ampere", L"A", L"note", L"10.0", L"0.0", 10.0, 0.0};
    Fuzz(EncodeProbeFile(probe), [](std::span<const uint8_t> bytes) {
        ProbeRecord out;
        FileError error;
        if (!DecodeProbeFile(bytes, out, error)) {
            EXPECT_NE(error.kind, FileErrorKind::None);
        }
    }, 17);
}
