/*
 * Turns the oscilloscope settings into a tagged binary file and back. Saving first refreshes the
 * configuration from the store, then writes its sections between two equal marker words and hands
 * the bytes to an atomic file write. Loading reads the whole file into memory, decodes it in the
 * same fixed order into a working copy, and replaces the caller's configuration only when every
 * check has passed. Nothing here writes to the store, so a loaded configuration still has to be
 * applied by the caller.
 */
#include "files/ScopeConfiguration.h"

#include "analysis/FftCore.h"
#include "core/AtomicFile.h"
#include "core/TextFormat.h"
#include "files/FileSections.h"
#include "files/RecordCodec.h"
#include "files/SaveBinFile.h"

#include <glog/logging.h>

#include <cmath>

namespace Tessaryn {

namespace {

// The words appear in the file in the order 4, 1, 3, 5, 7, 8, 9, 4, each tag just ahead of its
// data. There is no section length to skip by, so changing a number or the order here must be
// matched in the decoder and makes existing files unreadable.
constexpr int32_t kSentinel = 4;
constexpr int32_t kChannelsTag = 1;
constexpr int32_t kTriggerTag = 3;
constexpr int32_t kFftTag = 5;
constexpr int32_t kLogicTag = 7;
constexpr int32_t kRecordLengthTag = 8;
constexpr int32_t kProbesTag = 9;

} // namespace

// Overwrites most of c with the store's current values, but c.probes is not fetched: the caller's
// probe list is what gets written. Decode settings, both measurement lists and formulas are
// refreshed in c only and do not go into the bytes.
std::vector<uint8_t> EncodeConfigFile(ScopeConfiguration& c, const ScopeStateStore& store)
{
    store.GetSection<STORE_CHANNELS>(c.channels);
    store.GetSection<STORE_DECODE_CONFIGS>(c.decode);
    store.GetSection<STORE_TRIGGER>(c.trigger);
    store.GetSection<STORE_MEASURE_LIST>(c.measures);
    store.GetSection<STORE_SPECTRUM_MEASURE_LIST>(c.spectrumMeasures);
    store.GetSection<STORE_FFT_SETTINGS>(c.fft);
    store.GetSection<STORE_DIGITAL_OPTIONS>(c.digital);
    store.GetSection<STORE_RECORD_LENGTH>(c.recordLength);
    c.formulas = store.FormulaLibrary();

    ByteWriter out;
    out.Put(kSentinel);
    out.Put(kChannelsTag);
    PutChannelEntries(out, c.channels);
    out.Put(kTriggerTag);
    PutRecord(out, c.trigger);
    out.Put(kFftTag);
    PutRecord(out, c.fft);
    out.Put(kLogicTag);
    PutRecord(out, c.digital);
    out.Put(kRecordLengthTag);
    out.Put(c.recordLength.count);
    out.PutString(WideToAnsi(c.recordLength.unit));
    out.Put(kProbesTag);
    PutProbeBlock(out, c.probes);
    out.Put(kSentinel);
    return std::move(out.Bytes());
}

bool DecodeConfigFile(std::span<const uint8_t> bytes, ScopeConfiguration& configuration, FileError& error)
{
    ByteReader in(bytes);
    // Starting from a copy keeps the caller's object unchanged on failure, and lets members the
    // file does not carry, such as formulas and measurements, keep their present values.
    ScopeConfiguration c = configuration;
    auto damaged = [&](int section, const char* what) {
        error = FileError{FileErrorKind::Damaged, section, static_cast<int64_t>(in.Offset()), what};
        return false;
    };
    auto outOfRange = [&](int section, const char* what) {
        error = FileError{FileErrorKind::OutOfRange, section, static_cast<int64_t>(in.Offset()), what};
        return false;
    };
    // A short read and a wrong word both give false, so an empty file fails at the leading word.
    auto tag = [&](int32_t expected) {
        int32_t word = 0;
        return in.Get(word) && word == expected;
    };
    if (!tag(kSentinel)) {
        error = FileError{FileErrorKind::BadVersion, CONFIG_SECTION_LEADING, 0, "leading word"};
        return false;
    }
    if (!tag(kChannelsTag) || !GetChannelEntries(in, c.channels)) return damaged(CONFIG_SECTION_CHANNELS, "channels");
    if (!ChannelValuesInRange(c.channels)) return outOfRange(CONFIG_SECTION_CHANNELS, "time base or range");
    if (!tag(kTriggerTag) || !GetRecord(in, c.trigger)) return damaged(CONFIG_SECTION_TRIGGER, "trigger");
    if (!TriggerValuesInRange(c.trigger)) return outOfRange(CONFIG_SECTION_TRIGGER, "trigger source or kind");
    if (!tag(kFftTag) || !GetRecord(in, c.fft)) return damaged(CONFIG_SECTION_FFT, "FFT settings");
    if (c.fft.rangeIndex < 0 || c.fft.rangeIndex > 16 || c.fft.window < 0 || c.fft.window > 7 || c.fft.yUnit < 0 ||
        c.fft.yUnit > 3) {
        return outOfRange(CONFIG_SECTION_FFT, "FFT span, window or unit");
    }
    // The dB units divide by these: only positive finite values are taken.
    if (!(std::isfinite(c.fft.impedance) && c.fft.impedance > 0.0f) ||
        !(std::isfinite(c.fft.referenceLevel) && c.fft.referenceLevel > 0.0f)) {
        return outOfRange(CONFIG_SECTION_FFT, "FFT impedance or reference level");
    }
    // Unlike the fields above, the point count is adjusted instead of causing a refusal.
    c.fft.points = SanitizeFftBins(c.fft.points);
    if (!tag(kLogicTag) || !GetRecord(in, c.digital)) return damaged(CONFIG_SECTION_LOGIC, "logic options");
    if (c.digital.sampleRateIndex < 0 || c.digital.sampleRateIndex > 5) {
        return outOfRange(CONFIG_SECTION_LOGIC, "logic sample rate");
    }
    std::string unit;
    if (!tag(kRecordLengthTag) || !in.Get(c.recordLength.count) || !in.GetString(unit)) {
        return damaged(CONFIG_SECTION_RECORD_LENGTH, "record length");
    }
    c.recordLength.unit = AnsiToWide(unit);
    if (!RecordLengthValid(c.recordLength)) return outOfRange(CONFIG_SECTION_RECORD_LENGTH, "record length");
    int32_t probesWord = 0; // any value is accepted here
    c.probes.clear();
    if (!in.Get(probesWord)) return damaged(CONFIG_SECTION_PROBES, "probes");
    const ProbeBlockResult probes = GetProbeBlock(in, c.probes);
    if (probes.outOfRange) return outOfRange(CONFIG_SECTION_PROBES, "probe kind or factors");
    if (!probes.complete) return damaged(CONFIG_SECTION_PROBES, "probes");
    // Bytes after the closing word also refuse the file.
    if (!tag(kSentinel) || !in.AtEnd()) return damaged(CONFIG_SECTION_TRAILING, "trailing word");
    // Channels precede probes in the file, so their probe indexes can be checked only now that the
    // list size is known. The offset reported here is therefore the end of the file, not the
    // channel's position.
    for (const ChannelValueRecord& ch : c.channels) {
        if (!ProbeIndexInRange(ch.probeIndex, c.probes.size())) return outOfRange(CONFIG_SECTION_CHANNELS, "probe index");
    }
    configuration = std::move(c);
    return true;
}

// The refresh done by the encoder stays in configuration even when the write fails.
bool SaveConfigFile(ScopeConfiguration& configuration, const ScopeStateStore& store, const std::filesystem::path& path,
                    FileError* error)
{
    if (path.empty()) {
        return false;
    }
    const std::vector<uint8_t> bytes = EncodeConfigFile(configuration, store);
    std::string why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        LOG(WARNING) << "Saving settings " << path.string() << " failed: " << why;
        if (error != nullptr) *error = FileError{FileErrorKind::CannotWrite, 0, 0, why};
        return false;
    }
    return true;
}

bool LoadConfigFile(const std::filesystem::path& path, ScopeConfiguration& configuration, FileError* error)
{
    FileError e;
    std::vector<uint8_t> bytes;
    bool ok = false;
    if (path.empty() || !ReadWholeFile(path, bytes)) {
        e = FileError{FileErrorKind::CannotOpen, 0, 0, path.string()};
    } else {
        ok = DecodeConfigFile(bytes, configuration, e);
    }
    // Open and decode failures meet here, so both are logged and reported alike; section 0 means
    // the file could not be read at all.
    if (!ok) {
        LOG(WARNING) << "Loading settings " << path.string() << " refused: section " << e.section << ": " << e.detail;
        if (error != nullptr) *error = e;
    }
    return ok;
}

void CopyConfigProbeList(const ScopeConfiguration& configuration, ProbeList& probes)
{
    if (&probes != &configuration.probes) {
        probes = configuration.probes;
    }
}

} // namespace Tessaryn
