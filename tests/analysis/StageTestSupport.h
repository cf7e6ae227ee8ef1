#pragma once
// A scripted acquisition and a recording view around a real hub and store, so that the
// analysis stages run their whole start / frame / stop cycle in tests.
#include "analysis/MeasureItem.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace Tessaryn::AnalysisTesting {

inline constexpr auto kGenerous = std::chrono::seconds(10);

// Stands in for the acquisition stage: acknowledges start and stop at once and counts the
// hub's frame requests; the test delivers each frame with DeliverFrame.
class FakeAcquisition : public CSubscriber {
public:
    FakeAcquisition(COscControl& hub, ScopeStateStore& store) : hub_(hub), store_(store) {}

    int OnMessage(const OscMessage* message) override
    {
        if (IsMessage(*message, MSG_CAT_UI, MSG_START)) {
            hub_.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACK_STARTED);
        } else if (IsMessage(*message, MSG_CAT_UI, MSG_STOP)) {
            hub_.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACK_STOPPED);
        } else if (IsMessage(*message, MSG_CAT_UI, MSG_ACQUIRE)) {
            std::lock_guard lock(mutex_);
            ++requests_;
            changed_.notify_all();
        }
        return 0;
    }

    // Waits for the n-th frame request (1-based).
    bool WaitForRequest(int n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGenerous, [&] { return requests_ >= n; });
    }

    // Pushes whole frames for the channels given (empty vectors push nothing), then publishes
    // MSG_ACQ_FRAME and the acquisition's frame acknowledgement. The channels of clippedMask
    // (bit c for channel c) come as frames clipped at the converter.
    void DeliverFrame(const std::vector<std::vector<float>>& channels, unsigned clippedMask = 0)
    {
        for (int ch = 0; ch < static_cast<int>(channels.size()) && ch < 4; ++ch) {
            const auto& s = channels[ch];
            if (!s.empty()) {
                const int n = static_cast<int>(s.size());
                store_.PushChannelPiece(ch, s.data(), n, n, true, ((clippedMask >> ch) & 1u) != 0);
            }
        }
        const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
        hub_.OnMessage(&frame);
        hub_.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_DONE);
    }

private:
    COscControl& hub_;
    ScopeStateStore& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int requests_ = 0;
};

// Stands in for a view: acknowledges every phase, copies the result rows of one category
// and counts the hub's barrier messages.
class ResultRecorder : public CSubscriber {
public:
    ResultRecorder(COscControl& hub, int resultCategory) : hub_(hub), category_(resultCategory) {}

    int OnMessage(const OscMessage* message) override
    {
        if (onMessage) {
            onMessage(*message);
        }
        // Acknowledge outside the recorder's lock: an acknowledgement may complete a barrier
        // whose broadcast comes straight back here.
        if (IsMessage(*message, MSG_CAT_UI, MSG_START)) {
            hub_.Acknowledge(*this, MSG_CAT_VIEW, MSG_ACK_STARTED);
        } else if (IsMessage(*message, MSG_CAT_UI, MSG_STOP)) {
            hub_.Acknowledge(*this, MSG_CAT_VIEW, MSG_ACK_STOPPED);
        } else if (IsMessage(*message, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            hub_.Acknowledge(*this, MSG_CAT_VIEW, MSG_ACK_FRAME_DONE);
        }
        std::lock_guard lock(mutex_);
        messages_.push_back({message->category, message->type});
        if (message->category == category_ && message->type == 14 && message->data != nullptr) {
            rows_.push_back(*static_cast<const std::vector<MeasureResult>*>(message->data));
        }
        changed_.notify_all();
        return 0;
    }

    bool WaitFor(int category, int type, int times)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGenerous, [&] { return CountLocked(category, type) >= times; });
    }
    int Count(int category, int type)
    {
        std::lock_guard lock(mutex_);
        return CountLocked(category, type);
    }
    // Called first with every message, on the delivering thread (set before the deliveries).
    std::function<void(const OscMessage&)> onMessage;

    std::vector<std::vector<MeasureResult>> Rows()
    {
        std::lock_guard lock(mutex_);
        return rows_;
    }

private:
    int CountLocked(int category, int type) const
    {
        int n = 0;
        for (const auto& m : messages_) {
            n += (m.first == category && m.second == type) ? 1 : 0;
        }
        return n;
    }

    COscControl& hub_;
    int category_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, int>> messages_;
    std::vector<std::vector<MeasureResult>> rows_;
};

} // namespace Tessaryn::AnalysisTesting
