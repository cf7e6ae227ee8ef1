/*
 * Converts the whole measurement state to one binary wave file and back. Saving builds the
 * complete byte image in memory from the store and the host and then writes it atomically; loading
 * decodes the complete file into a WaveFileContent, checking counts and ranges on the way, and
 * only then changes the store. The Put functions and the Reader methods work as pairs with no
 * section tags between them, so a field added, moved or resized on one side must change on the
 * other. One version is written, while versions 3 to 5 are read, with old trigger records and ids
 * converted during reading.
 */
#include "files/SaveBinFile.h"

#include "analysis/FftCore.h"
#include "core/AtomicFile.h"
#include "core/TextFormat.h"
#include "files/FileSections.h"
#include "files/RecordCodec.h"
#include "files/ReferenceLibrary.h"
#include "files/ViewLayoutCheck.h"

#include <glog/logging.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace Tessaryn {

namespace {

// PutAxes cuts font names and units to this length and ReadAxes passes the same limit, so both
// sides must keep using one constant.
constexpr std::size_t kMaxAxisChars = 259;

// ---- Writing ----------------------------------------------------------------------------

template <typename T>
void PutList(ByteWriter& out, const std::vector<T>& items)
{
    // The count is a signed 32-bit word in front of the records, as ReadList expects it.
    out.Put(static_cast<int32_t>(items.size()));
    for (const T& item : items) PutRecord(out, item);
}

void PutInts(ByteWriter& out, const std::vector<int32_t>& items)
{
    out.Put(static_cast<int32_t>(items.size()));
    for (int32_t v : items) out.Put(v);
}

void PutFormulas(ByteWriter& out, const std::vector<FormulaRecord>& formulas)
{
    out.Put(static_cast<int32_t>(formulas.size()));
    for (const FormulaRecord& f : formulas) {
        // ReadFormulas takes the fields in exactly this order; the numbers between the strings
        // have no marker of their own.
        out.Put(f.id);
        out.PutString(WideToAnsi(f.name));
        out.Put(f.scopeMax);
        out.Put(f.scopeMin);
        out.Put(f.color);
        out.PutString(WideToAnsi(f.colorText));
        out.PutString(WideToAnsi(f.longUnit));
        out.PutString(WideToAnsi(f.shortUnit));
        out.PutString(WideToAnsi(f.formula));
    }
}

// Compresses straight from the store's buffers; false when a block does not compress.
bool PutRawHistory(ByteWriter& out, const ScopeStateStore& store)
{
    // The B values come first. ReadRawHistory puts them into calibration1 and ApplyWaveFile hands
    // them back as the first value of SetCalibration.
    for (int c = 0; c < 4; ++c) out.Put(store.CalibrationB(c));
    for (int c = 0; c < 4; ++c) out.Put(store.CalibrationA(c));
    return store.ReadDigitalFrames([&](const DigitalFrameQueue& frames) {
        const auto n = static_cast<int32_t>(frames.size());
        // One reservation for every block's output, so the buffer never moves while growing.
        std::size_t room = out.Size() + 8;
        for (const RawFrameRecord& frame : frames) {
            for (const DigitalChannelBytes& ch : frame.channels) {
                // 16 bytes are the four words filled, capacity, present and compressed length; the
                // rest is the same bound as used for the compression below. A channel with 10000
                // bytes filled reserves 16 + 11013 = 11029.
                room += 16 + static_cast<std::size_t>((static_cast<double>(ch.filled) + 12.0) * 1.1);
            }
        }
        out.Bytes().reserve(room);
        out.Put(n);
        for (const RawFrameRecord& frame : frames) {
            for (const DigitalChannelBytes& ch : frame.channels) {
                const int32_t filled = ch.HeldBytes();
                out.Put(filled);
                out.Put(ch.Capacity());
                out.Put(static_cast<int32_t>(ch.HasArray() ? 1 : 0));
                // A channel without an array is just the three words above, with no length and no
                // block. This is the case behind kMinRawChannelBytes.
                if (!ch.HasArray()) {
                    continue;
                }
                // zlib needs an output buffer somewhat larger than its input, since data that does
                // not compress grows a little: 10000 bytes get (10000 + 12) * 1.1 = 11013.
                auto bound = static_cast<uLongf>((static_cast<double>(filled) + 12.0) * 1.1);
                std::vector<uint8_t>& bytes = out.Bytes();
                const std::size_t at = bytes.size();
                bytes.resize(at + 4 + bound);
                // The block is compressed directly into the file image, behind a gap of four bytes
                // for its length. compress replaces bound with the size really produced; only then
                // can the gap be filled and the unused tail be cut off.
                if (compress(bytes.data() + at + 4, &bound, ch.bytes.data(), static_cast<uLong>(filled)) != Z_OK) {
                    bytes.resize(at);
                    return false;
                }
                const auto length = static_cast<int32_t>(bound);
                std::memcpy(bytes.data() + at, &length, 4);
                bytes.resize(at + 4 + bound);
            }
        }
        // The frame count is written again behind the last block; ReadRawHistory compares the two
        // to notice that it lost its place.
        out.Put(n);
        return true;
    });
}

void PutSpectrumEntry(ByteWriter& out, const ChannelSource& s, bool channelSlot)
{
    // A channel slot needs samples, a set filled flag and a positive count, otherwise it is
    // written as two zero words. A math source needs only its array: with filled 0 and 1024 values
    // it still writes flag 0, count 1024 and 4096 bytes.
    const bool hasData = s.samples != nullptr && (!channelSlot || (s.filled != 0 && s.count > 0));
    const int32_t count = hasData ? std::max(s.count, 0) : 0;
    out.Put(static_cast<int32_t>(hasData ? s.filled : 0));
    out.Put(count);
    if (count > 0) out.PutBytes(s.samples, static_cast<std::size_t>(count) * sizeof(float));
}

void PutSpectra(ByteWriter& out, const ScopeStateStore& store)
{
    store.ReadMathFrames([&](const MathFrameQueue& frames) {
        out.Put(static_cast<int32_t>(frames.size()));
        for (const auto& frame : frames) {
            // Channels carry no id and are known by their position, while math sources and ranges
            // below are each stored with theirs.
            for (const ChannelSource& s : frame->channels) PutSpectrumEntry(out, s, true);
            out.Put(static_cast<int32_t>(frame->mathSources.size()));
            for (const auto& [id, s] : frame->mathSources) {
                out.Put(static_cast<int32_t>(id));
                PutSpectrumEntry(out, s, false);
            }
            out.Put(static_cast<int32_t>(frame->ranges.size()));
            for (const auto& [id, r] : frame->ranges) {
                out.Put(static_cast<int32_t>(id));
                out.Put(r.maximum);
                out.Put(r.minimum);
            }
        }
    });
}

void PutAxes(ByteWriter& out, const std::vector<AxisDescriptor>& axes)
{
    out.Put(static_cast<int32_t>(axes.size()));
    for (const AxisDescriptor& a : axes) {
        out.PutWideText(a.fontName.substr(0, kMaxAxisChars));
        out.PutWideText(a.unit.substr(0, kMaxAxisChars));
        out.Put(a.colour);
        out.Put(a.fontSize);
        out.Put(a.rangeMin);
        out.Put(a.rangeMax);
        out.Put(static_cast<uint8_t>(a.visible ? 1 : 0));
        out.Put(a.sourceId);
    }
}

void PutLayout(ByteWriter& out, const ViewLayoutRecord& r)
{
    // ReadLayout lists the same five words in the same order; the two lists have to be changed
    // together.
    for (int32_t w : {r.displayMode, r.nextViewId, r.nextScopeNumber, r.nextSpectrumNumber, r.reservedCounter}) {
        out.Put(w);
    }
    PutRecord(out, r.selected);
    out.Put(r.historyIndex);
    out.Put(r.historyCount);
    PutInts(out, r.freeViewIds);
    PutInts(out, r.freeScopeNumbers);
    PutInts(out, r.freeSpectrumNumbers);
    PutInts(out, r.reservedList);
    out.Put(static_cast<int32_t>(r.strips.size()));
    for (const TabStripRecord& s : r.strips) {
        out.Put(s.selectedPageId);
        PutInts(out, s.pageIds);
    }
    out.Put(static_cast<int32_t>(r.views.size()));
    for (const ViewSetupRecord& v : r.views) {
        out.Put(v.viewKind);
        out.Put(v.viewId);
        out.Put(v.displayNumber);
        // Every view carries its own trigger copy, which ReadLayout restores only for the current
        // trigger format.
        PutRecord(out, v.trigger);
        PutAxes(out, v.xAxes);
        PutAxes(out, v.yAxes);
    }
}

// ---- Reading ----------------------------------------------------------------------------

// Fewest bytes some elements take in the file (for the count checks).
constexpr std::size_t kMinFormulaBytes = 4 + 4 + 8 + 8 + 4 + 4 * 4;
// An axis with two empty texts takes 29 bytes: two text lengths, colour, font size, the two range
// ends, one byte for visible and the source id. A minimum set above the real size would make the
// count check refuse good files.
constexpr std::size_t kMinAxisBytes = 4 + 4 + 4 + 4 + 8 + 1 + 4;
constexpr std::size_t kMinReferenceBytes = 66;
constexpr std::size_t kMinProbeBytes = 4 + 4 + 8 + 8 + 6 * 4;
// The words filled, capacity and present, which is all that a channel without a buffer takes. A
// frame of four channels therefore needs at least 48 bytes.
constexpr std::size_t kMinRawChannelBytes = 12;
// The highest values Run accepts, with 0 as the lowest in each case; a file beyond one of these
// five limits is refused as out of range.
constexpr int32_t kMaxFftSpan = 16;
constexpr int32_t kMaxFftWindow = 7;
constexpr int32_t kMaxSpectrumUnit = 3;
constexpr int32_t kMaxLogicRate = 5;
constexpr int32_t kMaxProtocolId = 14;

// Moves an id read from an old file; false when the result does not fit.
bool ShiftId(int32_t& id, int32_t delta)
{
    // Added in 64 bits, because the 32-bit sum could overflow: 2147483647 + 2 is seen as too
    // large, and id keeps its old value.
    const int64_t moved = int64_t{id} + delta;
    if (moved < INT32_MIN || moved > INT32_MAX) {
        return false;
    }
    id = static_cast<int32_t>(moved);
    return true;
}

// One pass over one file image. The methods share the cursor in_, so they work only in the order
// in which Run calls them. out_ and error_ belong to the caller and must outlive the reader; after
// a failure out_ is partly filled and has to be thrown away.
class Reader {
public:
    Reader(std::span<const uint8_t> bytes, WaveFileContent& out, FileError& error)
        : in_(bytes), out_(out), error_(error)
    {
    }

