#pragma once
// The wave data file: the complete state of a capture (settings, the raw sample history, the
// spectrum frames, the view layout, reference waves, user probes). Version 5 is written;
// versions 3, 4 and 5 are read. Loading is two steps: ReadWaveFile builds a complete
// WaveFileContent and touches nothing; ApplyWaveFile puts it into the store and the main
// window. A file that fails any check is refused whole with a FileError naming the section.
#include "core/ScopeStateStore.h"
#include "files/FileError.h"
#include "files/ProbeRecord.h"
#include "files/ViewLayoutRecords.h"
#include "files/WaveFileHost.h"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace Tessaryn {

inline constexpr int32_t kWaveFileVersion = 5;

// Section numbers of the wave data file, as FileError reports them.
enum WaveFileSection : int {
    WAVE_SECTION_VERSION = 1,
    WAVE_SECTION_TRIGGER = 2,
    WAVE_SECTION_CHANNELS = 3,
    WAVE_SECTION_MATH = 4,
    WAVE_SECTION_FORMULAS = 5,
    WAVE_SECTION_MEASUREMENTS = 6,
    WAVE_SECTION_FFT = 7,
    WAVE_SECTION_AUTO_RANGE = 8,
    WAVE_SECTION_MODES = 9,
    WAVE_SECTION_VIEW_STATE = 10,
    WAVE_SECTION_HISTORY_POSITION = 11,
    WAVE_SECTION_DECODE = 12,
    WAVE_SECTION_RAW_HISTORY = 13,
    WAVE_SECTION_SPECTRA = 14,
    WAVE_SECTION_LAYOUT = 15,
    WAVE_SECTION_FILTERS = 16,
    WAVE_SECTION_REFERENCES = 17,
    WAVE_SECTION_PROBES = 18,
    WAVE_SECTION_LOGIC = 19,
    WAVE_SECTION_RECORD_LENGTH = 20,
};

// The reference waves of a file with the selected id (-1 none).
struct ReferenceSet {
    std::map<int32_t, ReferenceWave> waves;
    int32_t selectedId = -1;
};

// Everything a wave data file holds. Sections an older version lacks are empty optionals
// (the program keeps what it holds) or defaults (filters, logic options, record length).
struct WaveFileContent {
    int32_t version = kWaveFileVersion;
    TriggerRecord trigger{};
    ChannelSettings channels{};
    std::vector<MathChannelSelection> mathChannels;
    std::optional<std::vector<FormulaRecord>> formulas;
    std::vector<MeasureItem> measures;
    std::vector<MeasureItem> spectrumMeasures;
    FftSettings fft{};
    AutoRangeResults autoRange{};
    int32_t testMode = 0;
    int32_t displayMode = MODE_SCOPE;
    ViewStateRecord viewState{};
    uint8_t spareFlag = 0;
    HistoryPosition history{};
    DecodeConfigs decode{};
    std::array<float, 4> calibration1{};
    std::array<float, 4> calibration2{};
    std::vector<RawFrameRecord> rawHistory;
    std::vector<SpectrumFrame> spectra;
    ViewLayoutRecord layout;
    FilterSettings filters{};
    std::optional<ReferenceSet> references;
    std::optional<ProbeList> probes;
    DigitalOptions digital{};
    RecordLength recordLength{};
};

// The bytes of a version-5 file from the store and the host; nullopt when a block cannot be
// compressed. The raw history is compressed straight from the store's buffers under its
// raw-queue mutex (the run is stopped, so nothing waits on it).
std::optional<std::vector<uint8_t>> EncodeWaveFile(const ScopeStateStore& store, IWaveFileHost& host);

// Reads a whole file held in memory. Touches nothing outside `out`.
bool DecodeWaveFile(std::span<const uint8_t> bytes, WaveFileContent& out, FileError& error);

// Reads the file at path (see DecodeWaveFile).
bool ReadWaveFile(const std::filesystem::path& path, WaveFileContent& out, FileError& error);

// Puts a read file into the store and the host, in the order the program relies on: store
// sections, formulas, calibration, raw history, spectrum frames, the layout, filters,
// reference waves, logic options and record length, then ApplyLoadedSettings. Consumes the
// content's buffers.
void ApplyWaveFile(WaveFileContent&& content, ScopeStateStore& store, IWaveFileHost& host);

class CSaveBinFile {
public:
    CSaveBinFile(ScopeStateStore& store, IWaveFileHost& host) : store_(store), host_(host) {}
    virtual ~CSaveBinFile() = default;

    // Writes the file atomically: 1 on success; 0 when a block cannot be compressed or the
    // file cannot be written, and then the old file is unchanged.
    int Save(const std::filesystem::path& path, FileError* error = nullptr);

    // Reads the whole file and, only when all of it is sound, applies it. On false nothing
    // has changed and `error` says why.
    bool Load(const std::filesystem::path& path, FileError* error = nullptr);

private:
    ScopeStateStore& store_;
    IWaveFileHost& host_;
};

} // namespace Tessaryn
