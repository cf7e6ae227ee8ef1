/*
 * Cuts channel records to the zoomed span, reduces them to display points and derives the time,
 * math and reference blocks shown with them. A time-domain frame is cut by SliceFrame and reduced
 * by ReduceIntoDisplay; an X-Y figure picks its points with XyPairSelection and copies them with
 * GatherXyDisplay. Raw slices only point into a shared record, so a small slice keeps the whole
 * record alive. Display, time and math arrays circulate through KeptArrays: a block's old array
 * must be released before a new one is taken for the same id, or nothing is there to reuse. The
 * reference wave gets its display arrays outside that pool.
 */
#include "views/ScopeDisplayData.h"

#include "analysis/FixedMathChannel.h"
#include "core/DisplayReduction.h"
#include "core/NumericConversions.h"
#include "core/TimeBaseTables.h"
#include "math/FormulaRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tessaryn::UI {

namespace {

float ClampFraction(float f)
{
    if (!(f >= 0.0f)) { // NaN too
        return 0.0f;
    }
    return f > 1.0f ? 1.0f : f;
}

// An array pointer into the middle of a shared array, keeping the whole array alive.
std::shared_ptr<float[]> SharedAt(const std::shared_ptr<float[]>& base, std::int64_t offset)
{
    // The aliasing constructor shares base's owner count while pointing elsewhere. The offset is
    // not checked here, so callers must keep it within the array.
    return std::shared_ptr<float[]>(base, base.get() + offset);
}

} // namespace

// The array leaves the pool while it is in use, but its entry in sizes_ stays, which is how
// Release later recognises it as one of its own. A request below kDisplayPoints is rounded up to
// that size, so small changes in length can go on using the same array.
std::shared_ptr<float[]> KeptArrays::Take(int id, int n)
{
    const int want = std::max(n, kDisplayPoints);
    auto it = pool_.find(id);
    if (it != pool_.end()) {
        Kept kept = std::move(it->second);
        pool_.erase(it);
        // Reuse needs the pool to be the sole owner and the array to be long enough; otherwise it
        // is dropped when kept goes out of scope.
        if (kept.array && kept.array.use_count() == 1 && kept.size >= want) {
            return kept.array;
        }
        if (kept.array) {
            // The entry goes with the array: a later allocation could get the same address and
            // would then be taken for this one, with the wrong size.
            sizes_.erase(kept.array.get());
        }
    }
    // The parentheses zero a new array only; a reused one still holds the values of its last use.
    std::shared_ptr<float[]> array(new float[static_cast<std::size_t>(want)]());
    sizes_[array.get()] = want;
    return array;
}

// An array that is not listed in sizes_, such as one that came from elsewhere, is just let go and
// never enters the pool.
void KeptArrays::Release(int id, WaveBlock& block)
{
    if (block.samples) {
        auto size = sizes_.find(block.samples.get());
        if (size != sizes_.end()) {
            if (block.samples.use_count() == 1) {
                auto& slot = pool_[id];
                // The pool has one slot per id. When two blocks are released under the same id,
                // the later array displaces the earlier, whose size entry must go first.
                if (slot.array) {
                    sizes_.erase(slot.array.get());
                }
                slot = Kept{std::move(block.samples), size->second};
            } else {
                sizes_.erase(size); // a snapshot keeps it; never reused
            }
        }
    }
    block.FreeSamples();
}

