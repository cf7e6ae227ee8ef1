#pragma once
// Pieces that more than one file stores the same way: the channel entries (wave data file and
// settings file), the reference-wave body (wave data file and reference library), the probe
// fields and the tagged probe block (settings file and probe library), and the value checks
// every reader applies before it keeps an entry.
#include "core/ChannelValueRecord.h"
#include "core/ScopeStateStore.h"
#include "core/TriggerRecord.h"
#include "files/ByteStream.h"
#include "files/ProbeRecord.h"
#include "files/ReferenceWave.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Tessaryn {

// The tag around the probe block and each probe in it: "Varlo_CustomProbe" and three zeros.
inline constexpr std::array<uint8_t, 20> kProbeTag = {'V', 'a', 'r', 'l', 'o', '_', 'C', 'u', 's', 't',
                                                     'o', 'm', 'P', 'r', 'o', 'b', 'e', 0, 0, 0};

inline constexpr int32_t kMaxTimeBaseIndex = 30;
inline constexpr int32_t kMaxRangeCode = 46;

// ---- Channel entries ------------------------------------------------------------------

void PutChannelEntries(ByteWriter& out, const ChannelSettings& channels);
// False when the section is short (the stream is then bad) or a unit is longer than 15 bytes.
bool GetChannelEntries(ByteReader& in, ChannelSettings& channels);
// Time base 0-30 and range 0-46; the probe index is checked by the caller, which knows how
// many user probes the file holds.
bool ChannelValuesInRange(const ChannelSettings& channels);
// A probe index is 0-11, or 12 + i for one of the file's `userProbes` user probes.
bool ProbeIndexInRange(int32_t probeIndex, std::size_t userProbes);

// Trigger source 0-3 and kind -1..9.
bool TriggerValuesInRange(const TriggerRecord& trigger);
// Count above 0 and one of the units "S", "KS", "MS", "GS".
bool RecordLengthValid(const RecordLength& length);

// ---- Probes -----------------------------------------------------------------------------

// id, kind, gradient, offset, then the six texts (the wave data file's form).
void PutProbeFields(ByteWriter& out, const ProbeRecord& probe);
bool GetProbeFields(ByteReader& in, ProbeRecord& probe);
// Kind 0-11, finite gradient and offset.
bool ProbeValuesInRange(const ProbeRecord& probe);

// The tagged block: tag, uint32 count, per probe tag, fields, tag.
void PutProbeBlock(ByteWriter& out, const ProbeList& probes);

// How a tagged block ended.
struct ProbeBlockResult {
    bool complete = false;   // every probe read and sound
    std::size_t dropped = 0; // entries with values out of range (skipped)
    bool outOfRange = false; // at least one such entry
};
// Reads the block, appending each complete, sound probe to `probes`; stops at the first
// damage (a wrong tag, a short read, a count larger than the bytes left), keeping what came
// before. A probe whose values are out of range is skipped and counted.
ProbeBlockResult GetProbeBlock(ByteReader& in, ProbeList& probes);

// ---- Reference waves ----------------------------------------------------------------------

// The body the wave data file stores (the library adds the unit).
void PutReferenceBody(ByteWriter& out, int32_t id, const ReferenceWave& wave);
// Reads a body into `wave` (the byteCount stored sample bytes; bufferSize is kept as the size
// of the frame they came from). False on damage: a short read, byteCount < 0 or above
// bufferSize, or a buffer larger than any frame the program records (kMaxFrameBytes).
bool GetReferenceBody(ByteReader& in, int32_t& id, ReferenceWave& wave);
// Id 10000 and above, finite probe factor and offset.
bool ReferenceValuesInRange(int32_t id, const ReferenceWave& wave);

// A compressed block gives at most this many bytes per stored byte: zlib's own largest
// expansion. What a reader allocates for a block is bounded by it.
inline constexpr int64_t kMaxBufferExpansion = 1032;

} // namespace Tessaryn