    bool Run();

private:
    // Notes the place where reading stopped and returns false, so a caller can fail and report in
    // one statement.
    bool Damaged(int section, const char* what)
    {
        error_ = FileError{FileErrorKind::Damaged, section, static_cast<int64_t>(in_.Offset()), what};
        return false;
    }
    bool OutOfRange(int section, const char* what)
    {
        error_ = FileError{FileErrorKind::OutOfRange, section, static_cast<int64_t>(in_.Offset()), what};
        return false;
    }
    bool ReadTrigger(TriggerRecord& trigger);
    bool ReadFormulas();
    bool ReadRawHistory();
    bool ReadSpectra();
    bool ReadLayout();
    bool ReadAxes(std::vector<AxisDescriptor>& axes, bool xAxes);
    bool ReadReferences();
    bool ReadProbes();
    // The count is checked against sizeof(T) per record before the resize, so a damaged count
    // cannot ask for more records than the file could hold.
    template <typename T>
    bool ReadList(std::vector<T>& items)
    {
        int32_t n = 0;
        if (!in_.GetCount(n, sizeof(T))) return false;
        items.resize(static_cast<std::size_t>(n));
        for (T& item : items) {
            if (!GetRecord(in_, item)) return false;
        }
        return true;
    }
    bool ReadInts(std::vector<int32_t>& items)
    {
        int32_t n = 0;
        if (!in_.GetCount(n, 4)) return false;
        items.resize(static_cast<std::size_t>(n));
        for (int32_t& v : items) in_.Get(v);
        // The single values are not checked in the loop; this one test covers them all.
        return in_.Good();
    }

