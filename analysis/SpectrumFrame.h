#pragma once
// The result set of one spectrum computation: per-channel and per-math-source sample
// buffers and the display range of each source. The FFT stage fills one per frame and the
// store keeps deep copies of them.
#include <cstddef>
#include <map>
#include <utility>

namespace Tessaryn {

// One buffer of a channel or math source handed between stages. An empty record is
// {null, 0, 0, 0}.
struct ChannelSource {
    float* samples = nullptr;  // array owned by the record's owner
    int count = 0;
    int filled = 0;            // 1 while the record holds data
    int capacity = 0;
    bool clipped = false;      // a channel's frame that left its range at the converter
};

// Display range of one spectrum, in the unit of the spectrum values.
struct SpectrumRange {
    float maximum = 0.0f;
    float minimum = 0.0f;
};

// Channel slots 0-3 are channels A-D; math sources are keyed by their math channel id;
// ranges by source id (0-3 for the channel slots, the math id otherwise).
//
// The frame owns every sample array it holds (new[] arrays). Clear() frees them and leaves
// the frame empty; the destructor does the same, so a frame never leaks. Copies are explicit
// (DeepCopyFrom) so that two frames never share an array.
struct SpectrumFrame {
    static constexpr int kChannelCount = 4;

    ChannelSource channels[kChannelCount];
    std::map<int, ChannelSource> mathSources;
    std::map<int, SpectrumRange> ranges;

    SpectrumFrame() = default;
    ~SpectrumFrame() { Clear(); }

    SpectrumFrame(const SpectrumFrame&) = delete;
    SpectrumFrame& operator=(const SpectrumFrame&) = delete;

    SpectrumFrame(SpectrumFrame&& other) noexcept { TakeFrom(other); }
    SpectrumFrame& operator=(SpectrumFrame&& other) noexcept
    {
        if (this != &other) {
            Clear();
            TakeFrom(other);
        }
        return *this;
    }

    // True when at least one channel slot holds samples.
    bool HasChannelData() const noexcept
    {
        for (const ChannelSource& slot : channels) {
            if (slot.samples != nullptr && slot.count > 0) {
                return true;
            }
        }
        return false;
    }

    // Frees every channel and math-source array and empties both maps.
    void Clear() noexcept
    {
        for (ChannelSource& slot : channels) {
            delete[] slot.samples;
            slot = ChannelSource{};
        }
        for (auto& entry : mathSources) {
            delete[] entry.second.samples;
        }
        mathSources.clear();
        ranges.clear();
    }

    // Replaces this frame's contents by a deep copy of other: new arrays for the channel
    // slots and for every math source with samples and a non-zero count, and a copy of the
    // range map.
    void DeepCopyFrom(const SpectrumFrame& other)
    {
        if (this == &other) {
            return;
        }
        Clear();
        for (int i = 0; i < kChannelCount; ++i) {
            channels[i] = CopySource(other.channels[i]);
        }
        for (const auto& [id, source] : other.mathSources) {
            if (source.samples != nullptr && source.count > 0) {
                mathSources.emplace(id, CopySource(source));
            }
        }
        ranges = other.ranges;
    }

private:
    static ChannelSource CopySource(const ChannelSource& source)
    {
        ChannelSource copy = source;
        copy.samples = nullptr;
        if (source.samples != nullptr && source.count > 0) {
            copy.samples = new float[static_cast<std::size_t>(source.count)];
            for (int k = 0; k < source.count; ++k) {
                copy.samples[k] = source.samples[k];
            }
        } else {
            copy = ChannelSource{};
        }
        return copy;
    }

    void TakeFrom(SpectrumFrame& other) noexcept
    {
        for (int i = 0; i < kChannelCount; ++i) {
            channels[i] = std::exchange(other.channels[i], ChannelSource{});
        }
        mathSources = std::move(other.mathSources);
        other.mathSources.clear();
        ranges = std::move(other.ranges);
        other.ranges.clear();
    }
};

} // namespace Tessaryn
