/*
 * Measures one frame of samples in passes that build on each other: extremes and sums first, then
 * the samples where the trace passes levels derived from those extremes, then the edges between
 * the top and base found there. The passes share a result table in which the first value stored
 * under an id stays until the next frame clears it, so they must run in that order on the same
 * samples. They also share the extremes of fixed-length stretches, which let the later scans skip
 * long parts of the frame. MeasureValue finally reads or combines the stored results, with widths
 * and periods counted in samples.
 */
#include "analysis/SimpleMeasure.h"

#include "core/NumericConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tessaryn {

namespace {

// Stands in for the deviation when there are no samples, too few of them or no spread, so the
// result is not zero.
constexpr float kTinyDeviation = 1e-7f;

int Trunc(float v) { return TruncateSaturate<int>(v); }

// The larger of the first two gaps of an index list (the second on a tie).
int LargerFirstGap(const std::vector<int>& list)
{
    // The list must hold at least two entries, which the caller checks. Indices 10, 110, 215 have
    // gaps 100 and 105 and give 105; later entries are not looked at.
    int gap = list[1] - list[0];
    if (list.size() >= 3) {
        const int second = list[2] - list[1];
        if (second >= gap) {
            gap = second;
        }
    }
    return gap;
}

// The crossing levels of FindLevelCrossings, highest first.
struct Levels {
    float l95, l90, l50, l10, l05;
};

// Which levels some sample of a stretch lies beyond (a NaN lies beyond none).
struct BlockLevels {
    bool above95, above90, above50, above10, below90, below10, below05;
};

// Must stay a power of two for the alignment test in LevelCrossings, and a multiple of 4 because
// ScanBlock reads four samples at a time.
constexpr int kQuietBlock = 16;

// Reads exactly kQuietBlock samples from v, so the caller must make sure that many remain.
BlockLevels ScanBlock(const float* v, const Levels& l)
{
    typedef float Lanes __attribute__((vector_size(16)));
    typedef int Mask __attribute__((vector_size(16)));
    const Lanes l95 = {l.l95, l.l95, l.l95, l.l95}, l90 = {l.l90, l.l90, l.l90, l.l90},
                l50 = {l.l50, l.l50, l.l50, l.l50}, l10 = {l.l10, l.l10, l.l10, l.l10},
                l05 = {l.l05, l.l05, l.l05, l.l05};
    Mask a95{}, a90{}, a50{}, a10{}, b90{}, b10{}, b05{};
    for (int k = 0; k < kQuietBlock; k += 4) {
        Lanes x;
        // Copied instead of read through a vector pointer, as v + k need not be aligned to 16
        // bytes.
        std::memcpy(&x, v + k, sizeof x);
        // A vector comparison sets all bits of a lane where it holds, so OR-ing gathers over the
        // whole block whether any sample passed the level.
        a95 |= x > l95;
        a90 |= x > l90;
        a50 |= x > l50;
        a10 |= x > l10;
        b90 |= x < l90;
        b10 |= x < l10;
        b05 |= x < l05;
    }
    const auto any = [](Mask m) { return (m[0] | m[1] | m[2] | m[3]) != 0; };
    return {any(a95), any(a90), any(a50), any(a10), any(b90), any(b10), any(b05)};
}

} // namespace

// Tells which passes a type needs; the masks of several types can be OR-ed into one Measure call.
// A type whose pass was left out finds no stored result and fails in MeasureValue.
unsigned MeasureNeeds(int type)
{
    switch (type) {
    case MEASURE_MEAN:
    case MEASURE_STD_DEV:
    case MEASURE_RMS:
        return MEASURE_NEEDS_SUMS;
    case MEASURE_AC_RMS:
        return MEASURE_NEEDS_SUMS | MEASURE_NEEDS_AC;
    case MEASURE_NEGATIVE_AREA:
    case MEASURE_POSITIVE_AREA:
    case MEASURE_AREA:
        // The sums bit is not needed here, because Statistics gets the plain sums from the same
        // pass as the areas.
        return MEASURE_NEEDS_AREAS;
    case MEASURE_AMPLITUDE:
    case MEASURE_PERIOD:
    case MEASURE_FREQUENCY:
    case MEASURE_TOP:
    case MEASURE_BASE:
    case MEASURE_PRESHOOT_A:
    case MEASURE_OVERSHOOT_A:
    case MEASURE_OVERSHOOT_B:
    case MEASURE_PRESHOOT_B:
        return MEASURE_NEEDS_LEVELS;
    case MEASURE_FALL_TIME:
    case MEASURE_RISE_TIME:
    case MEASURE_NEGATIVE_WIDTH:
    case MEASURE_POSITIVE_WIDTH:
    case MEASURE_DUTY:
    case MEASURE_NEGATIVE_DUTY:
    case MEASURE_POSITIVE_DUTY:
    case MEASURE_FALL_SLOPE:
    case MEASURE_RISE_SLOPE:
        return MEASURE_NEEDS_LEVELS | MEASURE_NEEDS_EDGES;
    default:  // the extremes and their times, unknown types
        return 0u;
    }
}

