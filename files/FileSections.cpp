/*
 * Encodes, decodes and range-checks the pieces that several file formats share. Each Put function
 * writes its fields in the order its Get partner reads them; the bytes carry no field names, so
 * both sides must change together. The channel, probe and reference readers fill a local record
 * and hand it over only when all of it has arrived. Range checks are separate calls for the
 * caller, except that GetProbeBlock checks each probe itself.
 */
#include "files/FileSections.h"

#include "core/TextFormat.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn {

void PutChannelEntries(ByteWriter& out, const ChannelSettings& channels)
{
    for (const ChannelValueRecord& c : channels) {
        out.Put(c.coupling);
        out.Put(c.rangeCode);
        out.Put(c.spare);
        out.Put(c.timeBaseIndex);
        out.Put(c.probeIndex);
        out.PutString(std::string(c.Unit()));
    }
}

bool GetChannelEntries(ByteReader& in, ChannelSettings& channels)
{
    // Work on a copy, so a failure at the third channel leaves the caller's settings as they were,
    // not half replaced.
    ChannelSettings read = channels;
    for (ChannelValueRecord& c : read) {
        std::string unit;
        if (!in.Get(c.coupling) || !in.Get(c.rangeCode) || !in.Get(c.spare) || !in.Get(c.timeBaseIndex) ||
            !in.Get(c.probeIndex) || !in.GetString(unit)) {
            return false;
        }
        // One byte of the capacity is kept for the end mark. A zero inside the unit is refused
        // too, as text after it would be lost when the unit is read as a C string.
        if (unit.size() > ChannelValueRecord::kUnitCapacity - 1 || unit.find('\0') != std::string::npos) {
            in.SetBad();
            return false;
        }
        c.SetUnit(unit);
    }
    channels = read;
    return true;
}

bool ChannelValuesInRange(const ChannelSettings& channels)
{
    // Both upper limits are themselves valid values. The probe index is only tested for being
    // negative; its upper limit needs ProbeIndexInRange.
    return std::all_of(channels.begin(), channels.end(), [](const ChannelValueRecord& c) {
        return c.timeBaseIndex >= 0 && c.timeBaseIndex <= kMaxTimeBaseIndex && c.rangeCode >= 0 &&
               c.rangeCode <= kMaxRangeCode && c.probeIndex >= 0;
    });
}

bool ProbeIndexInRange(int32_t probeIndex, std::size_t userProbes)
{
    // With 12 built-in and 3 user probes, 0 to 14 pass and 15 fails. The sum is made in 64 bits so
    // that a large probe count cannot overflow it.
    return probeIndex >= 0 && static_cast<int64_t>(probeIndex) < kBuiltInProbeCount + static_cast<int64_t>(userProbes);
}

bool RecordLengthValid(const RecordLength& length)
{
    // The unit must match exactly: "ms" or an empty unit is refused.
    return length.count > 0 &&
           (length.unit == L"S" || length.unit == L"KS" || length.unit == L"MS" || length.unit == L"GS");
}

bool TriggerValuesInRange(const TriggerRecord& trigger)
{
    return trigger.source >= 0 && trigger.source <= 3 && trigger.kind >= TRIG_NONE && trigger.kind <= TRIG_LOGIC;
}

void PutProbeFields(ByteWriter& out, const ProbeRecord& probe)
{
    out.Put(probe.id);
    out.Put(probe.kind);
    out.Put(probe.gradient);
    out.Put(probe.offset);
    // This text order is part of the format and must stay the same as in GetProbeFields. A swap on
    // one side would still read without an error, but put the texts in the wrong fields.
    for (const std::wstring* text : {&probe.name, &probe.unit, &probe.shortUnit, &probe.description,
                                     &probe.gradientText, &probe.offsetText}) {
        out.PutString(WideToAnsi(*text));
    }
}

bool GetProbeFields(ByteReader& in, ProbeRecord& probe)
{
    ProbeRecord p;
    if (!in.Get(p.id) || !in.Get(p.kind) || !in.Get(p.gradient) || !in.Get(p.offset)) {
        return false;
    }
    for (std::wstring* text : {&p.name, &p.unit, &p.shortUnit, &p.description, &p.gradientText, &p.offsetText}) {
        std::string ansi;
        if (!in.GetString(ansi)) {
            return false;
        }
        *text = AnsiToWide(ansi);
    }
    probe = std::move(p);
    return true;
}

bool ProbeValuesInRange(const ProbeRecord& probe)
{
    // The finite test keeps out NaN and infinity, which a stored bit pattern can hold and which
    // would spread through every value scaled with the probe.
    return probe.kind >= 0 && probe.kind < kBuiltInProbeCount && std::isfinite(probe.gradient) &&
           std::isfinite(probe.offset);
}