    ByteReader in_;
    WaveFileContent& out_;
    FileError& error_;
    bool legacy_ = false; // versions 3 and 4
    // Version 3 has no formulas, filters, references or probes, and its probe, math source and
    // axis ids are moved to the present numbering while reading. legacy_ is set as well whenever
    // this is.
    bool v3_ = false;
};

bool Reader::ReadTrigger(TriggerRecord& trigger)
{
    // Versions 3 and 4 hold a different trigger record, which is read whole and then converted, so
    // the rest of the program sees one form.
    if (!legacy_) return GetRecord(in_, trigger);
    LegacyTriggerRecord legacy{};
    if (!GetRecord(in_, legacy)) return false;
    trigger = ConvertLegacyTrigger(legacy);
    return true;
}

bool Reader::ReadFormulas()
{
    int32_t n = 0;
    if (!in_.GetCount(n, kMinFormulaBytes)) return false;
    // Filled aside and moved at the end, so out_.formulas is set only by a section that was read
    // whole. An empty section still sets it, which makes ApplyWaveFile replace the library with an
    // empty one.
    std::vector<FormulaRecord> formulas(static_cast<std::size_t>(n));
    for (FormulaRecord& f : formulas) {
        std::string name, colour, longUnit, shortUnit, text;
        if (!in_.Get(f.id) || !in_.GetString(name) || !in_.Get(f.scopeMax) || !in_.Get(f.scopeMin) ||
            !in_.Get(f.color) || !in_.GetString(colour) || !in_.GetString(longUnit) || !in_.GetString(shortUnit) ||
            !in_.GetString(text)) {
            return false;
        }
        f.name = AnsiToWide(name);
        f.colorText = AnsiToWide(colour);
        f.longUnit = AnsiToWide(longUnit);
        f.shortUnit = AnsiToWide(shortUnit);
        f.formula = AnsiToWide(text);
    }
    out_.formulas = std::move(formulas);
    return true;
}

bool Reader::ReadRawHistory()
{
    // A file that ends inside the calibration values is caught by the count read behind them.
    for (float& v : out_.calibration1) in_.Get(v);
    for (float& v : out_.calibration2) in_.Get(v);
    int32_t n = 0;
    if (!in_.GetCount(n, 4 * kMinRawChannelBytes)) return false;
    // GetCount only compares the count with the bytes of the file; the store's own limit on frames
    // needs this second test.
    if (static_cast<std::size_t>(n) > ScopeStateStore::kMaxDigitalFrames) {
        in_.SetBad();
        return false;
    }
    out_.rawHistory.resize(static_cast<std::size_t>(n));
    for (RawFrameRecord& frame : out_.rawHistory) {
        for (DigitalChannelBytes& ch : frame.channels) {
            int32_t filled = 0, capacity = 0, present = 0, length = 0;
            if (!in_.Get(filled) || !in_.Get(capacity) || !in_.Get(present)) return false;
            if (present == 0) {
                continue; // no buffer, nothing filled
            }
            if (!in_.GetCount(length, 1)) return false;
            // A present buffer with an empty block has nothing to expand, so the channel stays
            // empty and its capacity is not taken over.
            if (length == 0) {
                continue;
            }
            // Only the filled bytes are allocated, and no more than the block can give; the
            // capacity is the size of the frame they came from (a slow time base stopped
            // mid-screen leaves a frame mostly empty) and is only kept.
            if (filled < 0 || capacity < filled || capacity > kMaxFrameBytes ||
                filled > kMaxBufferExpansion * length) {
                in_.SetBad();
                return false;
            }
            // Takes the whole block off the cursor by its stored length, so the next channel
            // starts at the right place however much of the block zlib uses.
            const std::span<const uint8_t> block = in_.Take(static_cast<std::size_t>(length));
            FileReadAllocations::Note(static_cast<std::size_t>(filled));
            ch.bytes.assign(static_cast<std::size_t>(filled), 0);
            ch.capacity = capacity;
            uLongf produced = static_cast<uLongf>(filled);
            uLong consumed = static_cast<uLong>(block.size());
            const int rc = uncompress2(ch.bytes.data(), &produced, block.data(), &consumed);
            // Both tests are needed: a block that ends early still gives Z_OK. If 8000 bytes are
            // promised and the block expands to 6000, only the size comparison notices it.
            if (rc != Z_OK || produced != static_cast<uLongf>(filled)) {
                in_.SetBad();
                return false;
            }
            ch.filled = filled;
        }
    }
    int32_t again = 0;
    if (!in_.Get(again)) return false;
    // Frames that seemed to read well but ended at the wrong place show up here, as the next word
    // is then hardly the same count.
    if (again != n) {
        in_.SetBad();
        return false;
    }
    return true;
}

bool Reader::ReadSpectra()
{
    auto readSamples = [&](ChannelSource& s) {
        int32_t flag = 0, count = 0;
        if (!in_.Get(flag) || !in_.GetCount(count, sizeof(float))) return false;
        s.filled = flag;
        s.count = count;
        s.capacity = count; // the fourth word is not stored: the array's size
        if (count > 0) {
            FileReadAllocations::Note(static_cast<std::size_t>(count) * sizeof(float));
            // The array belongs to s from here on, also when the read below fails, so the caller
            // has to take it over or delete it.
            s.samples = new float[static_cast<std::size_t>(count)];
            in_.GetBytes(s.samples, static_cast<std::size_t>(count) * sizeof(float));
        }
        return in_.Good();
    };
    int32_t frames = 0;
    // A frame takes at least 40 bytes: flag and count for each of the four channels, then the
    // counts of math sources and ranges.
    if (!in_.GetCount(frames, 4 * 8 + 8)) return false;
    for (int32_t f = 0; f < frames; ++f) {
        SpectrumFrame frame;
        for (ChannelSource& s : frame.channels) {
            if (!readSamples(s)) return false;
        }
        int32_t n = 0;
        if (!in_.GetCount(n, 12)) return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t id = 0;
            ChannelSource s;
            if (!in_.Get(id)) return false;
            // The samples are read before the id is moved, so the cursor is behind the entry in
            // either case. In version 3 ids up to 7 stay and higher ones move by 2, so 8 becomes
            // 10.
            const bool ok = readSamples(s) && (!v3_ || id <= 7 || ShiftId(id, 2));
            // The map's entry takes over the array of s. With a repeated id the first entry stays,
            // and the second array is freed below although reading goes on.
            if (ok && frame.mathSources.find(id) == frame.mathSources.end()) {
                frame.mathSources.emplace(id, s);
            } else {
                delete[] s.samples;
            }
            if (!ok) return false;
        }
        if (!in_.GetCount(n, 12)) return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t id = 0;
            SpectrumRange r;
            if (!in_.Get(id) || !in_.Get(r.maximum) || !in_.Get(r.minimum)) return false;
            // Ranges must get the same shift as the math sources, or they would no longer match by
            // id. Here a repeated id takes the last values.
            if (v3_ && id > 7 && !ShiftId(id, 2)) {
                in_.SetBad();
                return false;
            }
            frame.ranges[id] = r;
        }
        out_.spectra.push_back(std::move(frame));
    }
    return true;
}