void SimpleMeasure::SetResult(int id, float position, float value)
{
    // A second value for an id is dropped, not overwritten. Running a later pass again therefore
    // changes nothing already stored unless Statistics has cleared the table first.
    if (id < 0 || id >= kResultIds || present_[static_cast<std::size_t>(id)]) {
        return;
    }
    present_[static_cast<std::size_t>(id)] = true;
    results_[static_cast<std::size_t>(id)] = Result{position, value};
}

bool SimpleMeasure::GetResultValue(int id, float& value) const
{
    if (id < 0 || id >= kResultIds || !present_[static_cast<std::size_t>(id)]) {
        return false;
    }
    value = results_[static_cast<std::size_t>(id)].second;
    return true;
}

SimpleMeasure::Result SimpleMeasure::GetResult(int id) const
{
    if (id < 0 || id >= kResultIds || !present_[static_cast<std::size_t>(id)]) {
        // A missing result has position -1, which the position tests further down reject. The
        // value -1 alone proves nothing, since a sample can hold it too.
        return Result{-1.0f, -1.0f};
    }
    return results_[static_cast<std::size_t>(id)];
}

void SimpleMeasure::ClearResults() { present_.fill(false); }

float SimpleMeasure::ValueOr0(int id) const
{
    // GetResultValue leaves v alone when the id is missing, which is what makes 0 the fallback.
    float v = 0.0f;
    GetResultValue(id, v);
    return v;
}

void SimpleMeasure::SampleStatistics(const float* v, int count, float screenMs)
{
    Statistics(v, count, screenMs, MEASURE_NEEDS_ALL);
}

// Called on its own, this cannot rely on stretch extremes kept from an earlier call, so it has
// them computed again for v.
void SimpleMeasure::FindLevelCrossings(const float* v, int count) { LevelCrossings(v, count, false); }

void SimpleMeasure::Measure(const float* v, int count, float screenMs, unsigned needs)
{
    // The edge scan starts from the top and base that the level pass stores, so asking for edges
    // brings the levels in as well.
    if ((needs & MEASURE_NEEDS_EDGES) != 0) {
        needs |= MEASURE_NEEDS_LEVELS;
    }
    Statistics(v, count, screenMs, needs);
    if ((needs & MEASURE_NEEDS_LEVELS) != 0) {
        LevelCrossings(v, count, true);
    }
    if ((needs & MEASURE_NEEDS_EDGES) != 0) {
        EdgeCrossings(v, count, true);
    }
}

namespace {

// The first sample equal to `extreme`, looked for in the stretches whose extreme it is; 0 when
// none is.
int FirstSampleEqualTo(const float* v, int count, const std::vector<float>& blockExtremes, float extreme)
{
    const int blocks = ExtremesBlocks(count);
    for (int b = 0; b < blocks; ++b) {
        if (!(blockExtremes[static_cast<std::size_t>(b)] == extreme)) {
            continue;
        }
        const int end = std::min(count, (b + 1) * kExtremesBlock);
        for (int i = b * kExtremesBlock; i < end; ++i) {
            if (v[i] == extreme) {
                return i;
            }
        }
    }
    return 0;
}

} // namespace

