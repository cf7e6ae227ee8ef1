// The time-domain view's display data: each frame cut to the zoom frame and reduced, the time
// arrays, the channel extremes, the math channels and the reference wave.
#include "views/ScopeView.h"

#include "core/DisplayReduction.h"
#include "core/TimeBaseTables.h"
#include "views/ZoomOverview.h"

#include <algorithm>

namespace Tessaryn::UI {

namespace {

// The two slices show the same samples.
bool SameSamples(const WaveBlock& a, const WaveBlock& b)
{
    // Compares the array address and the counts, not the values, so the test costs the same for a
    // long frame as for a short one. Equal values in two different arrays count as different and
    // are simply reduced twice.
    return a.samples.get() == b.samples.get() && a.capacity == b.capacity && a.filled == b.filled;
}

// to becomes a copy of a reduced block (kDisplayPoints floats), in the kept arrays of id.
void CopyDisplayBlock(int id, const WaveBlock& from, WaveBlock& to, KeptArrays& arrays)
{
    arrays.Release(id, to);
    to.capacity = from.capacity;
    to.filled = from.filled;
    to.lastPushCount = from.lastPushCount;
    if (from.samples) {
        // A full kDisplayPoints are copied whatever from.filled says, so from must be a reduced
        // block; a raw slice may be shorter.
        to.samples = arrays.Take(id, kDisplayPoints);
        std::copy_n(from.samples.get(), kDisplayPoints, to.samples.get());
    }
}

// Range codes 0 and 34 both mean that the channel takes no part. ChannelsOn and OnUpdateOverRange
// test the same two codes, so a change here has to be made there as well.
bool ChannelOff(int rangeCode) { return rangeCode == 0 || rangeCode == 34; }

} // namespace

bool CScopeView::XYDisplay() const
{
    // The display is X-Y exactly when the first X axis has a data block of its own; over time that
    // axis has none.
    return !xAxes_.empty() && xAxes_.front()->dataBlock != nullptr;
}

void CScopeView::RebuildFormulaDependencies()
{
    // PrepareDisplayData reads formulaDeps_ under the same lock, so this has to run again whenever
    // mathIds_ changes.
    std::lock_guard lock(viewLock_);
    formulaDeps_ = BuildFormulaDependencies(mathIds_);
}

void CScopeView::PrepareDisplayData()
{
    std::lock_guard lock(viewLock_);
    ChannelSettings live;
    store_.GetSection<STORE_CHANNELS>(live);
    const auto [x0, x1] = Zoom().GetXRange();
    const bool whole = XYDisplay();

    // Copies of the newest blocks (and of the selected reference) under the store's read
    // lock; the copies share the arrays, so the reduction runs after the lock is released.
    // While a run is live the frame is the one the process job took (see ChannelFrame).
    std::array<WaveBlock, 4> newest = liveFrame_.blocks;
    std::array<bool, 4> present = liveFrame_.present;
    ReferenceResampleInput reference;
    const bool wantReference = referenceAxisId_ != -1 && FindYAxis(referenceAxisId_) != nullptr;
    store_.ReadChannelFrames([&](const ChannelFrameQueues& queues) {
        // With a held frame the loop body never runs and newest stays as CopyLiveFrame left it.
        // Otherwise the back of each queue that isn't empty replaces the block taken from
        // liveFrame_.
        for (int c = 0; c < 4 && !liveFrameHeld_; ++c) {
            if (!queues[std::size_t(c)].empty()) {
                newest[std::size_t(c)] = queues[std::size_t(c)].back();
                present[std::size_t(c)] = true;
            }
        }
        // When the store has another reference selected, reference.samples stays as constructed,
        // and PrepareReference still runs and releases the old curve.
        if (wantReference && store_.SelectedReferenceId() == referenceAxisId_) {
            reference.samples = store_.SelectedReferenceBlock();
        }
    });

    if (whole) {
        // Has to come before the channel loop, which gathers every channel by the indexes chosen
        // here.
        SelectXyPairs(live, newest, present);
    }
    int last = -1;
    for (int c = 0; c < 4; ++c) {
        const ChannelValueRecord& channel = live[std::size_t(c)];
        if (ChannelOff(channel.rangeCode)) {
            continue;
        }
        // Display ids: 0 is the time array and 2 to 5 are the four channels. With channels 0 and 2
        // on, last ends as 4.
        const int id = c + 2;
        last = id;
        WaveBlock& display = display_[id];
        WaveBlock& full = fullDisplay_[id];
        // Released before the frame is looked for, so that a channel without one does not go on
        // holding the arrays of an earlier frame.
        displayArrays_.Release(id, display);
        fullArrays_.Release(id, full);
        clipped_[std::size_t(c)] = present[std::size_t(c)] && newest[std::size_t(c)].clipped;
        if (!present[std::size_t(c)] ||
            !SliceFrame(newest[std::size_t(c)], x0, x1, whole, rawSlice_[id], fullRaw_[id])) {
            continue;
        }
        if (whole) {
            // X-Y: the points of every channel are the samples of the same instants.
            GatherXyDisplay(id, rawSlice_[id], xyPairs_.Indexes(), display, displayArrays_);
            GatherXyDisplay(id, fullRaw_[id], xyPairs_.Indexes(), full, fullArrays_);
        } else {
            ReduceIntoDisplay(id, rawSlice_[id], channel.timeBaseIndex, display, displayArrays_);
            // Unzoomed, both slices are the same samples, and the second reduction would only
            // repeat the first.
            if (SameSamples(rawSlice_[id], fullRaw_[id])) {
                CopyDisplayBlock(id, display, full, fullArrays_); // unzoomed: reduced once
            } else {
                ReduceIntoDisplay(id, fullRaw_[id], channel.timeBaseIndex, full, fullArrays_);
            }
        }
        // The pair stores the minimum first, while FloatMinMax takes the maximum first. The
        // extremes come from the full frame, so zooming in does not change the over-range flags.
        float maximum = minMax_[std::size_t(c)].second;
        float minimum = minMax_[std::size_t(c)].first;
        FloatMinMax(full.filled, full.samples.get(), maximum, minimum);
        minMax_[std::size_t(c)] = {minimum, maximum};
    }
    if (last >= 2) {
        // T is the screen's length in seconds, and x0 and x1 are fractions of it. With 10 ms per
        // screen, x0 = 0.25 and x1 = 0.75, the zoomed array starts at 0.0025 s and spans 0.005 s.
        const double T = TimePerScreenMs(channels_[0].timeBaseIndex) / 1000.0;
        BuildTimeArray(display_[last], double(x0) * T, double(x1 - x0) * T, display_[0], displayArrays_);
        BuildTimeArray(fullDisplay_[last], 0.0, T, fullDisplay_[0], fullArrays_);
    }
    // Formulas work on the reduced blocks in display_, so the channels have to be finished first.
    // The full set is needed just for the overview, hence the test of zoomShown_.
    ComputeMathChannels(mathIds_, display_, formulaDeps_, displayArrays_);
    if (zoomShown_) {
        ComputeMathChannels(mathIds_, fullDisplay_, formulaDeps_, fullArrays_);
    }
    if (wantReference) {
        reference.referenceTimeBase = referenceTimeBase_;
        reference.viewTimeBase = channels_[0].timeBaseIndex;
        reference.x0 = x0;
        reference.x1 = x1;
        reference.full = zoomShown_;
        PrepareReference(reference);
    }
    // Last, because the snapshot copies the blocks of fullDisplay_ as they stand now.
    HandOverviewSnapshot();
}

void CScopeView::CopyLiveFrame()
{
    // viewLock_ is taken first and the store's read lock inside it, the same order as in
    // PrepareDisplayData; reversing it in one place could deadlock.
    std::lock_guard lock(viewLock_);
    ChannelFrame frame;
    store_.ReadChannelFrames([&](const ChannelFrameQueues& queues) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (!queues[c].empty()) {
                frame.blocks[c] = queues[c].back();
                frame.present[c] = true;
            }
        }
    });
    liveFrame_ = std::move(frame);
    liveFrameHeld_ = true;
}

