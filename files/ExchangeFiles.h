#pragma once
// The single-item exchange files of the library dialogs: one reference wave ("*.tqreferwave")
// and one probe ("*.tqprobe"). Binary, little-endian, no header; texts are a uint32 byte count
// and that many bytes in the ANSI code page. Reading checks every length against the bytes
// that remain and every value as the wave data file does; a refused file yields nothing.
// Writing is atomic: a failed export leaves no half file.
#include "files/FileError.h"
#include "files/ProbeRecord.h"
#include "files/ReferenceWave.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Tessaryn {

// Field 1 is `key` (the entry's id, or the channel 0-3); `shown` is always written as 0; the
// sample field is all bufferSize bytes (samples, then zeros).
std::vector<uint8_t> EncodeReferenceWaveFile(int32_t key, const ReferenceWave& wave);
// Fills `wave` (number from field 1, probe factor 1.0, offset 0.0, empty unit) or refuses:
// damage (short, trailing bytes, byteCount outside 0..bufferSize, bufferSize beyond the
// file) or values out of range (time base, range code, probe index below 12 + userProbes,
// finite calibration).
bool DecodeReferenceWaveFile(std::span<const uint8_t> bytes, std::size_t userProbes, ReferenceWave& wave,
                             FileError& error);

// id, kind, gradient, offset, then name, unit, short unit, gradient text, offset text,
// description.
std::vector<uint8_t> EncodeProbeFile(const ProbeRecord& probe);
// Refuses damage and a kind outside 0-11 or a gradient or offset that is not finite.
bool DecodeProbeFile(std::span<const uint8_t> bytes, ProbeRecord& probe, FileError& error);

bool WriteExchangeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, FileError& error);
bool ReadReferenceWaveFile(const std::filesystem::path& path, std::size_t userProbes, ReferenceWave& wave,
                           FileError& error);
bool ReadProbeFile(const std::filesystem::path& path, ProbeRecord& probe, FileError& error);

// Prompt numbers of the dialogs' failure messages.
inline constexpr int kPromptReferenceImportRefused = 4160;  // "%ls" the reason
inline constexpr int kPromptReferenceExportFailed = 4161;
inline constexpr int kPromptProbeImportRefused = 4162;      // "%ls" the reason
inline constexpr int kPromptProbeExportFailed = 4163;

} // namespace Tessaryn