void SimpleMeasure::Statistics(const float* v, int count, float screenMs, unsigned needs)
{
    // Done before any return, so that a null or too short frame leaves no results of the previous
    // one behind.
    ClearResults();
    if (v == nullptr) {
        return;
    }
    const MeasureKernel kernel = BestMeasureKernel();
    const std::size_t blocks = static_cast<std::size_t>(ExtremesBlocks(count));
    // The buffers grow but do not shrink, so entries past `blocks` may belong to a longer earlier
    // frame and must not be read.
    if (blockMaxima_.size() < blocks) {
        blockMaxima_.resize(blocks);
        blockMinima_.resize(blocks);
    }
    // The sums without the pairs come with the extremes, in the same pass.
    const bool areas = (needs & MEASURE_NEEDS_AREAS) != 0;
    // The AC value needs the mean and so counts as a request for sums. With areas wanted this
    // stays false, since SumsAndPairs delivers the sums later and they would be computed twice.
    const bool sumsOnly = !areas && (needs & (MEASURE_NEEDS_SUMS | MEASURE_NEEDS_AC)) != 0;
    FrameSums sums;
    if (sumsOnly) {
        sums = ExtremesAndSums(v, count, blockMaxima_.data(), blockMinima_.data(), kernel);
    } else {
        BlockExtremes(v, count, blockMaxima_.data(), blockMinima_.data(), kernel);
    }
    // Comes after the stretch extremes are filled, because Measure tells LevelCrossings that they
    // are valid even for a single sample.
    if (count < 2) {
        return;
    }
    // One frame spans one screen, so sample i lies at i * T / count milliseconds and each
    // pair of neighbours spans T / count.
    const double T = screenMs;
    // A 10 ms screen of 1000 samples has a step of 0.01 ms, so a maximum at index 250 is stored as
    // 2.5 ms.
    const double step = T / count;
    float maximum = v[0];
    float minimum = v[0];
    int maxIndex = 0;
    int minIndex = 0;
    // If the first sample is NaN, both extremes stay NaN at index 0. The levels are then NaN too,
    // no comparison with them holds, and no crossing is found.
    if (!std::isnan(v[0])) {
        // The extremes of the stretches' extremes (NaN samples change nothing), then the first
        // sample holding each: the same values and places as a running comparison from the
        // first sample.
        float hi = -std::numeric_limits<float>::infinity();
        float lo = std::numeric_limits<float>::infinity();
        for (std::size_t b = 0; b < blocks; ++b) {
            hi = blockMaxima_[b] > hi ? blockMaxima_[b] : hi;
            lo = blockMinima_[b] < lo ? blockMinima_[b] : lo;
        }
        maxIndex = FirstSampleEqualTo(v, count, blockMaxima_, hi);
        minIndex = FirstSampleEqualTo(v, count, blockMinima_, lo);
        maximum = v[maxIndex];
        minimum = v[minIndex];
    }
    SetResult(MEASURE_MAX, 0.0f, maximum);
    SetResult(MEASURE_MIN, 0.0f, minimum);
    SetResult(MEASURE_MAX_TIME, 0.0f, static_cast<float>(maxIndex * step));
    SetResult(MEASURE_MIN_TIME, 0.0f, static_cast<float>(minIndex * step));
    SetResult(MEASURE_PEAK_TO_PEAK, 0.0f, maximum - minimum);
    if (!sumsOnly && !areas) {
        return;
    }
    if (areas) {
        sums = SumsAndPairs(v, count, kernel);
    }
    const double mean = sums.sum / count;
    SetResult(MEASURE_MEAN, 0.0f, static_cast<float>(mean));
    SetResult(MEASURE_RMS, 0.0f, static_cast<float>(std::sqrt(sums.squares / count)));
    if ((needs & MEASURE_NEEDS_AC) != 0) {
        // A pass of its own, because the mean has to be known before the squares about it can be
        // summed.
        const double acSquares = SumAndSquares(v, count, mean, kernel).squares;
        SetResult(MEASURE_AC_RMS, 0.0f, static_cast<float>(std::sqrt(acSquares / count)));
    }
    if (areas) {
        // Trapezoid rule: neighbours 1 and 3 at a step of 0.5 ms have the pair sum 4 and add 4 *
        // 0.5 / 2 = 1. The negative total changes sign, so the whole area adds both parts instead
        // of letting them cancel.
        const double negativeArea = -sums.negativePairs * step / 2.0;
        const double positiveArea = sums.positivePairs * step / 2.0;
        SetResult(MEASURE_POSITIVE_AREA, 0.0f, static_cast<float>(positiveArea));
        SetResult(MEASURE_NEGATIVE_AREA, 0.0f, static_cast<float>(negativeArea));
        SetResult(MEASURE_AREA, 0.0f, static_cast<float>(negativeArea + positiveArea));
    }
}

