/*
 * Encodes reference waves and probes as single-record files and decodes them again. Both
 * directions walk the same fields in the same order, so a change to one needs the same change in
 * the other. A decoder fills a local record, rejects a file that is cut short or has bytes left
 * over, then checks the value ranges, and hands the record over only when all of this has passed.
 */
#include "files/ExchangeFiles.h"

#include "core/AtomicFile.h"
#include "core/TextFormat.h"
#include "files/ByteStream.h"
#include "files/FileSections.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn {

namespace {

// A failed read does not advance the reader, so the offset marks the field that did not fit, or
// the place just past the length word for a text whose length is too large.
FileError Damaged(const ByteReader& in, const char* detail)
{
    return FileError{FileErrorKind::Damaged, 1, static_cast<int64_t>(in.Offset()), detail};
}

FileError OutOfRange(const char* detail) { return FileError{FileErrorKind::OutOfRange, 1, 0, detail}; }

bool GetText(ByteReader& in, std::wstring& out)
{
    std::string bytes;
    if (!in.GetString(bytes)) {
        return false;
    }
    out = AnsiToWide(bytes);
    return true;
}

} // namespace

std::vector<uint8_t> EncodeReferenceWaveFile(int32_t key, const ReferenceWave& wave)
{
    ByteWriter out;
    out.Put(key);
    out.Put(wave.colour);
    // The shown flag is written as 0 whatever the wave's state; the decoder reads the byte but
    // resets the flag as well.
    out.Put(uint8_t{0});
    out.PutString(WideToAnsi(wave.name));
    out.Put(wave.timeBaseIndex);
    out.Put(wave.rangeCode);
    out.Put(wave.probeIndex);
    out.Put(wave.modeFlag);
    const uint32_t bufferSize = static_cast<uint32_t>(std::max(wave.bufferSize, 0));
    // The count may exceed neither the buffer size nor the samples at hand. With bufferSize 100,
    // 60 samples and byteCount 80 it becomes 60, while the buffer below still takes 100 bytes, the
    // last 40 of them zero.
    const int32_t byteCount =
        std::clamp<int32_t>(wave.byteCount, 0, static_cast<int32_t>(std::min<std::size_t>(bufferSize, wave.samples.size())));
    out.Put(byteCount);
    out.Put(bufferSize);
    std::vector<uint8_t> buffer(bufferSize, 0);
    std::copy_n(wave.samples.begin(), std::min<std::size_t>(bufferSize, wave.samples.size()), buffer.begin());
    out.PutBytes(buffer.data(), buffer.size());
    out.Put(wave.calibration1);
    out.Put(wave.calibration2);
    return std::move(out.Bytes());
}

bool DecodeReferenceWaveFile(std::span<const uint8_t> bytes, std::size_t userProbes, ReferenceWave& wave,
                             FileError& error)
{
    ByteReader in(bytes);
    ReferenceWave w;
    uint32_t bufferSize = 0;
    if (!in.Get(w.number) || !in.Get(w.colour) || !in.Get(w.shown) || !GetText(in, w.name) ||
        !in.Get(w.timeBaseIndex) || !in.Get(w.rangeCode) || !in.Get(w.probeIndex) || !in.Get(w.modeFlag) ||
        !in.Get(w.byteCount) || !in.Get(bufferSize)) {
        error = Damaged(in, "reference wave file ends early");
        return false;
    }
    // The buffer must come from the file itself, with the two calibration values after it.
    if (w.byteCount < 0 || static_cast<uint32_t>(w.byteCount) > bufferSize ||
        bufferSize > static_cast<uint32_t>(INT32_MAX) || !in.Fits(static_cast<int64_t>(bufferSize) + 8, 1)) {
        error = Damaged(in, "reference wave file: sample counts do not fit");
        return false;
    }
    // The check above has established that the buffer and eight more bytes remain, so Take returns
    // the full size and the copy cannot be larger than the file. Its sum is made in 64 bits, so a
    // large size does not wrap.
    FileReadAllocations::Note(bufferSize);
    const auto samples = in.Take(bufferSize);
    w.samples.assign(samples.begin(), samples.end());
    w.bufferSize = static_cast<int32_t>(bufferSize);
    if (!in.Get(w.calibration1) || !in.Get(w.calibration2) || !in.AtEnd()) {
        error = Damaged(in, "reference wave file: wrong length");
        return false;
    }
    if (w.timeBaseIndex < 0 || w.timeBaseIndex > kMaxTimeBaseIndex || w.rangeCode < 0 || w.rangeCode > kMaxRangeCode ||
        !ProbeIndexInRange(w.probeIndex, userProbes) || !std::isfinite(w.calibration1) ||
        !std::isfinite(w.calibration2)) {
        error = OutOfRange("reference wave file: value out of range");
        return false;
    }
    // These fields do not keep anything from the file: a decoded wave starts hidden and with
    // neutral scaling, factor 1 and offset 0, and no unit.
    w.shown = 0;
    w.probeFactor = 1.0;
    w.probeOffset = 0.0;
    w.unit.clear();
    wave = std::move(w);
    error = {};
    return true;
}