bool Reader::ReadAxes(std::vector<AxisDescriptor>& axes, bool xAxes)
{
    int32_t n = 0;
    if (!in_.GetCount(n, kMinAxisBytes)) return false;
    axes.resize(static_cast<std::size_t>(n));
    for (AxisDescriptor& a : axes) {
        uint8_t visible = 0;
        if (!in_.GetWideText(a.fontName, kMaxAxisChars) || !in_.GetWideText(a.unit, kMaxAxisChars) ||
            !in_.Get(a.colour) || !in_.Get(a.fontSize) || !in_.Get(a.rangeMin) || !in_.Get(a.rangeMax) ||
            !in_.Get(visible) || !in_.Get(a.sourceId)) {
            return false;
        }
        a.visible = visible != 0;
        // In version 3 every axis moves, with no lower limit as for the other ids: an x axis
        // source of 20 becomes 4 and a y axis source of 8 becomes 10.
        if (v3_ && !ShiftId(a.sourceId, xAxes ? -16 : 2)) {
            in_.SetBad();
            return false;
        }
    }
    return true;
}

bool Reader::ReadLayout()
{
    ViewLayoutRecord& r = out_.layout;
    for (int32_t* w : {&r.displayMode, &r.nextViewId, &r.nextScopeNumber, &r.nextSpectrumNumber, &r.reservedCounter}) {
        if (!in_.Get(*w)) return false;
    }
    if (!GetRecord(in_, r.selected) || !in_.Get(r.historyIndex) || !in_.Get(r.historyCount)) return false;
    if (!ReadInts(r.freeViewIds) || !ReadInts(r.freeScopeNumbers) || !ReadInts(r.freeSpectrumNumbers) ||
        !ReadInts(r.reservedList)) {
        return false;
    }
    int32_t n = 0;
    // 8 bytes are the selected page id and the count of an empty page list.
    if (!in_.GetCount(n, 8)) return false;
    r.strips.resize(static_cast<std::size_t>(n));
    for (TabStripRecord& s : r.strips) {
        if (!in_.Get(s.selectedPageId) || !ReadInts(s.pageIds)) return false;
    }
    const std::size_t triggerBytes = legacy_ ? sizeof(LegacyTriggerRecord) : sizeof(TriggerRecord);
    // The least a view can take: three words, its trigger record and the counts of two empty axis
    // lists. The record size depends on the version, so it is chosen first.
    if (!in_.GetCount(n, 12 + triggerBytes + 8)) return false;
    r.views.resize(static_cast<std::size_t>(n));
    for (ViewSetupRecord& v : r.views) {
        if (!in_.Get(v.viewKind) || !in_.Get(v.viewId) || !in_.Get(v.displayNumber)) return false;
        if (legacy_) {
            in_.Take(triggerBytes); // the old copies are not converted: the view keeps the default
        } else if (!GetRecord(in_, v.trigger)) {
            return false;
        }
        // Take gives no result that is looked at above, so Good has to be asked here before the
        // axes are read.
        if (!in_.Good() || !ReadAxes(v.xAxes, true) || !ReadAxes(v.yAxes, false)) return false;
    }
    return true;
}