// The result tells whether the frame has data, not whether the slice has. With capacity 1000,
// filled 400 and zoom 0.25 to 0.5, s is 250 and e is 500, so the slice has capacity 250 and filled
// 150. With filled 200 the slice keeps capacity 250 but has no samples, and the result is still
// true.
bool SliceFrame(const WaveBlock& newest, float x0, float x1, bool wholeFrame, WaveBlock& slice, WaveBlock& full)
{
    if (newest.capacity <= 0 || !newest.samples || newest.filled <= 0) {
        return false;
    }
    const int filled = std::min(newest.filled, newest.capacity);
    if (wholeFrame) {
        slice = WaveBlock{newest.capacity, filled, 0, newest.samples};
    } else {
        x0 = ClampFraction(x0);
        // A reversed range collapses to an empty one at x0, which the single-sample case below
        // then handles.
        x1 = std::max(ClampFraction(x1), x0);
        const int s = std::clamp(TruncateSaturate<int>(double(newest.capacity) * x0), 0, newest.capacity);
        const int e = std::clamp(TruncateSaturate<int>(double(newest.capacity) * x1), s, newest.capacity);
        slice = WaveBlock{};
        slice.capacity = e - s;
        if (filled >= s) {
            slice.filled = std::min(e, filled) - s;
            slice.samples = SharedAt(newest.samples, s);
        }
        // Stepping back by one keeps the pointer inside the data: at x0 = x1 = 1 with 1000
        // samples, s is 1000, one past the end, and sample 999 is shown.
        if (slice.capacity == 0 && filled >= s) {
            // Less than one sample selected: show the one at (or just before) the start.
            slice.capacity = 1;
            slice.filled = 1;
            slice.samples = SharedAt(newest.samples, s > 0 ? s - 1 : 0);
        }
        // When filled equals s, the pointer set above refers to the first slot without data, so it
        // is dropped.
        if (slice.filled <= 0) {
            slice.samples.reset();
        }
    }
    full = WaveBlock{newest.capacity, filled, 0, newest.samples};
    return true;
}

// On entry count is the number of source samples; on return it is the number of points written.
// The first guard returns with count and shown unchanged, so callers must not take them as results
// after a false.
bool ReduceSliceInto(float* out, int& count, int timeBaseIndex, const float* src, int total, int& shown)
{
    if (total <= 0 || count <= 0 || !src || !out) {
        return false;
    }
    if (timeBaseIndex < kFirstSlowTimeBase) {
        // b keeps the source length, because count is overwritten with the output length before
        // the reduction runs.
        const int b = std::min(total, count);
        const int n = std::min(b, kDisplayPoints);
        count = n;
        if (b > kDisplayPoints) {
            PeakDetectFloats(n, out, src, b);
        } else {
            std::memcpy(out, src, sizeof(float) * std::size_t(n));
        }
        shown = n;
        return true;
    }
    // The points are in proportion to how much of the record is filled: a quarter-filled record
    // gets a quarter of kDisplayPoints. The cast to double comes before the division, since an
    // integer quotient would be 0 until the record is full.
    const int n = TruncateSaturate<int>(static_cast<double>(count) / total * static_cast<double>(kDisplayPoints));
    // Too few samples for even one whole point, as at the start of a long record.
    if (n <= 0) {
        count = 0;
        shown = 0;
        return false;
    }
    if (total < kPeakDetectThreshold) {
        // The call needs the source length in count, so count is changed only afterwards.
        DecimateFloats(out, src, count, n);
        count = std::min(count, n);
        shown = std::min(count, kDisplayPoints);
    } else {
        PeakDetectFloats(n, out, src, count);
        count = n;
        // The full width is reported even for a part-filled record, so its points take up only
        // their share of the span.
        shown = kDisplayPoints;
    }
    return true;
}

void ReduceIntoDisplay(int id, const WaveBlock& raw, int timeBaseIndex, WaveBlock& display, KeptArrays& arrays)
{
    // Releasing first puts the old array into the pool, where the Take below can find it again.
    arrays.Release(id, display);
    int n = raw.filled;
    if (raw.samples) {
        auto array = arrays.Take(id, kDisplayPoints);
        // n goes in as the filled length and comes back as the number of points; display.capacity
        // receives the shown count directly.
        if (ReduceSliceInto(array.get(), n, timeBaseIndex, raw.samples.get(), raw.capacity, display.capacity)) {
            display.samples = std::move(array);
        }
    }
    display.filled = n;
    display.lastPushCount = 0;
}