// Walks the frame as a small state machine. A sample beyond one level arms a flag, and the
// crossing of another level is recorded only while its flag is armed. The gap between the two
// levels keeps noise around one of them from being recorded again and again. The extremes come
// from the result table, so Statistics must have run on these samples.
void SimpleMeasure::LevelCrossings(const float* v, int count, bool haveExtremes)
{
    if (v == nullptr) {
        return;
    }
    const float M = ValueOr0(MEASURE_MAX);
    const float m = ValueOr0(MEASURE_MIN);
    const float d = M - m;
    const float c = (M + m) / 2.0f;
    // With extremes 0 and 1, c is 0.5 and d is 1, which gives 0.95, 0.9, 0.5, 0.1 and 0.05. On a
    // flat trace all levels equal the samples, none lies beyond them and the lists stay empty.
    const float L95 = c + 9.0f * d / 20.0f;
    const float L90 = c + 8.0f * d / 20.0f;
    const float L50 = c;
    const float L10 = c - 8.0f * d / 20.0f;
    const float L05 = c - 9.0f * d / 20.0f;

    const int blocks = ExtremesBlocks(count);
    if (!haveExtremes && blocks > 0) {
        if (blockMaxima_.size() < static_cast<std::size_t>(blocks)) {
            blockMaxima_.resize(static_cast<std::size_t>(blocks));
            blockMinima_.resize(static_cast<std::size_t>(blocks));
        }
        BlockExtremes(v, count, blockMaxima_.data(), blockMinima_.data(), BestMeasureKernel());
    }
    // A waits for a rise through the middle, B for entering the top, C for leaving it, D for
    // entering the base and E for leaving it.
    bool A = false, B = false, C = false, D = false, E = false;
    std::vector<int>& R50 = rising50_;
    std::vector<int>& T95 = top95_;
    std::vector<int>& T90 = top90_;
    std::vector<int>& B10 = base10_;
    std::vector<int>& B05 = base05_;
    // The lists are members that are emptied here, so their storage is reused from frame to frame.
    for (std::vector<int>* list : {&R50, &T95, &T90, &B10, &B05}) {
        list->clear();
    }
    const Levels levels{L95, L90, L50, L10, L05};
    // Most stretches change no list: a stretch in which no sample can meet any rule, whatever
    // the flags its own samples set, only sets flags; it is taken whole. A stretch's extremes
    // tell which levels some sample lies beyond (a NaN lies beyond none). The lists do not
    // change within such a stretch, so the rules that wait for another list are tested too.
    const auto quiet = [&](const BlockLevels& seen) {
        // The order of the samples is ignored, which errs towards looking closer: a stretch with
        // values below 10 % and above 50 % is not quiet, even if the high ones come first.
        const bool a = A | seen.below10, b = B | seen.below90, cc = C | seen.above95, dd = D | seen.above90,
                   e = E | seen.below05;
        const bool leaveTop = T95.size() > T90.size(), enterBase = !T90.empty(), leaveBase = B10.size() > B05.size();
        const bool any = (a & seen.above50) | (b & seen.above95) | (cc & seen.below90 & leaveTop) |
                         (dd & seen.below10 & enterBase) | (e & seen.above10 & leaveBase);
        // The flags change only for a quiet stretch. Otherwise the samples are walked from the old
        // state, and flags set in advance could record a crossing too early.
        if (!any) {
            A = a, B = b, C = cc, D = dd, E = e;
        }
        return !any;
    };
    for (int block = 0; block < blocks; ++block) {
        const float hi = blockMaxima_[static_cast<std::size_t>(block)];
        const float lo = blockMinima_[static_cast<std::size_t>(block)];
        if (quiet(BlockLevels{hi > L95, hi > L90, hi > L50, hi > L10, lo < L90, lo < L10, lo < L05})) {
            continue;
        }
        const int end = std::min(count, (block + 1) * kExtremesBlock);
        for (int i = block * kExtremesBlock; i < end; ++i) {
            // Only an aligned group that fits into the stretch is scanned, which keeps ScanBlock
            // inside the frame; a shorter tail is taken sample by sample.
            if ((i & (kQuietBlock - 1)) == 0 && i + kQuietBlock <= end && quiet(ScanBlock(v + i, levels))) {
                // The loop's own increment adds the last step to the next group.
                i += kQuietBlock - 1;
                continue;
            }
            const float x = v[i];
            A = A | (x < L10);
            B = B | (x < L90);
            C = C | (x > L95);
            D = D | (x > L90);
            E = E | (x < L05);
            // Most samples change no list: test all five rules at once before looking closer.
            const bool any =
                (A & (x > L50)) | (B & (x > L95)) | (C & (x < L90)) | (D & (x < L10)) | (E & (x > L10));
            if (!any) {
                continue;
            }
            // For the samples 0, 1, 1, 0, 0, 1 the rising and top entry lists become {1, 5}, the
            // top is left at 3, where the base is also entered, and the base is left at 5. The
            // period is then 5 - 1 = 4 samples.
            if (x > L50 && A) {  // rising through the middle after being low
                R50.push_back(i);
                A = false;
            }
            if (x > L95 && B) {  // entering the top
                T95.push_back(i);
                B = false;
            }
            // Waits until a top entry has been recorded. A frame that begins in the top does not
            // count that first departure, so the first leaving index lies after the first entering
            // one.
            if (x < L90 && C && T95.size() > T90.size()) {  // leaving the top
                T90.push_back(i);
                C = false;
            }
            // Tested after the top has been left, so a fall from top to base within one sample is
            // recorded in both lists.
            if (x < L10 && D && !T90.empty()) {  // entering the base
                B10.push_back(i);
                D = false;
                // The entering sample may have armed E just above. Clearing it means a later
                // sample must lie below 5 % before the base can be left.
                E = false;
            }
            if (x > L10 && E && B10.size() > B05.size()) {  // leaving the base
                B05.push_back(i);
                E = false;
            }
        }
        // The results read no more than the first three entries of the rising and the top
        // lists, two of the base list and one of the others: once the lists hold them, the
        // rest of the frame changes nothing.
        if (R50.size() >= 3 && T95.size() >= 3 && T90.size() >= 1 && B10.size() >= 2 && B05.size() >= 1) {
            break;
        }
    }

    // Zero means that no period was found, and MeasureValue rejects it.
    period_ = 0.0f;
    if (R50.size() >= 2 && T95.size() >= 2) {
        const int P1 = LargerFirstGap(R50);
        const int P2 = LargerFirstGap(T95);
        // The two lists must agree within 5 %, or 2 samples for short periods. Rising indices 10,
        // 110, 215 and top indices 14, 114, 216 give 105 and 102; the tolerance is 5, so they
        // agree, and the period is the first rising gap, 100.
        int tolerance = P1 / 20;
        if (tolerance < 2) {
            tolerance = 2;
        }
        const int first = R50[1] - R50[0];
        if (std::abs(P1 - P2) < tolerance && first > 0) {
            period_ = static_cast<float>(first);
        }
    }
    // The top is a sample taken at a crossing, not the maximum, which leaves room for an overshoot
    // between the two. Its index is where the falling edge scan starts.
    if (!T95.empty() && !T90.empty()) {
        const int a = T95[0];
        const int b = T90[0];
        const int k = v[a] > v[b] ? a : b;
        SetResult(MEASURE_TOP, static_cast<float>(k), v[k]);
    }
    if (!B10.empty() && !B05.empty()) {
        const int a = B10[0];
        const int b = B05[0];
        const int k = v[a] < v[b] ? a : b;
        SetResult(MEASURE_BASE, static_cast<float>(k), v[k]);
    }
    // Needs a second top and a second base entry. The stored position limits how far EdgeCrossings
    // looks for the rising edge.
    if (T95.size() >= 2 && B10.size() >= 2) {
        const int start = T95[1];
        const int end = B10[1];
        if (end > start && start < count) {
            // The last sample of the stretch above the first one.
            int k = start;
            for (int i = std::min(end, count) - 1; i > start; --i) {
                if (v[i] > v[start]) {
                    k = i;
                    break;
                }
            }
            SetResult(MEASURE_RISE_SCAN_END, static_cast<float>(k), v[k]);
        }
    }
}

