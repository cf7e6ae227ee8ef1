#pragma once
// The simulated instrument set up for a capture: the store's channels at a time base with the
// x1 probe and a fitted time-base row; for serial decoding, a serial signal at 1 Mbit/s with
// short gaps on channels at ±5 V.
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

struct ChannelOn {
    int channel;
    int rangeCode;
};

// The channels `on` at their range codes (x1 probe), the others off, all at the time base; the
// row of the time base for paired or single clocking, fitted to the record length.
inline void SetUpChannels(ScopeStateStore& store, const std::vector<ChannelOn>& on, int timeBase, bool paired)
{
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    for (auto& c : channels) {
        c.timeBaseIndex = timeBase;
        c.rangeCode = 0;
        c.probeIndex = 3;
    }
    for (const ChannelOn& c : on)
        channels[std::size_t(c.channel)].rangeCode = c.rangeCode;
    store.SetSection<STORE_CHANNELS>(channels);
    TimeBaseRecord row = SelectTimeBaseRow(timeBase, paired);
    FitTimeBaseToRecordLength(timeBase, RecordLengthToSamples(store.GetSection<STORE_RECORD_LENGTH>()), row);
    store.SetSection<STORE_TIMEBASE_ROW>(row);
    store.SetSection<STORE_DEVICE_INIT_PENDING>(1);
}

// The channels `on` at ±5 V (x1 probe), the others off, all at the time base.
inline void SetUpSerialChannels(ScopeStateStore& store, const std::vector<int>& on, int timeBase)
{
    std::vector<ChannelOn> channels;
    for (int ch : on)
        channels.push_back({ch, 15});
    SetUpChannels(store, channels, timeBase, true);
}

}  // namespace Tessaryn::Testing
