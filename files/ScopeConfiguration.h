#pragma once
// The settings file ("*.cfg"): the instrument set-up without samples. ScopeConfiguration is
// its content in memory; SaveConfigFile fills it from the store and writes it, LoadConfigFile
// reads one and touches nothing else: the import command applies what it needs.
#include "core/ScopeStateStore.h"
#include "files/FileError.h"
#include "files/ProbeRecord.h"

#include <filesystem>
#include <span>
#include <vector>

namespace Tessaryn {

struct ScopeConfiguration {
    ChannelSettings channels{};
    DecodeConfigs decode{};
    TriggerRecord trigger{};
    std::vector<MeasureItem> measures;
    std::vector<MeasureItem> spectrumMeasures;
    FftSettings fft{};
    DigitalOptions digital{};
    std::vector<FormulaRecord> formulas;
    RecordLength recordLength{};
    ProbeList probes;
};

// Section numbers of the settings file, as FileError reports them.
enum ConfigFileSection : int {
    CONFIG_SECTION_LEADING = 1,
    CONFIG_SECTION_CHANNELS = 2,
    CONFIG_SECTION_TRIGGER = 3,
    CONFIG_SECTION_FFT = 4,
    CONFIG_SECTION_LOGIC = 5,
    CONFIG_SECTION_RECORD_LENGTH = 6,
    CONFIG_SECTION_PROBES = 7,
    CONFIG_SECTION_TRAILING = 8,
};

// Takes the store's sections and formula library into the configuration (its probe list
// stays as the caller set it) and returns the file's bytes.
std::vector<uint8_t> EncodeConfigFile(ScopeConfiguration& configuration, const ScopeStateStore& store);

// Reads a whole settings file; on failure `configuration` is unchanged.
bool DecodeConfigFile(std::span<const uint8_t> bytes, ScopeConfiguration& configuration, FileError& error);

// Writes the file atomically; false for an empty path or a failed write (the old file is then
// unchanged).
bool SaveConfigFile(ScopeConfiguration& configuration, const ScopeStateStore& store,
                    const std::filesystem::path& path, FileError* error = nullptr);

// Reads the file into the configuration; false for an empty path, a file that cannot be
// opened, or any damage or value out of range (the configuration is then unchanged).
bool LoadConfigFile(const std::filesystem::path& path, ScopeConfiguration& configuration,
                    FileError* error = nullptr);

// Replaces the list with copies of the configuration's probes (nothing when it is that list).
void CopyConfigProbeList(const ScopeConfiguration& configuration, ProbeList& probes);

} // namespace Tessaryn
