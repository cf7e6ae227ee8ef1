#pragma once
// The processing stage of the automatic time-domain measurements. At each start it reads the
// measurement items; for every captured frame it copies the newest complete block of each
// channel that is on, measures every item, keeps the last 20 values of each measurement and
// publishes one result row per item with MSG_MEASURE_RESULTS.
//
// A replayed frame (MSG_ACQ_REPLAYED: an opened file, a history step) is measured the same way
// with the store's settings at the replay, on its own: its statistics cover that frame alone,
// and no acknowledgement is sent for it (the hub's cycle owes none).
#include "analysis/MeasureItem.h"
#include "analysis/SimpleMeasure.h"
#include "analysis/SpectrumMeasure.h"
#include "core/ChannelValueRecord.h"
#include "core/IThread.h"
#include "core/StoreSectionRecords.h"
#include "core/Subscriber.h"
#include "core/TimeBaseTables.h"
#include "core/WaveBlock.h"

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Tessaryn {

class COscControl;
class ScopeStateStore;
struct UserProbeEntry;

// Text of one time-domain value. `screenMs` is the time of one screen and `pointsPerScreen`
// its sample count (one sample lasts screenMs / pointsPerScreen ms). "--" when a time
// conversion has no screen time or no points, or the value is not finite; empty for an
// unknown type.
std::string FormatMeasureValue(int type, float screenMs, int pointsPerScreen, float value, const std::string& unit);

// "%.3f unit": v/1000 with unit2 from 1000 on, v with unit1 from 1, else v*1000 with unit3.
std::string FormatScaledValue(double value, const char* unit1, const char* unit2, const char* unit3);

// Measurement limits of a channel: -L..+L from the channel range table (0 for the off and
// automatic codes), mapped through a user probe (ordered, also for a negative gradient).
struct ChannelLimits {
    float lower = 0.0f;
    float upper = 0.0f;
    std::string unit;
};
ChannelLimits ChannelMeasureLimits(int rangeCode, int probeIndex, const UserProbeEntry* userProbe);

class CMeasureModule : public CSubscriber, public CIThread {
public:
    // A stage on the process-wide hub and store, or on the given ones (tests).
    explicit CMeasureModule(COscControl* hub = nullptr, ScopeStateStore* store = nullptr);
    ~CMeasureModule() override;

    int OnMessage(const OscMessage* message) override;

    // The history (for the main window and tests).
    std::vector<MeasureHistoryEntry> History() const;

protected:
    void OnProcess() override;
    void OnStart() override;
    void OnStop() override;

private:
    void CopyChannelFrames();
    void MeasureAll(const TimeBaseRecord& row);
    void AppendResult(const MeasureHistoryEntry& entry, float value, const MeasureItem& item, float screenMs,
                      int points, const std::string& unit);
    void AppendInvalidResult(const MeasureItem& item);
    COscControl& Hub() const;
    ScopeStateStore& Store() const;

    COscControl* hub_;
    ScopeStateStore* store_;
    mutable std::mutex mutex_;  // everything below: the hub's thread and the worker share it
    SimpleMeasure measure_;
    ChannelSettings channels_{};
    AutoRangeResults autoRange_{};
    std::vector<MeasureItem> items_;
    // The newest complete block of each channel that an item measures, taken under the store's
    // read lock: it shares the store's array, which stays as it is while held, so the frame is
    // measured without a copy of its samples.
    std::array<WaveBlock, 4> slots_;
    std::vector<MeasureHistoryEntry> history_;
    std::vector<MeasureResult> results_;
    bool liveFramePending_ = false;  // a captured frame's job is owed an acknowledgement
    bool replayPending_ = false;     // the slots hold a replayed frame
    TimeBaseRecord replayRow_{};     // the replayed frame's time base, fitted to its record length
};

} // namespace Tessaryn
