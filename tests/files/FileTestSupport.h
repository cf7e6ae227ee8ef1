#pragma once
// Shared pieces of the file tests: an independent byte writer that builds fixtures straight
// from the file layout tables (it shares no code with the program's codecs), a fake main
// window, and a temporary folder.
#include "files/WaveFileHost.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace FileTest {

// Little-endian bytes, written one number at a time.
struct Fixture {
    std::vector<uint8_t> b;

    template <typename T>
    Fixture& Num(T v)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        b.insert(b.end(), raw, raw + sizeof(T));
        return *this;
    }
    Fixture& I32(int32_t v) { return Num(v); }
    Fixture& U32(uint32_t v) { return Num(v); }
    Fixture& U8(uint8_t v) { return Num(v); }
    Fixture& F32(float v) { return Num(v); }
    Fixture& F64(double v) { return Num(v); }
    Fixture& Str(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Fixture& WText(const std::u16string& s)
    {
        I32(static_cast<int32_t>(s.size()));
        for (char16_t c : s) Num(static_cast<uint16_t>(c));
        return *this;
    }
    Fixture& Raw(const std::vector<uint8_t>& r)
    {
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
    std::size_t Size() const { return b.size(); }
};

// A zeroed record of n bytes with values poked at offsets.
struct RawRecord {
    std::vector<uint8_t> b;
    explicit RawRecord(std::size_t n) : b(n, 0) {}
    template <typename T>
    RawRecord& At(std::size_t offset, T v)
    {
        std::memcpy(b.data() + offset, &v, sizeof(T));
        return *this;
    }
};

// Overwrites the bytes of a value at an offset of a file.
template <typename T>
void Poke(std::vector<uint8_t>& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// The record defaults, from the layout tables of the file format.
std::vector<uint8_t> DefaultTriggerBytes();
std::vector<uint8_t> DefaultLegacyTriggerBytes(int32_t entryAExtra);
std::vector<uint8_t> DefaultFftBytes(int32_t points = 128);
std::vector<uint8_t> DefaultAutoRangeBytes();
std::vector<uint8_t> DefaultViewStateBytes();
std::vector<uint8_t> DefaultDecodeBytes(); // four records, 2160 bytes
std::vector<uint8_t> DefaultFilterBytes();
std::vector<uint8_t> DefaultDigitalBytes();
// The default store's four channel entries (channel A on automatic range).
void DefaultChannels(Fixture& f, int32_t probeIndexD = 3);
// An empty layout section (13 words, four empty lists, no strips, no views).
void EmptyLayout(Fixture& f);
// The tag of the probe blocks.
std::vector<uint8_t> ProbeTag();

// The file a default store with an empty layout and no probes saves.
std::vector<uint8_t> DefaultWaveFile();
// The settings file of a default store with no probes.
std::vector<uint8_t> DefaultSettingsFile();

// A main window that holds a layout and a probe list and records what a load hands it.
struct FakeHost : Tessaryn::IWaveFileHost {
    Tessaryn::ViewLayoutRecord layout;
    Tessaryn::ProbeList probes;
    int layoutsTaken = 0;
    int settingsApplied = 0;

    Tessaryn::ViewLayoutRecord SaveLayoutRecord() override { return layout; }
    Tessaryn::ProbeList UserProbes() override { return probes; }
    void TakeLoadedLayout(Tessaryn::ViewLayoutRecord l) override
    {
        layout = std::move(l);
        ++layoutsTaken;
    }
    void ApplyLoadedSettings(const Tessaryn::ProbeList& p) override
    {
        probes = p;
        ++settingsApplied;
    }
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the entries in the folder.
    std::vector<std::string> Entries() const;

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

} // namespace FileTest
