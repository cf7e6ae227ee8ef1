#pragma once
// The simulated instrument set up for serial decoding: a serial signal at 1 Mbit/s with short
// gaps, and the store's channels on ±5 V at a time base, with a fitted time-base row.
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "simulator/SignalGenerator.h"

#include <vector>

namespace Tessaryn::Testing {

inline Simulator::SignalSpec SerialSignal(Simulator::SignalKind kind, std::vector<uint8_t> payload)
{
    Simulator::SignalSpec s;
    s.kind = kind;
    s.bitRate = 1e6;
    s.payload = std::move(payload);
    s.gapBits = 12;
    return s;
}

// The channels `on` at ±5 V (x1 probe), the others off, all at the time base.
inline void SetUpSerialChannels(ScopeStateStore& store, const std::vector<int>& on, int timeBase)
{
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    for (auto& c : channels) {
        c.timeBaseIndex = timeBase;
        c.rangeCode = 0;
        c.probeIndex = 3;
    }
    for (int ch : on)
        channels[std::size_t(ch)].rangeCode = 15;
    store.SetSection<STORE_CHANNELS>(channels);
    TimeBaseRecord row = SelectTimeBaseRow(timeBase, true);
    FitTimeBaseToRecordLength(timeBase, RecordLengthToSamples(store.GetSection<STORE_RECORD_LENGTH>()), row);
    store.SetSection<STORE_TIMEBASE_ROW>(row);
    store.SetSection<STORE_DEVICE_INIT_PENDING>(1);
}

}  // namespace Tessaryn::Testing