namespace {

// Maps a channel's finite values onto cells 0 .. cells-1 over its extent.
struct CellScale {
    float lo = 0.0f;
    // Cells per unit of value. It stays 0 for a channel that is constant or has no finite value,
    // which puts every finite value into cell 0.
    float scale = 0.0f;
    int cells = 1;

    CellScale(const float* s, int count, int n) : cells(n)
    {
        float maximum = 0.0f, minimum = 0.0f;
        bool any = false;
        for (int i = 0; i < count; ++i) { // FloatMinMax would start at a first sample that is no number
            const float v = s[i];
            if (!std::isfinite(v)) continue;
            if (!any) {
                maximum = minimum = v;
                any = true;
            } else {
                maximum = std::max(maximum, v);
                minimum = std::min(minimum, v);
            }
        }
        lo = minimum;
        // Taken in double, because the difference of two large floats of opposite sign can
        // overflow a float.
        const double span = double(maximum) - double(minimum);
        scale = span > 0.0 && std::isfinite(span) ? float(double(cells) / span) : 0.0f;
    }
    // For an extent of -1 to 1 and 1024 cells the scale is 512: 0 falls into cell 512, and 1 gives
    // 1024, which is clamped to the last cell, 1023.
    int Cell(float v) const
    {
        const int c = int((v - lo) * scale);
        return c < 0 ? 0 : (c >= cells ? cells - 1 : c);
    }
};

} // namespace

void XyPairSelection::Clear()
{
    indexes_.clear();
    joined_.clear();
}

void XyPairSelection::Select(const float* x, const std::vector<const float*>& ys, int count)
{
    Clear();
    if (!x || count <= 0) {
        return;
    }
    if (count <= kDisplayPoints) {
        for (int i = 0; i < count; ++i) {
            indexes_.push_back(i);
        }
    } else {
        const std::vector<const float*> self{x};
        // Both choices are named vectors, so this refers to one of them without a copy; self has
        // to outlive the loop.
        const std::vector<const float*>& lines = ys.empty() ? self : ys;
        // Tries grids of 1024, 512, 256 and 128 cells a side until the points fit. The coarsest
        // has 16384 cells per Y channel, so up to two Y channels fit within kMaxPoints; with more,
        // that grid can still run full, and the points found up to then are kept.
        for (int cells = kGridCells; !SelectOnGrid(x, lines, count, cells) && cells > kCoarsestGridCells;
             cells /= 2) {
        }
    }
    joined_.resize(indexes_.size());
    for (std::size_t k = 0; k < indexes_.size(); ++k) {
        // Indexes 10, 11, 15 give 0, 1, 0. The first point has none before it and is never joined.
        joined_[k] = k > 0 && indexes_[k] == indexes_[k - 1] + 1;
    }
}

// Returns false as soon as one point too many turns up, leaving indexes_ full with the earliest
// points. Each try starts afresh, since cells of one grid mean nothing on another.
bool XyPairSelection::SelectOnGrid(const float* x, const std::vector<const float*>& ys, int count, int cells)
{
    indexes_.clear();
    // One bit per cell, rounded up to whole 64-bit words: 1024 by 1024 cells take 16384 words for
    // each Y channel.
    const std::size_t words = (std::size_t(cells) * std::size_t(cells) + 63) / 64;
    visited_.assign(words * ys.size(), 0);
    const CellScale sx(x, count, cells);
    std::vector<CellScale> sy;
    sy.reserve(ys.size());
    for (const float* y : ys) {
        sy.emplace_back(y, count, cells);
    }
    for (int i = 0; i < count; ++i) {
        const float xv = x[i];
        // Without a finite X the instant has no place for any channel, while a bad Y value below
        // rules out only its own channel.
        if (!std::isfinite(xv)) {
            continue;
        }
        const std::size_t column = std::size_t(sx.Cell(xv));
        bool fresh = false;
        for (std::size_t c = 0; c < ys.size(); ++c) {
            const float yv = ys[c][i];
            if (!std::isfinite(yv)) {
                continue;
            }
            // Cells are numbered row by row: row 2, column 5 on a grid of 1024 is cell 2053, which
            // is bit 5 of word 32.
            const std::size_t cell = std::size_t(sy[c].Cell(yv)) * std::size_t(cells) + column;
            std::uint64_t& word = visited_[c * words + cell / 64];
            const std::uint64_t bit = std::uint64_t(1) << (cell % 64);
            if (!(word & bit)) {
                word |= bit;
                // The loop goes on after a new cell, because the kept index shows a point in every
                // channel and each must mark its own cell. The index is still stored just once.
                fresh = true;
            }
        }
        if (fresh) {
            if (int(indexes_.size()) == kMaxPoints) {
                return false; // too many cells: a coarser grid
            }
            indexes_.push_back(i);
        }
    }
    return true;
}

