/*
 * Converts channel frames to level strings along two paths that share TakeSnapshots, ComputeLevels
 * and Publish. A live frame is put into live_ by OnMessage and fetched by OnProcess after the
 * signal, while a replay runs from start to end inside OnMessage. Settings change only in
 * LoadSettings, on a start and on each replay, so live frames use the values loaded last. mutex_
 * guards settings_ and live_; storeWrite_ keeps a replay and the worker from writing their results
 * at the same time.
 */
#include "views/DigitalLogical.h"

#include "core/OscControl.h"
#include "core/ScopeStateStore.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace Tessaryn::UI {

namespace {

bool ChannelOff(const ChannelValueRecord& ch) { return ch.rangeCode == 0 || ch.rangeCode == 34; }

} // namespace

CDigitalLogical::CDigitalLogical(COscControl* hub, ScopeStateStore* store) : hub_(hub), store_(store) {}

CDigitalLogical::~CDigitalLogical()
{
    // The worker has to end while the object is still whole, because OnProcess is virtual and uses
    // members that are destroyed after this body.
    EndWorker();
    for (auto& l : lists_) l.clear();
}

void CDigitalLogical::LoadSettings()
{
    ScopeStateStore& store = store_ ? *store_ : GetScopeStateStore();
    Settings s;
    s.channels = store.GetSection<STORE_CHANNELS>();
    s.options = store.GetSection<STORE_DIGITAL_OPTIONS>();
    std::lock_guard lock(mutex_);
    settings_ = s;
}

CDigitalLogical::Settings CDigitalLogical::CurrentSettings() const
{
    std::lock_guard lock(mutex_);
    // A copy is returned, so one computation keeps the same thresholds even if a replay reloads
    // the settings meanwhile.
    return settings_;
}

int32_t CDigitalLogical::SampleLimit(const Settings& settings) const
{
    const int32_t limit = settings.options.sampleLimit;
    if (limit <= 0) {
        // exchange returns the earlier value, so the warning is written once per object and not
        // for each frame.
        if (!limitLogged_.exchange(true)) {
            LOG(WARNING) << "Logic sample limit " << limit << " holds no samples; the level strings stay empty";
        }
        return 0;
    }
    return limit;
}

LogicSnapshots CDigitalLogical::TakeSnapshots(const Settings& settings, bool running, bool copy) const
{
    LogicSnapshots out;
    const ScopeStateStore& store = store_ ? *store_ : GetScopeStateStore();
    const int32_t limit = SampleLimit(settings);
    store.ReadChannelFrames([&](const ChannelFrameQueues& queues) {
        for (int c = 0; c < kChannelCount; ++c) {
            if (ChannelOff(settings.channels[c]) || queues[c].empty()) continue;
            const WaveBlock& newest = queues[c].back();
            if (!newest.samples || newest.capacity <= 0) continue;
            // During a run only completely filled frames are converted; once stopped, a partly
            // filled one is accepted as well.
            if (running && !copy && newest.filled != newest.capacity) continue;
            if (copy && newest.filled <= 0) continue;
            LogicSnapshot& snap = out[c];
            // With a limit of 1000, a capacity of 5000 and 800 samples filled, bufferLength
            // becomes 1000 and count 800.
            if (limit < newest.capacity) {
                snap.bufferLength = limit;
                snap.count = std::min(limit, newest.filled);
            } else {
                snap.bufferLength = newest.capacity;
                snap.count = newest.filled;
            }
            // Keeps a negative or too large fill count from reaching the copy and the conversion.
            // count also never exceeds bufferLength, so the memcpy below fits its target.
            snap.count = std::clamp(snap.count, 0, newest.capacity);
            if (copy) {
                // A sample limit of 0 gives a bufferLength of 0, hence the minimum of one element.
                WaveBlock own = WaveBlock::Allocate(std::max(snap.bufferLength, 1));
                if (!own.samples) break; // no further channels are copied
                std::memcpy(own.samples.get(), newest.samples.get(), sizeof(float) * static_cast<std::size_t>(snap.count));
                own.filled = snap.count;
                snap.block = std::move(own);
            } else {
                snap.block = newest; // shares the frame's array
            }
        }
    });
    return out;
}

