/*
 * Creates zero-filled sample blocks and makes independent copies of existing ones.
 */
#include "core/WaveBlock.h"

#include <algorithm>

namespace Tessaryn {

WaveBlock WaveBlock::Allocate(int32_t capacity)
{
    WaveBlock block;
    if (capacity > 0) {
        block.capacity = capacity;
        block.samples = std::make_shared<float[]>(static_cast<std::size_t>(capacity));
    }
    return block;
}

WaveBlock WaveBlock::DeepCopy() const
{
    WaveBlock copy = *this;
    if (samples != nullptr && capacity > 0) {
        // This form of new leaves the floats unset, which is enough because the next line fills
        // the whole capacity, not just the filled samples.
        copy.samples = std::shared_ptr<float[]>(new float[static_cast<std::size_t>(capacity)]);
        std::copy_n(samples.get(), capacity, copy.samples.get());
    }
    return copy;
}

} // namespace Tessaryn
