/*
 * Flattens the channel, record length, display mode and math channel settings of a store into one
 * list of integers in a fixed order, so that two starts can be compared with a single vector
 * comparison.
 */
#include "views/CaptureKey.h"

namespace Tessaryn::UI {

std::vector<std::int64_t> CaptureKey(const ScopeStateStore& store)
{
    std::vector<std::int64_t> key;
    for (const ChannelValueRecord& c : store.GetSection<STORE_CHANNELS>()) {
        key.insert(key.end(), {c.timeBaseIndex, c.rangeCode, c.probeIndex, c.coupling});
    }
    const RecordLength length = store.GetSection<STORE_RECORD_LENGTH>();
    key.push_back(length.count);
    key.insert(key.end(), length.unit.begin(), length.unit.end());
    key.push_back(store.GetSection<STORE_DISPLAY_MODE>());
    for (const MathChannelSelection& m : store.GetSection<STORE_MATH_CHANNELS>()) {
        key.insert(key.end(), {m.channelId, m.enabled, m.shown});
    }
    return key;
}

} // namespace Tessaryn::UI
