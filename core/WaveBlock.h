#pragma once
// A frame of float samples as the store's per-channel queues and the views' channel maps
// hold it. The sample array is shared by reference count: copying a block copies its counts
// and shares the array, so a reader can take the store's newest block under the read lock,
// release the lock and go on using the samples after the store has dropped the block.
#include <cstdint>
#include <memory>

namespace Tessaryn {

struct WaveBlock {
    int32_t capacity = 0;      // samples of the whole frame (the array's size)
    int32_t filled = 0;        // samples present
    int32_t lastPushCount = 0; // samples that the last push added
    std::shared_ptr<float[]> samples;
    // Some sample of the frame lay at the converter's limits: the signal left the range.
    bool clipped = false;

    // A new array of capacity samples, all zero; a capacity of 0 or less leaves no array.
    static WaveBlock Allocate(int32_t capacity);

    // A block of its own: a new array with the same contents and counts.
    WaveBlock DeepCopy() const;

    // The block holds its whole frame.
    bool IsComplete() const noexcept { return capacity > 0 && filled >= capacity; }
    // The block has samples to read.
    bool HasSamples() const noexcept { return samples != nullptr && capacity > 0 && filled > 0; }

    float* Data() noexcept { return samples.get(); }
    const float* Data() const noexcept { return samples.get(); }

    // Lets go of the array (freed when the last holder lets go) and sets the pointer to null.
    void FreeSamples() noexcept { samples.reset(); }
};

// One record of the acquisition stage's per-channel frame list, as PushChannelFrame takes
// it: a piece of a frame (samples owned by the list), its sample count, the new-frame flag
// (1 when the piece starts a frame) and the capacity of the whole frame.
struct FrameListRecord {
    float* samples = nullptr;
    int32_t count = 0;
    int32_t newFrameFlag = 0;
    int32_t capacity = 0;
    // Floats in the samples array when its owner may use it again for a later frame, else 0.
    int32_t reusableSize = 0;
    // Some raw sample of the piece lay at the converter's limits.
    bool clipped = false;
};

} // namespace Tessaryn