std::vector<uint8_t> EncodeProbeFile(const ProbeRecord& probe)
{
    ByteWriter out;
    out.Put(probe.id);
    out.Put(probe.kind);
    out.Put(probe.gradient);
    out.Put(probe.offset);
    // Nothing in the file names the texts, so their position alone tells the decoder which is
    // which.
    for (const std::wstring* text : {&probe.name, &probe.unit, &probe.shortUnit, &probe.gradientText,
                                     &probe.offsetText, &probe.description}) {
        out.PutString(WideToAnsi(*text));
    }
    return std::move(out.Bytes());
}

bool DecodeProbeFile(std::span<const uint8_t> bytes, ProbeRecord& probe, FileError& error)
{
    ByteReader in(bytes);
    ProbeRecord p;
    bool ok = in.Get(p.id) && in.Get(p.kind) && in.Get(p.gradient) && in.Get(p.offset);
    for (std::wstring* text : {&p.name, &p.unit, &p.shortUnit, &p.gradientText, &p.offsetText, &p.description}) {
        ok = ok && GetText(in, *text);
    }
    if (!ok || !in.AtEnd()) {
        // Here ok separates the two causes: false means that a read failed, true that all fields
        // were read but more bytes follow.
        error = Damaged(in, ok ? "probe file: trailing bytes" : "probe file ends early");
        return false;
    }
    if (!ProbeValuesInRange(p)) {
        error = OutOfRange("probe file: value out of range");
        return false;
    }
    probe = std::move(p);
    error = {};
    return true;
}

bool WriteExchangeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, FileError& error)
{
    std::string reason;
    // Both outcomes set error, so a caller can reuse one object over several calls.
    if (!WriteFileAtomically(path, bytes, &reason)) {
        error = FileError{FileErrorKind::CannotWrite, 0, 0, reason};
        return false;
    }
    error = {};
    return true;
}

namespace {

bool ReadBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, FileError& error)
{
    // On success error is left alone, because the decoder that runs next sets it either way.
    if (!ReadWholeFile(path, bytes)) {
        error = FileError{FileErrorKind::CannotOpen, 0, 0, "cannot read " + path.string()};
        return false;
    }
    return true;
}

} // namespace

bool ReadReferenceWaveFile(const std::filesystem::path& path, std::size_t userProbes, ReferenceWave& wave,
                           FileError& error)
{
    std::vector<uint8_t> bytes;
    return ReadBytes(path, bytes, error) && DecodeReferenceWaveFile(bytes, userProbes, wave, error);
}

bool ReadProbeFile(const std::filesystem::path& path, ProbeRecord& probe, FileError& error)
{
    std::vector<uint8_t> bytes;
    return ReadBytes(path, bytes, error) && DecodeProbeFile(bytes, probe, error);
}

} // namespace Tessaryn