int SimpleMeasure::FindEdgeCrossings(const float* v, int count) { return EdgeCrossings(v, count, false); }

// Returns -1 when there is no usable top and base, otherwise 0, even if some level is not crossed.
// With `haveExtremes` false the stretch extremes may be from other samples and are not used for
// skipping.
int SimpleMeasure::EdgeCrossings(const float* v, int count, bool haveExtremes)
{
    const Result top = GetResult(MEASURE_TOP);
    const Result base = GetResult(MEASURE_BASE);
    const float scanEnd = Position(MEASURE_RISE_SCAN_END);
    // A position above 0 rejects a missing result and also makes the read of v[i - 1] valid at the
    // first step.
    if (v == nullptr || !(top.first > 0.0f) || !(base.first > 0.0f) || !(base.first - top.first >= 2.0f)) {
        return -1;
    }
    const float span = top.second - base.second;
    const float B = base.second;
    // Entry k of the fractions belongs to entry k of the ids, so both tables must keep the same
    // order. With top 5 and base 1 the falling levels are 4.6, 4.2, 3, 1.8 and 1.4.
    static constexpr float kFallFractions[] = {0.9f, 0.8f, 0.5f, 0.2f, 0.1f};
    static constexpr int kFallIds[] = {MEASURE_FALL_90, MEASURE_FALL_80, MEASURE_FALL_50, MEASURE_FALL_20,
                                       MEASURE_FALL_10};
    static constexpr float kRiseFractions[] = {0.1f, 0.2f, 0.5f, 0.8f, 0.9f};
    static constexpr int kRiseIds[] = {MEASURE_RISE_10, MEASURE_RISE_20, MEASURE_RISE_50, MEASURE_RISE_80,
                                       MEASURE_RISE_90};
    float fallLevels[5];
    float riseLevels[5];
    float fallHighest = B + kFallFractions[0] * span;
    float riseLowest = B + kRiseFractions[0] * span;
    for (int k = 0; k < 5; ++k) {
        fallLevels[k] = B + kFallFractions[k] * span;
        riseLevels[k] = B + kRiseFractions[k] * span;
        fallHighest = fallLevels[k] > fallHighest ? fallLevels[k] : fallHighest;
        riseLowest = riseLevels[k] < riseLowest ? riseLevels[k] : riseLowest;
    }
    // Each test looks at the neighbours i-1 and i+1; both must lie inside the frame. Only the
    // first crossing of each level is kept, so a scan ends once every level has one. A falling
    // crossing at i needs sample i+1 at or below a level, a rising one at or above: where the
    // stretch holding i+1 lies wholly above every falling level (below every rising one), the
    // scan goes on at the next stretch.
    constexpr unsigned kAllLevels = (1u << 5) - 1;
    unsigned found = 0;
    for (int i = Trunc(top.first); i < base.first && i + 1 < count && found != kAllLevels; ++i) {
        const int stretch = (i + 1) / kExtremesBlock;
        if (haveExtremes && blockMinima_[static_cast<std::size_t>(stretch)] > fallHighest) {
            // If a stretch held 100 samples, i + 1 = 250 would lie in stretch 2 and i would become
            // 298. The loop makes it 299, whose right neighbour 300 opens the next stretch.
            i = (stretch + 1) * kExtremesBlock - 2;
            continue;
        }
        for (int k = 0; k < 5; ++k) {
            const float level = fallLevels[k];
            // A steep edge can pass several levels at one index: neighbours 4.8 and 1.2 pass all
            // five levels of the example above. The fall time is then 0, which MeasureValue
            // rejects.
            if (v[i - 1] >= level && level >= v[i + 1] && (found & (1u << k)) == 0) {
                SetResult(kFallIds[k], static_cast<float>(i), v[i]);
                found |= 1u << k;
            }
        }
    }
    found = 0;
    // The bits are used afresh for the rising levels, from the base up to the scan end.
    for (int i = Trunc(base.first); i + 1 < count && i < scanEnd && found != kAllLevels; ++i) {
        const int stretch = (i + 1) / kExtremesBlock;
        if (haveExtremes && blockMaxima_[static_cast<std::size_t>(stretch)] < riseLowest) {
            i = (stretch + 1) * kExtremesBlock - 2;
            continue;
        }
        for (int k = 0; k < 5; ++k) {
            const float level = riseLevels[k];
            if (v[i - 1] <= level && level <= v[i + 1] && (found & (1u << k)) == 0) {
                SetResult(kRiseIds[k], static_cast<float>(i), v[i]);
                found |= 1u << k;
            }
        }
    }
    return 0;
}

