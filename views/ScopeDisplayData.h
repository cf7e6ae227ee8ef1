#pragma once
// The display data of the time-domain view, apart from any window: cutting the zoomed part
// out of a channel's newest frame, reducing it to display points in arrays kept between
// frames, the time arrays, the built-in and formula math channels and the resampled
// reference wave. The view runs these under its lock; nothing here locks or draws.
#include "core/WaveBlock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Tessaryn::UI {

using BlockMap = std::map<int, WaveBlock>;

// Display arrays kept per channel id between frames: a block gives its array back when it is
// emptied and takes it again at the next frame, so no frame allocates once the sizes settle.
// An array that someone else still holds (a snapshot) is left to them and replaced.
class KeptArrays {
public:
    // An array of at least n floats for id (contents unspecified).
    std::shared_ptr<float[]> Take(int id, int n);
    // The block's array goes back to the pool of id; the block has no samples afterwards.
    void Release(int id, WaveBlock& block);

private:
    struct Kept {
        std::shared_ptr<float[]> array;
        int size = 0;
    };
    std::map<int, Kept> pool_;
    std::map<const float*, int> sizes_; // arrays handed out and their sizes
};

// Points slice (the zoomed part) and full (the whole frame) at the frame newest, sharing its
// samples. wholeFrame (an X-Y display) slices the whole frame whatever x0 and x1 say. False
// when the frame has nothing to show. Fractions outside 0..1 or not numbers are clamped.
bool SliceFrame(const WaveBlock& newest, float x0, float x1, bool wholeFrame, WaveBlock& slice, WaveBlock& full);

// ReduceSliceForDisplay writing into out (at least kDisplayPoints floats): same counts, same
// values. False where that function gives no array.
bool ReduceSliceInto(float* out, int& count, int timeBaseIndex, const float* src, int total, int& shown);

// Reduces raw into display, using the kept arrays of id; the display block's array is given
// back first. Display capacity is the number of slots the whole visible span takes.
void ReduceIntoDisplay(int id, const WaveBlock& raw, int timeBaseIndex, WaveBlock& display, KeptArrays& arrays);

// The X-Y display's points: record indexes whose sample pairs trace the figure, the same for
// every channel, so point k of the X channel and point k of a Y channel are one instant. A
// record of at most kDisplayPoints samples keeps every index. A longer one keeps, for each Y
// channel, the first pair of every cell of a grid over the X and Y extents that its pairs
// visit: a density picture of all pairs, whatever the time base and record length. Points
// next to each other in the record are joined by a line, the others drawn as dots (joining
// pairs far apart in time would cut across the figure and fill it into a band).
class XyPairSelection {
public:
    // Most points kept; a figure that visits more cells is taken on a coarser grid.
    static constexpr int kMaxPoints = 1 << 15;
    static constexpr int kGridCells = 1024;
    static constexpr int kCoarsestGridCells = 128;

    // x and each of ys hold at least count samples. No ys: the X channel against itself.
    void Select(const float* x, const std::vector<const float*>& ys, int count);
    void Clear();
    const std::vector<int>& Indexes() const { return indexes_; }
    // Per point: 1 when it follows the point before it in the record (the two are joined).
    const std::vector<std::uint8_t>& Joined() const { return joined_; }

private:
    bool SelectOnGrid(const float* x, const std::vector<const float*>& ys, int count, int cells);

    std::vector<int> indexes_;
    std::vector<std::uint8_t> joined_;
    std::vector<std::uint64_t> visited_; // one bit per cell and Y channel
};

// The samples of raw at the selected indexes into display (capacity and filled: their count).
void GatherXyDisplay(int id, const WaveBlock& raw, const std::vector<int>& indexes, WaveBlock& display,
                     KeptArrays& arrays);

// Time array of a display block: capacity and filled of model, slot i at start + i*span/capacity.
void BuildTimeArray(const WaveBlock& model, double start, double span, WaveBlock& time, KeptArrays& arrays);

// A built-in math channel 6-19 from the display blocks a (channel A, or the negated channel's
// source) and b (channel B). A missing source leaves dst untouched; an empty or unequal
// source leaves dst without samples.
void ComputeBuiltinMath(int id, WaveBlock& dst, const WaveBlock* a, const WaveBlock* b, KeptArrays& arrays);

// Channel ids (0 time, 2-5 A-D) each formula channel reads, by formula channel id.
using FormulaDependencies = std::map<int, std::set<int>>;
FormulaDependencies BuildFormulaDependencies(const std::vector<int>& mathIds);

// Whether every channel the formula uses has data in the map.
bool FormulaInputsReady(const FormulaDependencies& deps, int id, const BlockMap& map);

// A formula channel (ids 20-9999) from the blocks of map; an empty channel when its inputs are
// missing or the evaluation fails.
void ComputeFormulaChannel(int id, BlockMap& map, const FormulaDependencies& deps, KeptArrays& arrays);

// The math channels of ids (in order) in map.
void ComputeMathChannels(const std::vector<int>& ids, BlockMap& map, const FormulaDependencies& deps,
                         KeptArrays& arrays);

// The selected reference wave cut to the view's time base and zoom.
struct ReferenceResampleInput {
    WaveBlock samples;            // shared copy of the store's selected-reference block
    int referenceTimeBase = 0;    // TimeBaseIndex at which the reference was captured
    int viewTimeBase = 0;         // the view's TimeBaseIndex
    float x0 = 0.0f, x1 = 1.0f;   // zoom fractions
    bool full = false;            // also reduce the whole span into fullDisplay
};

// Fills rawSlice, fullRaw, display (and fullDisplay when asked) of the reference. The raw
// blocks share the reference's samples.
void ResampleReference(const ReferenceResampleInput& in, WaveBlock& rawSlice, WaveBlock& fullRaw,
                       WaveBlock& display, WaveBlock& fullDisplay);

} // namespace Tessaryn::UI