std::string CDigitalLogical::ToLevelString(const float* samples, int32_t count, float t)
{
    std::string out;
    if (count <= 0 || !samples) return out;
    // The factors change places for a negative threshold so that low stays below high: 2 gives 1.9
    // to 2.1, and -2 gives -2.1 to -1.9. At 0 the band has no width, and a sample of exactly 0
    // keeps the level before it.
    const float low = t >= 0.0f ? static_cast<float>(0.95 * t) : static_cast<float>(1.05 * t);
    const float high = t >= 0.0f ? static_cast<float>(1.05 * t) : static_cast<float>(0.95 * t);
    out.resize(static_cast<std::size_t>(count));
    // The first sample has no level before it, so the bare threshold decides if it lies in the
    // band. With a threshold of 2, the samples 2.05, 1.95, 1.85, 2.05, 2.15 give "11001".
    bool state = samples[0] > t;
    for (int32_t i = 0; i < count; ++i) {
        const float v = samples[i];
        if (v > high) state = true;
        else if (v < low) state = false;
        out[static_cast<std::size_t>(i)] = state ? '1' : '0';
    }
    return out;
}

void CDigitalLogical::ComputeLevels(const Settings& settings, const LogicSnapshots& snapshots)
{
    std::array<std::string, 4> levels;
    for (int c = 0; c < kChannelCount; ++c) {
        // A switched-off channel keeps its empty string, and storing all four then replaces
        // whatever it had from an earlier frame.
        if (ChannelOff(settings.channels[c])) continue;
        const float threshold = static_cast<float>(settings.options.channels[c].threshold);
        const LogicSnapshot& s = snapshots[c];
        // A snapshot may have a count but no block, after a failed allocation, so the count is
        // used only together with samples.
        levels[c] = ToLevelString(s.block.samples.get(), s.block.samples ? s.count : 0, threshold);
    }
    ScopeStateStore& store = store_ ? *store_ : GetScopeStateStore();
    std::lock_guard lock(storeWrite_);
    store.SetLevelStrings(std::move(levels));
}

void CDigitalLogical::Publish(int type)
{
    COscControl& hub = hub_ ? *hub_ : *COscControl::Instance();
    const OscMessage message = MakeMessage(MSG_CAT_LOGIC, type, &lists_);
    hub.OnMessage(&message);
}

void CDigitalLogical::Replay(int answerType)
{
    LoadSettings();
    const Settings settings = CurrentSettings();
    // Its own copies: the worker's live snapshot set stays untouched.
    const LogicSnapshots copies = TakeSnapshots(settings, false, true);
    ComputeLevels(settings, copies);
    // Announced after the strings are stored, so that a subscriber reacting to the message finds
    // the new ones.
    Publish(answerType);
}

int CDigitalLogical::OnMessage(const OscMessage* message)
{
    if (!message) return 0;
    const OscMessage& m = *message;
    if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_FRAME_DONE)) {
        SetPhase(MSG_FRAME_DONE);
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
        const Settings settings = CurrentSettings();
        LogicSnapshots snaps = TakeSnapshots(settings, !stopped_.load(), false);
        {
            std::lock_guard lock(mutex_);
            // A set the worker has not fetched yet is replaced, so it continues with the newest
            // frame. The snapshots are taken before the lock, which then covers only the move.
            live_ = std::move(snaps);
        }
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED)) {
        Replay(MSG_LOGIC_REPLAYED);
    } else if (IsMessage(m, MSG_CAT_UI, MSG_REPLAY_FOR_EXPORT)) {
        Replay(MSG_LOGIC_REPLAYED_FOR_EXPORT);
    }
    return 0;
}

void CDigitalLogical::OnStart()
{
    stopped_.store(false);
    LoadSettings();
    (hub_ ? *hub_ : *COscControl::Instance()).Acknowledge(*this, MSG_CAT_LOGIC, MSG_LOGIC_STARTED);
}

void CDigitalLogical::OnProcess()
{
    LogicSnapshots snaps;
    {
        std::lock_guard lock(mutex_);
        snaps = std::move(live_);
        // Moving the array leaves the plain count fields behind, so the set is reset as a whole.
        live_ = LogicSnapshots{};
    }
    ComputeLevels(CurrentSettings(), snaps);
    Publish(MSG_LOGIC_LEVELS_READY);
    // Lets go of the shared frame arrays before the stage reports that it is done.
    snaps = LogicSnapshots{};
    (hub_ ? *hub_ : *COscControl::Instance()).Acknowledge(*this, MSG_CAT_LOGIC, MSG_LOGIC_DONE);
}

void CDigitalLogical::OnStop()
{
    stopped_.store(true);
    (hub_ ? *hub_ : *COscControl::Instance()).Acknowledge(*this, MSG_CAT_LOGIC, MSG_LOGIC_STOPPED);
}

} // namespace Tessaryn::UI