void GatherXyDisplay(int id, const WaveBlock& raw, const std::vector<int>& indexes, WaveBlock& display,
                     KeptArrays& arrays)
{
    arrays.Release(id, display);
    display.capacity = 0;
    display.filled = 0;
    display.lastPushCount = 0;
    const int filled = std::min(raw.filled, raw.capacity);
    if (!raw.samples || filled <= 0 || indexes.empty()) {
        return;
    }
    const int n = int(indexes.size());
    auto array = arrays.Take(id, n);
    const float* src = raw.samples.get();
    float* out = array.get();
    for (int k = 0; k < n; ++k) {
        const int i = indexes[std::size_t(k)];
        // A channel shorter than the others gets NaN rather than losing the point, so that point k
        // remains the same instant in all of them.
        out[k] = i < filled ? src[i] : std::numeric_limits<float>::quiet_NaN();
    }
    display.samples = std::move(array);
    display.capacity = n;
    display.filled = n;
}

void BuildTimeArray(const WaveBlock& model, double start, double span, WaveBlock& time, KeptArrays& arrays)
{
    arrays.Release(0, time);
    time.capacity = std::max(model.capacity, 0);
    time.filled = model.filled;
    time.lastPushCount = 0;
    if (time.capacity == 0) {
        return;
    }
    time.samples = arrays.Take(0, time.capacity);
    float* t = time.samples.get();
    for (int i = 0; i < time.capacity; ++i) {
        // All slots get a time, not just the filled ones. With capacity 4, span 20 and start -10
        // the times are -10, -5, 0 and 5; the end of the span itself is not a slot.
        t[i] = static_cast<float>(i * span / time.capacity + start);
    }
}

void ComputeBuiltinMath(int id, WaveBlock& dst, const WaveBlock* a, const WaveBlock* b, KeptArrays& arrays)
{
    // These ids combine two channels; the others use a alone and ignore b, even when it is passed.
    const bool binary = id >= 10 && id <= 14;
    if (!a || (binary && !b)) {
        return;
    }
    arrays.Release(id, dst);
    if (a->capacity == 0 || a->filled == 0 || (binary && a->filled != b->filled)) {
        return;
    }
    dst.capacity = a->capacity;
    dst.filled = a->filled;
    dst.lastPushCount = a->lastPushCount;
    if (dst.capacity <= 0) {
        return;
    }
    dst.samples = arrays.Take(id, dst.capacity);
    // A reused array holds old values and the calculation is given only the filled part, so the
    // rest must be cleared. If a source has counts but no samples, the zeros are the result.
    std::fill_n(dst.samples.get(), dst.capacity, 0.0f);
    if (a->samples && (!binary || b->samples)) {
        const int n = std::clamp(a->filled, 0, dst.capacity);
        ComputeFixedMathChannel(n, dst.samples.get(), a->samples.get(), binary ? b->samples.get() : nullptr, id);
    }
}