bool Reader::ReadReferences()
{
    int32_t n = 0;
    if (!in_.GetCount(n, kMinReferenceBytes)) return false;
    ReferenceSet set;
    for (int32_t i = 0; i < n; ++i) {
        int32_t id = 0;
        ReferenceWave wave;
        if (!GetReferenceBody(in_, id, wave)) return false;
        if (!ReferenceValuesInRange(id, wave)) {
            // Sets the error itself; Run sees that and does not replace it with a plain damage
            // report.
            error_ = FileError{FileErrorKind::OutOfRange, WAVE_SECTION_REFERENCES, static_cast<int64_t>(in_.Offset()),
                               "reference wave id or probe values"};
            return false;
        }
        set.waves.emplace(id, std::move(wave)); // a repeated id keeps the first
    }
    if (!in_.Get(set.selectedId)) return false;
    // -1 means no selection. An id from 10000 up is accepted even if the file has no such wave;
    // SelectReference then leaves the block empty.
    if (set.selectedId != -1 && set.selectedId < kFirstReferenceWaveId) {
        error_ = FileError{FileErrorKind::OutOfRange, WAVE_SECTION_REFERENCES, static_cast<int64_t>(in_.Offset()),
                           "selected reference id"};
        return false;
    }
    out_.references = std::move(set);
    return true;
}