bool SimpleMeasure::Amplitude(float& out)
{
    // Worked out on first request and then kept for the frame. An amplitude of 0 counts as found
    // here, so callers that divide by it test for that themselves.
    if (GetResultValue(MEASURE_AMPLITUDE, out)) {
        return true;
    }
    float top = 0.0f;
    float base = 0.0f;
    if (!GetResultValue(MEASURE_TOP, top) || !GetResultValue(MEASURE_BASE, base) || !(top - base >= 0.0f)) {
        return false;
    }
    out = top - base;
    SetResult(MEASURE_AMPLITUDE, 0.0f, out);
    return true;
}

bool SimpleMeasure::MeasureValue(const float* samples, int count, int type, float& out)
{
    const float maximum = ValueOr0(MEASURE_MAX);
    const float minimum = ValueOr0(MEASURE_MIN);
    // A frame whose extremes pass the limits gives no value for any type, not just for the
    // extremes.
    if (maximum > upperLimit_ || minimum < lowerLimit_ || type < 0 || type >= MEASURE_TIME_DOMAIN_COUNT) {
        return false;
    }
    const float P = period_;
    const int intP = Trunc(P);
    const auto pos = [this](int id) { return Position(id); };
    const auto val = [this](int id) { return GetResult(id).second; };
    // Negative width: from the 50 % falling crossing to the 50 % rising crossing.
    const float w = pos(MEASURE_RISE_50) - pos(MEASURE_FALL_50);
    const int intW = Trunc(w);
    const bool widthFound = pos(MEASURE_FALL_50) > 0.0f && pos(MEASURE_RISE_50) > 0.0f;

    switch (type) {
    case MEASURE_STD_DEV: {
        float mean = 0.0f;
        if (!GetResultValue(MEASURE_MEAN, mean)) {
            return false;
        }
        // The samples have to be the ones the stored mean was taken from.
        out = samples == nullptr ? kTinyDeviation : SampleStdDeviation(samples, mean, count);
        return true;
    }
    case MEASURE_AMPLITUDE:
        return Amplitude(out);
    case MEASURE_PERIOD:
        if (!(P > 0.0f)) {
            return false;
        }
        out = P;
        return true;
    case MEASURE_FREQUENCY:
        if (!(P > 0.0f)) {
            return false;
        }
        // Per sample, not in hertz: a period of 100 samples gives 0.01.
        out = 1.0f / P;
        return true;
    case MEASURE_FALL_TIME: {
        const float d = pos(MEASURE_FALL_10) - pos(MEASURE_FALL_90);
        if (!(pos(MEASURE_FALL_90) > 0.0f && pos(MEASURE_FALL_10) > 0.0f && d > 0.0f)) {
            return false;
        }
        out = d;
        return true;
    }
    case MEASURE_RISE_TIME: {
        const float d = pos(MEASURE_RISE_90) - pos(MEASURE_RISE_10);
        if (!(pos(MEASURE_RISE_10) > 0.0f && pos(MEASURE_RISE_90) > 0.0f && d > 0.0f)) {
            return false;
        }
        out = d;
        return true;
    }
    case MEASURE_NEGATIVE_WIDTH:
        if (!(widthFound && w > 0.0f)) {
            return false;
        }
        out = w;
        return true;
    case MEASURE_POSITIVE_WIDTH:
    case MEASURE_POSITIVE_DUTY: {
        // The high part is what the negative width leaves of the period, in whole samples: a
        // period of 100 and a width of 40 give 60, or a duty of 0.6.
        const int positive = intP - intW;
        if (!(pos(MEASURE_FALL_50) >= 0.0f && pos(MEASURE_RISE_50) >= 0.0f && intW > 0 && positive > 0)) {
            return false;
        }
        if (type == MEASURE_POSITIVE_WIDTH) {
            out = static_cast<float>(positive);
            return true;
        }
        if (intP <= 0) {
            return false;
        }
        out = static_cast<float>(positive) / static_cast<float>(intP);
        return true;
    }
    case MEASURE_DUTY:
        if (!(widthFound && intW > 0 && intP > 0)) {
            return false;
        }
        out = 1.0f - static_cast<float>(intW) / static_cast<float>(intP);
        return true;
    case MEASURE_NEGATIVE_DUTY:
        if (!(widthFound && w > 0.0f && P > 0.0f)) {
            return false;
        }
        out = w / P;
        return true;
    case MEASURE_FALL_SLOPE: {
        const float p80 = pos(MEASURE_FALL_80);
        const float p20 = pos(MEASURE_FALL_20);
        if (!(p80 > 0.0f && p20 > 0.0f && p20 != p80)) {
            return false;
        }
        // Uses the samples stored at the crossings, not the ideal levels, and is positive for a
        // fall: 4.2 at 100 and 1.8 at 112 give 2.4 / 12 = 0.2 per sample.
        out = (val(MEASURE_FALL_80) - val(MEASURE_FALL_20)) / (p20 - p80);
        return true;
    }
    case MEASURE_RISE_SLOPE: {
        const float p10 = pos(MEASURE_RISE_10);
        const float p90 = pos(MEASURE_RISE_90);
        if (!(p10 > 0.0f && p90 > 0.0f && p90 != p10)) {
            return false;
        }
        // Spans 10 % to 90 %, unlike the falling slope with its 80 % and 20 %.
        out = (val(MEASURE_RISE_90) - val(MEASURE_RISE_10)) / (p90 - p10);
        return true;
    }
    case MEASURE_PRESHOOT_A:
    case MEASURE_PRESHOOT_B:
    case MEASURE_OVERSHOOT_A:
    case MEASURE_OVERSHOOT_B: {
        float amplitude = 0.0f;
        if (!Amplitude(amplitude) || !(amplitude > 0.0f)) {
            return false;
        }
        const bool pre = type == MEASURE_PRESHOOT_A || type == MEASURE_PRESHOOT_B;
        float extreme = 0.0f;
        float level = 0.0f;
        if (!GetResultValue(pre ? MEASURE_MIN : MEASURE_MAX, extreme) ||
            !GetResultValue(pre ? MEASURE_BASE : MEASURE_TOP, level)) {
            return false;
        }
        // A fraction of the amplitude, not a percentage: top 5, base 1 and maximum 5.4 give 0.4 /
        // 4 = 0.1.
        out = pre ? (level - extreme) / amplitude : (extreme - level) / amplitude;
        return true;
    }
    default:  // the stored values: 0-5, 7-11, 24, 25
        return GetResultValue(type, out);
    }
}

float SimpleMeasure::SampleStdDeviation(const float* v, float mean, int n)
{
    if (v == nullptr || n <= 2) {
        return kTinyDeviation;
    }
    const FrameSums sums = SumAndSquares(v, n, mean, BestMeasureKernel());
    const double s1 = sums.sum;
    const double s2 = sums.squares;
    // For 1, 2, 3 about the mean 2 the sums are 0 and 2, so x is 3 * 2 - 0 = 6 and the result is
    // sqrt(6 / (3 * 2)) = 1. Subtracting s1 squared makes up for a rounded mean.
    const double x = n * s2 - s1 * s1;
    // Written so that a NaN ends here as well as a zero or a slightly negative rounding result.
    if (!(x > 0.0)) {
        return kTinyDeviation;
    }
    // Multiplied as double, because n * (n - 1) would overflow an int for frames of 100000
    // samples.
    return static_cast<float>(std::sqrt(x / (static_cast<double>(n) * (n - 1))));
}

} // namespace Tessaryn