void PutProbeBlock(ByteWriter& out, const ProbeList& probes)
{
    out.PutBytes(kProbeTag.data(), kProbeTag.size());
    out.Put(static_cast<uint32_t>(probes.size()));
    for (const ProbeRecord& p : probes) {
        out.PutBytes(kProbeTag.data(), kProbeTag.size());
        PutProbeFields(out, p);
        out.PutBytes(kProbeTag.data(), kProbeTag.size());
    }
}

namespace {

// Reads 20 bytes and compares them with the tag; a short read never matches.
bool GetTag(ByteReader& in)
{
    std::array<uint8_t, 20> tag{};
    if (!in.GetBytes(tag.data(), tag.size())) {
        return false;
    }
    // The bytes were there but differ, so the stream is marked bad by hand to make this count as
    // damage like a short read.
    if (tag != kProbeTag) {
        in.SetBad();
        return false;
    }
    return true;
}

} // namespace

ProbeBlockResult GetProbeBlock(ByteReader& in, ProbeList& probes)
{
    ProbeBlockResult result;
    uint32_t count = 0;
    // The count allocates nothing: a block cut short keeps the probes before the cut.
    if (!GetTag(in) || !in.Get(count)) {
        return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ProbeRecord p;
        // The closing tag is read before the probe is judged, so a probe with a broken closing tag
        // is not kept even though its fields arrived.
        if (!GetTag(in) || !GetProbeFields(in, p) || !GetTag(in)) {
            return result;
        }
        // The stream already stands at the next probe here, so skipping this one is enough. Of
        // three probes with kind 40 in the second, two are appended and dropped becomes 1.
        if (!ProbeValuesInRange(p)) {
            ++result.dropped;
            result.outOfRange = true;
            continue;
        }
        probes.push_back(std::move(p));
    }
    // Set when the block was read to its end, also if probes were dropped; callers that care must
    // look at dropped or outOfRange as well.
    result.complete = true;
    return result;
}

void PutReferenceBody(ByteWriter& out, int32_t id, const ReferenceWave& wave)
{
    out.Put(id);
    out.Put(wave.number);
    out.Put(wave.colour);
    out.Put(wave.shown);
    out.PutString(WideToAnsi(wave.name));
    out.Put(wave.timeBaseIndex);
    out.Put(wave.rangeCode);
    out.Put(wave.probeIndex);
    out.Put(wave.modeFlag);
    // Only bytes the buffer holds are written, whatever the counts claim.
    const int32_t bytes = std::clamp<int32_t>(wave.byteCount, 0, static_cast<int32_t>(wave.samples.size()));
    out.Put(bytes);
    // Keeps the size at or above the byte count, which GetReferenceBody insists on. With byteCount
    // 500, 300 samples and bufferSize 200, both numbers are written as 300.
    out.Put(std::max(wave.bufferSize, bytes));
    out.PutBytes(wave.samples.data(), static_cast<std::size_t>(bytes));
    out.Put(wave.calibration1);
    out.Put(wave.calibration2);
    out.Put(wave.probeFactor);
    out.Put(wave.probeOffset);
}

// On failure the wave is untouched, but id is read straight into the caller's variable and may
// have changed.
bool GetReferenceBody(ByteReader& in, int32_t& id, ReferenceWave& wave)
{
    ReferenceWave w;
    std::string name;
    if (!in.Get(id) || !in.Get(w.number) || !in.Get(w.colour) || !in.Get(w.shown) || !in.GetString(name) ||
        !in.Get(w.timeBaseIndex) || !in.Get(w.rangeCode) || !in.Get(w.probeIndex) || !in.Get(w.modeFlag) ||
        !in.Get(w.byteCount) || !in.Get(w.bufferSize)) {
        return false;
    }
    // The buffer size is that of the frame the wave was taken from: only the stored bytes
    // are allocated, and the size may be no larger than any frame the program records.
    if (w.byteCount < 0 || w.bufferSize < w.byteCount || !in.Fits(w.byteCount, 1) || w.bufferSize > kMaxFrameBytes) {
        in.SetBad();
        return false;
    }
    w.name = AnsiToWide(name);
    FileReadAllocations::Note(static_cast<std::size_t>(w.byteCount));
    w.samples.assign(static_cast<std::size_t>(w.byteCount), 0);
    // The result is not tested because Fits has already confirmed that these bytes are present.
    in.GetBytes(w.samples.data(), static_cast<std::size_t>(w.byteCount));
    if (!in.Get(w.calibration1) || !in.Get(w.calibration2) || !in.Get(w.probeFactor) || !in.Get(w.probeOffset)) {
        return false;
    }
    wave = std::move(w);
    return true;
}

bool ReferenceValuesInRange(int32_t id, const ReferenceWave& wave)
{
    // Judges only the id and the probe scaling; time base, range code and probe index are left to
    // other checks.
    return id >= kFirstReferenceWaveId && std::isfinite(wave.probeFactor) && std::isfinite(wave.probeOffset);
}

} // namespace Tessaryn