bool Reader::ReadProbes()
{
    int32_t n = 0;
    if (!in_.GetCount(n, kMinProbeBytes)) return false;
    // Built aside like the formulas, so out_.probes is set only when every probe was read and is
    // in range.
    ProbeList probes(static_cast<std::size_t>(n));
    for (ProbeRecord& p : probes) {
        if (!GetProbeFields(in_, p)) return false;
        if (!ProbeValuesInRange(p)) {
            error_ = FileError{FileErrorKind::OutOfRange, WAVE_SECTION_PROBES, static_cast<int64_t>(in_.Offset()),
                               "probe kind or factors"};
            return false;
        }
    }
    out_.probes = std::move(probes);
    return true;
}

bool Reader::Run()
{
    int32_t version = 0;
    if (!in_.Get(version) || version < 3 || version > 5) {
        error_ = FileError{FileErrorKind::BadVersion, WAVE_SECTION_VERSION, 0, "version"};
        return false;
    }
    out_.version = version;
    // Both flags must be set before the first section, as the trigger record already depends on
    // them.
    legacy_ = version < 5;
    v3_ = version == 3;

    if (!ReadTrigger(out_.trigger)) return Damaged(WAVE_SECTION_TRIGGER, "trigger");
    if (!TriggerValuesInRange(out_.trigger)) return OutOfRange(WAVE_SECTION_TRIGGER, "trigger source or kind");

    if (!GetChannelEntries(in_, out_.channels)) return Damaged(WAVE_SECTION_CHANNELS, "channels");
    if (v3_) {
        // Version 3 knew two probe indexes fewer below this point: 5 stays 5 and 6 becomes 8. The
        // shift has to come before the range check, which tests the present numbering.
        for (ChannelValueRecord& c : out_.channels) {
            if (c.probeIndex > 5 && !ShiftId(c.probeIndex, 2)) {
                return OutOfRange(WAVE_SECTION_CHANNELS, "probe index");
            }
        }
    }
    if (!ChannelValuesInRange(out_.channels)) return OutOfRange(WAVE_SECTION_CHANNELS, "time base, range or probe");

    if (!ReadList(out_.mathChannels)) return Damaged(WAVE_SECTION_MATH, "math channels");
    if (!v3_ && !ReadFormulas()) return Damaged(WAVE_SECTION_FORMULAS, "formulas");
    if (!ReadList(out_.measures) || !ReadList(out_.spectrumMeasures)) {
        return Damaged(WAVE_SECTION_MEASUREMENTS, "measurements");
    }

    if (!GetRecord(in_, out_.fft)) return Damaged(WAVE_SECTION_FFT, "FFT settings");
    const FftSettings& fft = out_.fft;
    if (fft.rangeIndex < 0 || fft.rangeIndex > kMaxFftSpan || fft.window < 0 || fft.window > kMaxFftWindow ||
        fft.yUnit < 0 || fft.yUnit > kMaxSpectrumUnit) {
        return OutOfRange(WAVE_SECTION_FFT, "FFT span, window or unit");
    }
    // An odd number of points is adjusted and not refused, unlike the span, window and unit above.
    out_.fft.points = SanitizeFftBins(fft.points);
    if (!GetRecord(in_, out_.autoRange)) return Damaged(WAVE_SECTION_AUTO_RANGE, "auto ranges");
    if (!in_.Get(out_.testMode) || !in_.Get(out_.displayMode)) return Damaged(WAVE_SECTION_MODES, "modes");
    if (out_.displayMode != MODE_SCOPE && out_.displayMode != MODE_FREQUENCY && out_.displayMode != MODE_DIGITAL) {
        return OutOfRange(WAVE_SECTION_MODES, "display mode");
    }
    if (!GetRecord(in_, out_.viewState) || !in_.Get(out_.spareFlag)) return Damaged(WAVE_SECTION_VIEW_STATE, "view state");
    if (!GetRecord(in_, out_.history)) return Damaged(WAVE_SECTION_HISTORY_POSITION, "history position");
    if (!GetRecords(in_, out_.decode)) return Damaged(WAVE_SECTION_DECODE, "decode settings");
    for (const DecodeChannelConfig& d : out_.decode) {
        if (d.protocolId < 0 || d.protocolId > kMaxProtocolId) return OutOfRange(WAVE_SECTION_DECODE, "protocol id");
    }

    if (!ReadRawHistory()) return Damaged(WAVE_SECTION_RAW_HISTORY, "raw sample history");
    // The position must name a record that was read.
    HistoryPosition& h = out_.history;
    // The count is limited first because the index is limited by it. Count 10 and index 9 with 6
    // frames read become 6 and 6; without frames both become 0.
    h.count = std::clamp<int32_t>(h.count, 0, static_cast<int32_t>(out_.rawHistory.size()));
    h.index = std::clamp<int32_t>(h.index, 0, h.count);

    if (!ReadSpectra()) return Damaged(WAVE_SECTION_SPECTRA, "spectrum frames");
    if (!ReadLayout()) return Damaged(WAVE_SECTION_LAYOUT, "view layout");
    if (std::string why; !CheckViewLayoutRecord(out_.layout, &why)) {
        error_ = FileError{FileErrorKind::Damaged, WAVE_SECTION_LAYOUT, static_cast<int64_t>(in_.Offset()), why};
        return false;
    }

    if (!v3_) {
        if (!GetRecord(in_, out_.filters)) return Damaged(WAVE_SECTION_FILTERS, "filters");
        // error_ is already set when a wave was out of range, and that report is kept; only a
        // failed read without one becomes damage.
        if (!ReadReferences()) return error_ ? false : Damaged(WAVE_SECTION_REFERENCES, "reference waves");
        if (!ReadProbes()) return error_ ? false : Damaged(WAVE_SECTION_PROBES, "probes");
    }
    if (version == 5) {
        if (!GetRecord(in_, out_.digital)) return Damaged(WAVE_SECTION_LOGIC, "logic options");
        if (out_.digital.sampleRateIndex < 0 || out_.digital.sampleRateIndex > kMaxLogicRate) {
            return OutOfRange(WAVE_SECTION_LOGIC, "logic sample rate");
        }
        std::string unit;
        if (!in_.Get(out_.recordLength.count) || !in_.GetString(unit)) {
            return Damaged(WAVE_SECTION_RECORD_LENGTH, "record length");
        }
        out_.recordLength.unit = AnsiToWide(unit);
        if (!RecordLengthValid(out_.recordLength)) return OutOfRange(WAVE_SECTION_RECORD_LENGTH, "record length");
    }
    if (!in_.AtEnd()) {
        // Names the section each version ends with: record length in 5, probes in 4, layout in 3.
        return Damaged(version == 5 ? WAVE_SECTION_RECORD_LENGTH : v3_ ? WAVE_SECTION_LAYOUT : WAVE_SECTION_PROBES,
                       "bytes after the last section");
    }

    // User probe indexes must name a probe of the file; a version-3 file has none, and its
    // indexes above the built-in ones stay as missing probes.
    if (!v3_) {
        // This check has to wait until the end, because the probes come long after the channels in
        // the file.
        for (const ChannelValueRecord& c : out_.channels) {
            if (!ProbeIndexInRange(c.probeIndex, out_.probes ? out_.probes->size() : 0)) {
                return OutOfRange(WAVE_SECTION_CHANNELS, "probe index");
            }
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> EncodeWaveFile(const ScopeStateStore& store, IWaveFileHost& host)
{
    ByteWriter out;
    // From here on the order of the calls is the file format, and Reader::Run reads the sections
    // in the same order. Nothing is written to disk, so giving up halfway leaves no trace.
    out.Put(kWaveFileVersion);
    PutRecord(out, store.GetSection<STORE_TRIGGER>());
    PutChannelEntries(out, store.GetSection<STORE_CHANNELS>());
    PutList(out, store.GetSection<STORE_MATH_CHANNELS>());
    PutFormulas(out, store.FormulaLibrary());
    PutList(out, store.GetSection<STORE_MEASURE_LIST>());
    PutList(out, store.GetSection<STORE_SPECTRUM_MEASURE_LIST>());
    PutRecord(out, store.GetSection<STORE_FFT_SETTINGS>());
    PutRecord(out, store.GetSection<STORE_AUTO_RANGE>());
    out.Put(store.GetSection<STORE_TEST_MODE>());
    out.Put(store.GetSection<STORE_DISPLAY_MODE>());
    PutRecord(out, store.GetSection<STORE_VIEW_RECORD>());
    out.Put(store.GetSection<STORE_SPARE_FLAG>());
    PutRecord(out, store.GetSection<STORE_HISTORY>());
    PutRecords(out, store.GetSection<STORE_DECODE_CONFIGS>());
    if (!PutRawHistory(out, store)) {
        return std::nullopt;
    }
    PutSpectra(out, store);
    PutLayout(out, host.SaveLayoutRecord());
    PutRecord(out, store.GetSection<STORE_FILTERS>());

    const auto& waves = store.ReferenceWaves();
    out.Put(static_cast<int32_t>(waves.size()));
    // Only the body is written here; the library file adds the unit string behind each body.
    for (const auto& [id, wave] : waves) PutReferenceBody(out, id, wave);
    out.Put(store.SelectedReferenceId());

    const ProbeList probes = host.UserProbes();
    out.Put(static_cast<int32_t>(probes.size()));
    for (const ProbeRecord& p : probes) PutProbeFields(out, p);

    PutRecord(out, store.GetSection<STORE_DIGITAL_OPTIONS>());
    const RecordLength length = store.GetSection<STORE_RECORD_LENGTH>();
    out.Put(length.count);
    out.PutString(WideToAnsi(length.unit));
    return std::move(out.Bytes());
}

bool DecodeWaveFile(std::span<const uint8_t> bytes, WaveFileContent& out, FileError& error)
{
    WaveFileContent content;
    // Has to start empty, since Run looks at error_ to see whether a section has already reported
    // its failure.
    error = FileError{};
    Reader reader(bytes, content, error);
    if (!reader.Run()) {
        return false;
    }
    // Reached only when the whole file was accepted, so after a failure out still holds what the
    // caller had in it.
    out = std::move(content);
    return true;
}

bool ReadWaveFile(const std::filesystem::path& path, WaveFileContent& out, FileError& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        error = FileError{FileErrorKind::CannotOpen, 0, 0, path.string()};
        return false;
    }
    return DecodeWaveFile(bytes, out, error);
}

void ApplyWaveFile(WaveFileContent&& c, ScopeStateStore& store, IWaveFileHost& host)
{
    store.SetSection<STORE_TRIGGER>(c.trigger);
    store.SetSection<STORE_CHANNELS>(c.channels);
    store.SetSection<STORE_MATH_CHANNELS>(c.mathChannels);
    // Unset for version 3, which has no formulas; the present library then stays.
    if (c.formulas) {
        store.FormulaLibrary() = std::move(*c.formulas);
    }
    store.SetSection<STORE_MEASURE_LIST>(c.measures);
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(c.spectrumMeasures);
    store.SetSection<STORE_FFT_SETTINGS>(c.fft);
    store.SetSection<STORE_AUTO_RANGE>(c.autoRange);
    store.SetSection<STORE_TEST_MODE>(c.testMode);
    store.SetSection<STORE_DISPLAY_MODE>(c.displayMode);
    store.SetSection<STORE_VIEW_RECORD>(c.viewState);
    store.SetSection<STORE_SPARE_FLAG>(c.spareFlag);
    store.SetSection<STORE_HISTORY>(c.history);
    store.SetSection<STORE_DECODE_CONFIGS>(c.decode);
    for (int ch = 0; ch < 4; ++ch) store.SetCalibration(ch, c.calibration1[ch], c.calibration2[ch]);
    // The old frames are dropped before the loaded ones are appended, or the two histories would
    // be joined.
    store.ClearDigitalFrames();
    for (RawFrameRecord& frame : c.rawHistory) store.AppendDigitalFrame(std::move(frame));
    store.ClearMathFrames();
    for (SpectrumFrame& frame : c.spectra) store.AppendMathFrame(std::move(frame));
    host.TakeLoadedLayout(std::move(c.layout));
    // Set for every version: a file without this section brings the default values of
    // WaveFileContent and not the filters in use before. The digital options and record length
    // below work the same way.
    store.SetSection<STORE_FILTERS>(c.filters);
    if (c.references) {
        store.ClearReferences();
        for (auto& [id, wave] : c.references->waves) store.ReferenceWaves().emplace(id, std::move(wave));
        // Selected after the waves are in the map, because the samples to show are converted from
        // there.
        SelectReference(store, c.references->selectedId);
    }
    store.SetSection<STORE_DIGITAL_OPTIONS>(c.digital);
    store.SetSection<STORE_RECORD_LENGTH>(c.recordLength);
    // A file without a probe section keeps the probes the host has now.
    host.ApplyLoadedSettings(c.probes ? *c.probes : host.UserProbes());
}

int CSaveBinFile::Save(const std::filesystem::path& path, FileError* error)
{
    std::optional<std::vector<uint8_t>> bytes = EncodeWaveFile(store_, host_);
    // This text stands when encoding gave no bytes; when the write fails, WriteFileAtomically is
    // given why to fill in.
    std::string why = "a sample block did not compress";
    if (!bytes || !WriteFileAtomically(path, *bytes, &why)) {
        LOG(WARNING) << "Saving " << path.string() << " failed: " << why;
        if (error != nullptr) *error = FileError{FileErrorKind::CannotWrite, 0, 0, why};
        return 0;
    }
    return 1;
}

bool CSaveBinFile::Load(const std::filesystem::path& path, FileError* error)
{
    WaveFileContent content;
    FileError e;
    // The store is untouched until the whole file has been decoded, so a refused file leaves the
    // present measurement as it was.
    if (!ReadWaveFile(path, content, e)) {
        LOG(WARNING) << "Loading " << path.string() << " refused: section " << e.section << " byte " << e.offset
                     << ": " << e.detail;
        if (error != nullptr) *error = e;
        return false;
    }
    ApplyWaveFile(std::move(content), store_, host_);
    return true;
}

} // namespace Tessaryn