void CScopeView::SelectXyPairs(const ChannelSettings& live, const std::array<WaveBlock, 4>& newest,
                               const std::array<bool, 4>& present)
{
    // The X channel against every other channel that is on and holds a frame.
    const int xs = xAxes_.front()->sourceId - 2;
    auto usable = [&](int c) {
        const WaveBlock& b = newest[std::size_t(c)];
        return c >= 0 && c < 4 && present[std::size_t(c)] && !ChannelOff(live[std::size_t(c)].rangeCode) &&
               b.samples && b.filled > 0 && b.capacity > 0;
    };
    // Cleared first, so that an unusable X channel leaves no pairs from the frame before.
    xyPairs_.Clear();
    if (!usable(xs)) {
        return;
    }
    const WaveBlock& x = newest[std::size_t(xs)];
    // Every channel is read at the same indexes, so count shrinks to the shortest block: 1000 X
    // samples against 800 Y samples give 800 pairs.
    int count = std::min(x.filled, x.capacity);
    std::vector<const float*> ys;
    for (int c = 0; c < 4; ++c) {
        if (c != xs && usable(c)) {
            const WaveBlock& y = newest[std::size_t(c)];
            ys.push_back(y.samples.get());
            count = std::min({count, y.filled, y.capacity});
        }
    }
    xyPairs_.Select(x.samples.get(), ys, count);
}

void CScopeView::PrepareReference(const ReferenceResampleInput& in)
{
    // Runs under the caller's viewLock_ and needs a referenceAxisId_ other than -1, which
    // PrepareDisplayData has checked.
    const int id = referenceAxisId_;
    WaveBlock& display = display_[id];
    WaveBlock& full = fullDisplay_[id];
    displayArrays_.Release(id, display);
    fullArrays_.Release(id, full);
    ResampleReference(in, rawSlice_[id], fullRaw_[id], display, full);
}

void CScopeView::HandOverviewSnapshot()
{
    if (!zoomShown_) {
        return;
    }
    OverviewSnapshot snapshot;
    for (const auto& axis : yAxes_) {
        if (!axis->visible) {
            continue;
        }
        // Looked up with find, since operator[] would add an empty entry for an axis without data.
        auto it = fullDisplay_.find(axis->sourceId);
        if (it == fullDisplay_.end()) {
            continue;
        }
        snapshot.curves.push_back(
            {it->second, axis->Argb(), axis->rangeMin, axis->rangeMax, axis->EffectiveWindowTop()});
    }
    if (XYDisplay()) {
        const CXAxis& x = *xAxes_.front();
        snapshot.xy = true;
        if (auto it = fullDisplay_.find(x.sourceId); it != fullDisplay_.end()) {
            snapshot.xBlock = it->second;
        }
        snapshot.xyJoined = xyPairs_.Joined();
        snapshot.xMin = x.rangeMin;
        snapshot.xMax = x.rangeMax;
    }
    overview_->SetSnapshot(std::move(snapshot));
    overview_->RedrawOverview();
}

} // namespace Tessaryn::UI
