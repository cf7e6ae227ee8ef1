#pragma once
// The analogue-to-logic stage: turns each switched-on channel's newest frame into a level
// string ("1" high, "0" low, one character per sample) with a threshold and a hysteresis band
// of 5 %, writes the four strings into the store and announces them through the hub. Live
// frames are computed on the stage's worker; replays on the delivering thread with their own
// copies. Each computation writes its four strings as one unit.
#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/IThread.h"
#include "core/Subscriber.h"
#include "core/WaveBlock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tessaryn {
class COscControl;
class ScopeStateStore;
}

namespace Tessaryn::UI {

// One channel's frame held for a computation: the block (sharing the frame's array) and the
// samples to convert.
struct LogicSnapshot {
    WaveBlock block;
    int32_t count = 0;
    int32_t bufferLength = 0;
};
using LogicSnapshots = std::array<LogicSnapshot, 4>;

class CDigitalLogical : public CSubscriber, public CIThread {
public:
    // The hub and store default to the process-wide ones.
    explicit CDigitalLogical(COscControl* hub = nullptr, ScopeStateStore* store = nullptr);
    ~CDigitalLogical() override;

    int OnMessage(const OscMessage* message) override;
    virtual void LoadSettings();

    static std::string ToLevelString(const float* samples, int32_t count, float threshold);

    bool IsStopped() const { return stopped_.load(); }

protected:
    void OnProcess() override;
    void OnStart() override;
    void OnStop() override;

private:
    struct Settings {
        DigitalOptions options{};
        ChannelSettings channels{};
    };
    Settings CurrentSettings() const;
    // Takes the newest frame of each usable channel; copies when `copy` is set.
    LogicSnapshots TakeSnapshots(const Settings& settings, bool running, bool copy) const;
    void ComputeLevels(const Settings& settings, const LogicSnapshots& snapshots);
    void Replay(int answerType);
    void Publish(int type);
    int32_t SampleLimit(const Settings& settings) const;

    COscControl* hub_;
    ScopeStateStore* store_;
    std::atomic<bool> stopped_{true};
    mutable std::mutex mutex_;      // settings and the live snapshot set
    Settings settings_;
    LogicSnapshots live_;
    std::mutex storeWrite_;         // one computation writes its four strings at a time
    std::array<std::vector<int32_t>, 4> lists_;
    mutable std::atomic<bool> limitLogged_{false};
};

} // namespace Tessaryn::UI