// A formula that names none of A to D or T gets no entry, and FormulaInputsReady then reports it
// as not ready.
FormulaDependencies BuildFormulaDependencies(const std::vector<int>& mathIds)
{
    FormulaDependencies deps;
    for (int id : mathIds) {
        if (id < 20 || id >= 10000) {
            continue;
        }
        for (const std::string& name : GetFormulaRegistry().GetChannelNames(id)) {
            int channel = -1;
            if (name == "A") channel = 2;
            else if (name == "B") channel = 3;
            else if (name == "C") channel = 4;
            else if (name == "D") channel = 5;
            else if (name == "T") channel = 0;
            if (channel >= 0) {
                deps[id].insert(channel);
            }
        }
    }
    return deps;
}

bool FormulaInputsReady(const FormulaDependencies& deps, int id, const BlockMap& map)
{
    auto it = deps.find(id);
    if (it == deps.end()) {
        return false;
    }
    bool present = false;
    for (int c : it->second) {
        auto block = map.find(c);
        if (block != map.end()) {
            if (!block->second.samples || block->second.filled == 0 || block->second.capacity == 0) {
                return false;
            }
            // Time is the one input that may be absent from the map; a time block that is there
            // but empty still fails the test above.
            present = true;
        } else if (c == 0) {
            present = true;
        } else {
            return false;
        }
    }
    return present;
}

void ComputeFormulaChannel(int id, BlockMap& map, const FormulaDependencies& deps, KeptArrays& arrays)
{
    if (id < 20 || id >= 10000) {
        return;
    }
    // Creates the channel if it is new, so a formula that cannot run still leaves an empty block.
    // Map references stay valid, so out and the pointers found below can be used together.
    WaveBlock& out = map[id];
    arrays.Release(id, out);
    out.capacity = out.filled = out.lastPushCount = 0;

    // The shortest analogue channel with samples sets the length.
    const WaveBlock* chosen = nullptr;
    int count = 0;
    for (int c = 2; c <= 5; ++c) {
        auto it = map.find(c);
        if (it == map.end() || !it->second.samples) {
            continue;
        }
        // All four channels count here, whether the formula reads them or not. On a tie the later
        // one wins: lengths 1000, 800 and 800 choose the third.
        if (count == 0 || it->second.filled <= count) {
            chosen = &it->second;
            count = it->second.filled;
        }
    }
    if (!chosen || count <= 0 || !FormulaInputsReady(deps, id, map)) {
        return;
    }
    const int capacity = std::max(chosen->capacity, count);
    out.samples = arrays.Take(id, capacity);
    std::fill_n(out.samples.get(), capacity, 0.0f);

    FormulaDataBlock block;
    block.count = static_cast<std::uint32_t>(count);
    block.dt = 1.0;
    block.output = out.samples.get();
    auto row = [&](int c) -> const float* {
        auto it = map.find(c);
        // A block shorter than count is passed as null, since the evaluation runs over count
        // samples and would read past its end.
        return it != map.end() && it->second.filled >= count ? it->second.samples.get() : nullptr;
    };
    block.rows[0] = row(0);
    for (int c = 2; c <= 5; ++c) {
        // Row 0 is time and channels 2 to 5 take rows 1 to 4.
        block.rows[c - 1] = row(c);
    }
    if (!EvaluateFormula(id, block)) {
        arrays.Release(id, out); // a failed run shows nothing, not a half-written array
        return;
    }
    out.capacity = chosen->capacity;
    out.filled = count;
    out.lastPushCount = chosen->lastPushCount;
}

void ComputeMathChannels(const std::vector<int>& ids, BlockMap& map, const FormulaDependencies& deps,
                         KeptArrays& arrays)
{
    auto find = [&](int c) -> const WaveBlock* {
        auto it = map.find(c);
        return it == map.end() ? nullptr : &it->second;
    };
    for (int id : ids) {
        if (id >= 6 && id <= 19) {
            auto dst = map.find(id);
            if (dst == map.end()) {
                // A built-in channel is computed only if the map already has its block, whereas a
                // formula channel is created on demand.
                continue;
            }
            // Ids 6 to 9 each read one channel, 2 to 5 in that order; 10 to 19 take channel 2,
            // with channel 3 as the second operand.
            const WaveBlock* a = find(id <= 9 ? id - 4 : 2);
            ComputeBuiltinMath(id, dst->second, a, find(3), arrays);
        } else if (id >= 20 && id < 10000) {
            ComputeFormulaChannel(id, map, deps, arrays);
        }
    }
}

