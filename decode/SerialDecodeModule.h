#pragma once
// The decoding stage: on every captured frame it runs the configured decoder of each
// enabled channel and publishes the four packet lists (MSG_DECODE_RESULTS); a second thread
// re-decodes replayed frames (history steps, opened files, changed decode settings).
//
// Threads: OnMessage runs inside the hub's delivery and only copies settings and shared
// references to the newest sample blocks (under the store's read lock), never waiting for a
// decode. The worker's pass and the replay pass are serialised by one pass lock, and each
// pass works on the inputs it took; results are published from the pass's own thread.
// The replay thread waits on the "PauseData" broadcast event, where each request is seen
// exactly once; it decodes on its own requests only (published for each MSG_ACQ_REPLAYED),
// so the acquisition stage's wake-ups, exports' among them, never empty the shown packets. The destructor ends the worker and joins the replay thread before the
// members go.
#include "core/ChannelValueRecord.h"
#include "core/IThread.h"
#include "core/Subscriber.h"
#include "core/WaveBlock.h"
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodedPacket.h"
#include "platform/BroadcastEvent.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tessaryn {

class COscControl;
class ScopeStateStore;

// Tag of the replay requests this stage publishes itself on MSG_ACQ_REPLAYED; requests with
// any other tag are the acquisition stage's own wake-ups.
inline constexpr int kDecodeReplayTag = 49;

class CSerialDecodeModule : public CSubscriber, public CIThread {
public:
    // The process-wide hub, store and "PauseData" event.
    CSerialDecodeModule();
    // For tests and tools: a given hub and store, and the replay event of the given name.
    CSerialDecodeModule(COscControl& hub, ScopeStateStore& store, const std::string& replayEventName);
    ~CSerialDecodeModule() override;

    int OnMessage(const OscMessage* message) override;

    // A copy of the results of the last pass (channels A-D).
    DecodeResults LastResults() const;
    // The snapshot the last pass published (empty maps before the first).
    DecodeResultsSnapshot LastSnapshot() const;
    // Replay requests the replay thread has handled (its own decoded, the others passed over).
    int ReplayRequestsHandled() const;

protected:
    void OnProcess() override;
    void OnStart() override;
    void OnStop() override;

private:
    using Blocks = std::array<WaveBlock, kChannelCount>;
    struct PassInput {
        std::array<DecodeChannelConfig, kChannelCount> configs;
        ChannelSettings channels;
        RecordLength recordLength;
        int32_t displayMode = 0;
        Blocks blocks;
    };

    void CopySettings();
    bool AnyEnabled() const;
    void CopyChannelSources(Blocks& target);
    // Decodes every enabled channel of `in` into m_results (the time-base row, pairing and
    // record length as in `in`); false when the time base is outside 0-18.
    bool DecodePass(const PassInput& in);
    void PublishResults();
    void ReplayLoop(std::stop_token stop, Platform::BroadcastEvent::Generation seen);
    void ReplayPass(bool ownRequest);

    COscControl& m_hub;
    ScopeStateStore& m_store;
    std::shared_ptr<Platform::BroadcastEvent> m_pauseData;

    // Settings and sources copied by OnMessage (guarded by m_stateMutex).
    mutable std::mutex m_stateMutex;
    std::array<DecodeChannelConfig, kChannelCount> m_configs;
    ChannelSettings m_channels{};
    RecordLength m_recordLength;
    int32_t m_displayMode = 0;
    Blocks m_liveBlocks;
    Blocks m_replayBlocks;

    // One pass at a time; the results belong to the pass that holds the lock.
    mutable std::mutex m_passMutex;
    DecodeResults m_results;
    DecodeResultsSnapshot m_published = std::make_shared<const DecodeResults>();
    std::atomic<int> m_replayRequests{0};

    std::jthread m_replayThread;
};

}  // namespace Tessaryn