void ResampleReference(const ReferenceResampleInput& in, WaveBlock& rawSlice, WaveBlock& fullRaw,
                       WaveBlock& display, WaveBlock& fullDisplay)
{
    // All four outputs are emptied before any check, so an unusable reference leaves no old wave
    // behind.
    display.FreeSamples();
    fullDisplay.FreeSamples();
    display.capacity = display.filled = 0;
    fullDisplay.capacity = fullDisplay.filled = 0;
    rawSlice = WaveBlock{};
    fullRaw = WaveBlock{};
    const WaveBlock& ref = in.samples;
    if (!ref.samples || ref.capacity <= 0) {
        return;
    }
    const float x0 = ClampFraction(in.x0);
    const float x1 = std::max(ClampFraction(in.x1), x0);
    const double tRef = TimePerScreenMs(in.referenceTimeBase);
    const double tView = TimePerScreenMs(in.viewTimeBase);

    // Reference samples spanning one screen of the view's time base.
    int n = TruncateSaturate<int>(tView / tRef * double(ref.capacity));
    if (n <= 0) {
        n = 1;
    }
    const int refFilled = std::clamp(ref.filled, 0, ref.capacity);
    fullRaw = WaveBlock{n, std::min(n, refFilled), 0, ref.samples};

    const std::int64_t s = TruncateSaturate<int>(double(n) * x0);
    const std::int64_t e = std::max<std::int64_t>(TruncateSaturate<int>(double(n) * x1), s);
    // An empty span still takes one slot, so the slice never has zero capacity.
    std::int64_t capacity = e - s == 0 ? 1 : e - s;
    std::int64_t start = s;
    std::int64_t count = 0;
    const std::int64_t fullCount = fullRaw.filled;
    if (fullCount >= s) {
        count = fullCount > e ? e - s : fullCount - s;
        if (e - s == 0) {
            count = std::min<std::int64_t>(1, fullCount - s); // never past the reference's end
        }
        // Reach the right edge of the visible span...
        const double dt = tRef / double(ref.capacity);
        // Truncating to whole samples can stop short of the edge: with 1 ms per sample and an edge
        // at 5.5 ms, e is 5 and a sixth sample is added. The data's end stops the loop.
        while (double(count + start) * dt < double(x1) * tView && count + start < fullCount) {
            ++count;
            ++capacity;
        }
        // ...and the left edge.
        if (double(x0) * tView > double(s) * dt && s > 0 && s < fullCount) {
            // The start moves back as the count grows, so the right end stays where it was.
            --start;
            ++count;
            ++capacity;
        }
    }
    rawSlice.capacity = TruncateSaturate<int>(double(capacity));
    rawSlice.filled = TruncateSaturate<int>(double(count));
    if (rawSlice.filled > 0) {
        rawSlice.samples = SharedAt(ref.samples, start);
    }

    auto reduce = [](const WaveBlock& raw, WaveBlock& out) {
        if (!raw.samples || raw.filled <= 0) {
            return;
        }
        int shown = 0;
        int count = raw.filled;
        auto reduced = ReduceRecordForDisplay(shown, count, raw.samples.get(), raw.capacity);
        if (reduced) {
            // The shared pointer takes over the released array and frees it with its last owner.
            out.samples = std::shared_ptr<float[]>(reduced.release());
            out.capacity = shown;
            out.filled = count;
        }
    };
    reduce(rawSlice, display);
    if (in.full) {
        reduce(fullRaw, fullDisplay);
    }
}

} // namespace Tessaryn::UI
