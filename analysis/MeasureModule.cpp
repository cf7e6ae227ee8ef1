/*
 * Measures the newest block of the switched-on channels named in the measurement list and formats
 * the values, with statistics over recent frames, as result rows. Hub messages load settings, copy
 * blocks into slots_ and signal the worker, whose OnProcess measures the slots, extends history_
 * and publishes the rows. Both sides share the settings, slots, history and pending flags under
 * mutex_. Channels and items must be loaded, by a start or a replay, before blocks are copied,
 * since they decide which channels are taken. A captured frame is acknowledged after its rows are
 * out; a replayed one is not.
 */
#include "analysis/MeasureModule.h"

#include "core/ChannelRangeTable.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"
#include "files/UserProbeEntry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace Tessaryn {

namespace {

constexpr const char* kInvalidText = "--";

// The prefix formatter works on wide text, so the unit is widened and the result narrowed again
// for the 8-bit row texts.
std::string SiText(float value, const std::string& unit)
{
    return WideToAnsi(FormatWithSiPrefix(value, AnsiToWide(unit), true));
}

// Channels 0-2 are themselves; any other channel value counts as channel 3.
int ItemChannel(const MeasureItem& item) { return item.channel >= 0 && item.channel <= 2 ? item.channel : 3; }

} // namespace

// v is in unit1; unit2 is a thousand times larger and unit3 a thousand times smaller. With "ms",
// "s" and microseconds, 2500 reads "2.500 s" and 0.25 reads 250.000 microseconds. Zero falls to
// unit3.
std::string FormatScaledValue(double v, const char* unit1, const char* unit2, const char* unit3)
{
    char buffer[64];
    // The unit follows the number as shown with three decimals, so that 0.99999998 kHz reads
    // "1.000 kHz" and not "1000.000 Hz".
    const double magnitude = std::fabs(v);
    // Half of the last shown decimal. The lower limit divides it by 1000 because the number there
    // is shown times 1000: 0.9999996 would print as 1000.000 of unit3, so it stays in unit1 as
    // 1.000.
    constexpr double kShownHalfStep = 0.0005;
    if (magnitude >= 1000.0 - kShownHalfStep) {
        std::snprintf(buffer, sizeof buffer, "%.3f %s", v / 1000.0, unit2);
    } else if (magnitude >= 1.0 - kShownHalfStep / 1000.0) {
        std::snprintf(buffer, sizeof buffer, "%.3f %s", v, unit1);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.3f %s", v * 1000.0, unit3);
    }
    return buffer;
}

// An unknown type gives an empty text, a value that is not finite "--". The value's own unit
// depends on the type, so each case first converts it.
std::string FormatMeasureValue(int type, float screenMs, int pointsPerScreen, float value, const std::string& unit)
{
    if (type < 0 || type >= MEASURE_TIME_DOMAIN_COUNT) {
        return std::string();
    }
    if (!std::isfinite(value)) {
        return kInvalidText;
    }
    const double T = screenMs;
    const double N = pointsPerScreen;
    // T / N is milliseconds per sample. Both must be positive, since one or the other is a divisor
    // below; a NaN screen time fails the first test.
    const bool timed = T > 0.0 && N > 0.0 && std::isfinite(T);
    switch (type) {
    case MEASURE_MIN_TIME:
    case MEASURE_MAX_TIME:
        // These times arrive in milliseconds, not samples, so they need no time base and are shown
        // even when timed is false.
        return FormatScaledValue(value * 1000.0, AnsiMicroSecondsText().c_str(), "ms", "ns");
    case MEASURE_NEGATIVE_AREA:
    case MEASURE_POSITIVE_AREA:
    case MEASURE_AREA:
        // The area comes in unit times milliseconds; dividing by 1000 makes it unit seconds before
        // the prefix is chosen.
        return SiText(value / 1000.0f, unit + ".s");
    case MEASURE_PERIOD:
    case MEASURE_FALL_TIME:
    case MEASURE_RISE_TIME:
    case MEASURE_NEGATIVE_WIDTH:
    case MEASURE_POSITIVE_WIDTH:
        // Durations arrive in samples: 500 samples with 5000 points on a 10 ms screen are 500 * 10
        // / 5000 = 1 ms.
        return timed ? FormatScaledValue(value * T / N, "ms", "s", AnsiMicroSecondsText().c_str()) : kInvalidText;
    case MEASURE_FREQUENCY:
        // Cycles per sample times samples per millisecond gives kHz: 0.002 * 5000 / 10 = 1 kHz.
        return timed ? FormatScaledValue(value * N / T, "kHz", "MHz", "Hz") : kInvalidText;
    case MEASURE_DUTY:
    case MEASURE_NEGATIVE_DUTY:
    case MEASURE_POSITIVE_DUTY:
    case MEASURE_PRESHOOT_A:
    case MEASURE_OVERSHOOT_A:
    case MEASURE_OVERSHOOT_B:
    case MEASURE_PRESHOOT_B: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.5f %s", value * 100.0, "%");
        return buffer;
    }
    case MEASURE_FALL_SLOPE:
    case MEASURE_RISE_SLOPE:
        // Units per sample times samples per millisecond.
        return timed ? SiText(static_cast<float>(value * N / T), unit + "/ms") : kInvalidText;
    default:  // levels
        return SiText(value, unit);
    }
}

// The limits mirror the range's maximum around zero. An invalid, off or auto code has no span of
// its own and gives 0 to 0 before any user probe mapping, so the caller must resolve auto first.
ChannelLimits ChannelMeasureLimits(int rangeCode, int probeIndex, const UserProbeEntry* userProbe)
{
    ChannelLimits limits;
    float L = 0.0f;
    if (IsValidRangeCode(rangeCode) && !IsRangeOff(rangeCode) && !IsRangeAuto(rangeCode)) {
        L = std::fabs(ChannelRangeRow(rangeCode).max);
    }
    limits.lower = -L;
    limits.upper = L;
    if (probeIndex >= 0 && probeIndex <= 7) {
        limits.unit = "V";
    } else if (probeIndex >= 8 && probeIndex <= 11) {
        limits.unit = "A";
    } else if (userProbe != nullptr) {
        const float factor = ProbeFactor(userProbe->baseKind);
        const auto map = [&](float limit) { return userProbe->gradient * limit / factor + userProbe->offset; };
        const float a = map(-L);
        const float b = map(L);
        // A negative gradient turns the limits round, hence the reordering: gradient -2, factor 1,
        // offset 1 and L = 5 map to 11 and -9, giving lower -9 and upper 11.
        limits.lower = std::min(a, b);
        limits.upper = std::max(a, b);
        limits.unit = WideToAnsi(userProbe->unit);
    }
    return limits;
}

CMeasureModule::CMeasureModule(COscControl* hub, ScopeStateStore* store) : hub_(hub), store_(store) {}

// The worker has to end before the members are destroyed, because OnProcess uses them.
CMeasureModule::~CMeasureModule() { EndWorker(); }

COscControl& CMeasureModule::Hub() const { return hub_ != nullptr ? *hub_ : *COscControl::Instance(); }

ScopeStateStore& CMeasureModule::Store() const { return store_ != nullptr ? *store_ : GetScopeStateStore(); }

// Returns a copy, so the caller can read it while the worker goes on adding values.
std::vector<MeasureHistoryEntry> CMeasureModule::History() const
{
    std::lock_guard lock(mutex_);
    return history_;
}

int CMeasureModule::OnMessage(const OscMessage* message)
{
    if (message == nullptr) {
        return 0;
    }
    if (IsMessage(*message, MSG_CAT_UI, MSG_START)) {
        {
            std::lock_guard lock(mutex_);
            Store().GetSection<STORE_CHANNELS>(channels_);
            Store().GetSection<STORE_MEASURE_LIST>(items_);
            history_.clear();  // a run's statistics start empty, as the spectrum's do
        }
        Wake();
    } else if (IsMessage(*message, MSG_CAT_UI, MSG_STOP)) {
        // Signalled before locking, so the request does not wait for a measurement that holds the
        // mutex; the clearing below does wait, and so also removes what that measurement added.
        SignalStop();
        std::lock_guard lock(mutex_);
        history_.clear();
    } else if (IsMessage(*message, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
        {
            std::lock_guard lock(mutex_);
            // A captured frame cancels a waiting replay. The reverse does not hold: a replay
            // leaves this flag set, so the captured frame still gets its acknowledgement.
            liveFramePending_ = true;
            replayPending_ = false;
        }
        CopyChannelFrames();
        SignalProcess();
    } else if (IsMessage(*message, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED)) {
        {
            // The stored frame is measured with the settings it was stored with: an opened
            // file brings its own channels, items and record length.
            std::lock_guard lock(mutex_);
            Store().GetSection<STORE_CHANNELS>(channels_);
            Store().GetSection<STORE_MEASURE_LIST>(items_);
            // The row is derived from the channels just loaded and kept for the worker; captured
            // frames use the store's current row instead.
            replayRow_ = CaptureTimeBaseRow(channels_, Store().GetSection<STORE_RECORD_LENGTH>());
            replayPending_ = true;
        }
        CopyChannelFrames();
        SignalProcess();
    } else if (IsMessage(*message, MSG_CAT_UI, MSG_ACQUIRE) || IsMessage(*message, MSG_CAT_UI, MSG_FRAME_DONE)) {
        SetPhase(message->type);
    }
    return 0;
}

void CMeasureModule::OnStart() { Hub().Acknowledge(*this, MSG_CAT_MEASURE, MSG_MEASURE_STARTED); }

void CMeasureModule::OnStop()
{
    bool replayOwed = false;
    {
        // The stop dropped a frame's job that had not run: nothing is owed for it any more.
        // A stored frame replayed while the stop was on its way (a history step stops the hub
        // once more) is still to be measured: the stop dropped its job, not the frame.
        std::lock_guard lock(mutex_);
        liveFramePending_ = false;
        replayOwed = replayPending_;
    }
    Hub().Acknowledge(*this, MSG_CAT_MEASURE, MSG_MEASURE_STOPPED);
    if (replayOwed) {
        // replayPending_ is still set, so this new job takes the replay branch of OnProcess. It is
        // signalled after the stop has been acknowledged.
        SignalProcess();
    }
}

void CMeasureModule::CopyChannelFrames()
{
    std::lock_guard lock(mutex_);
    bool named[4] = {};
    for (const MeasureItem& item : items_) {
        named[ItemChannel(item)] = true;
    }
    Store().ReadChannelFrames([&](const auto& queues) {
        for (int ch = 0; ch < 4; ++ch) {
            // Emptied first, so a channel without a usable block reads "--" instead of repeating
            // the previous frame's values.
            slots_[ch] = WaveBlock{};
            if (!named[ch] || IsRangeOff(channels_[ch].rangeCode) || queues[ch].empty()) {
                continue;
            }
            const WaveBlock& block = queues[ch].back();
            if (block.IsComplete() && block.HasSamples()) {
                slots_[ch] = block;
            }
        }
    });
}

void CMeasureModule::OnProcess()
{
    std::vector<MeasureResult> rows;
    bool live = false;
    {
        std::lock_guard lock(mutex_);
        // Both flags are taken and cleared in one step under the lock; a frame arriving later sets
        // them anew for the next job.
        live = std::exchange(liveFramePending_, false);
        const bool replay = std::exchange(replayPending_, false);
        Store().GetSection<STORE_AUTO_RANGE>(autoRange_);
        const bool any = std::any_of(slots_.begin(), slots_.end(), [](const WaveBlock& s) { return s.HasSamples(); });
        if (replay) {
            // A stored frame stands alone: its statistics cover that frame only, so stepping
            // through the history never mixes frames, and it leaves no history for the next run.
            // A frame without samples (one that could not be shown) reads "--".
            history_.clear();
            MeasureAll(replayRow_);
            history_.clear();
            rows.swap(results_);
        } else if (any) {
            MeasureAll(Store().GetSection<STORE_TIMEBASE_ROW>());
            rows.swap(results_);
        }
        for (auto& slot : slots_) {
            slot = WaveBlock{};  // the store may reuse the block's memory once no one holds it
        }
        results_.clear();
    }
    // Published outside the stage's lock: the delivery runs under the hub's lock.
    if (!rows.empty()) {
        SetPhase(MSG_MEASURE_RESULTS);
        // The message points at the local rows, so receivers must copy what they want to keep
        // before the call returns.
        const OscMessage message = MakeMessage(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, &rows);
        Hub().OnMessage(&message);
    }
    // Only a captured frame is owed an answer; a replay is not a phase of the hub's cycle.
    if (live) {
        // Comes after the results, so the rows have been handed to the hub before the frame is
        // reported as done.
        Hub().Acknowledge(*this, MSG_CAT_MEASURE, MSG_MEASURE_DONE);
    }
}

// The caller must hold mutex_. Rows come out grouped by channel, in list order within a channel,
// and each item gets one row, valid or not.
void CMeasureModule::MeasureAll(const TimeBaseRecord& row)
{
    bool named[4] = {};
    for (const MeasureItem& item : items_) {
        named[ItemChannel(item)] = true;
    }
    for (int ch = 0; ch < 4; ++ch) {
        measure_.ClearResults();
        const ChannelValueRecord& channel = channels_[ch];
        const WaveBlock& block = slots_[ch];
        if (IsRangeOff(channel.rangeCode) || !named[ch] || !block.HasSamples()) {
            for (const MeasureItem& item : items_) {
                if (ItemChannel(item) == ch) {
                    AppendInvalidResult(item);
                }
            }
            continue;
        }
        // The auto code itself carries no limits, so the range currently chosen for the channel is
        // used.
        const int rangeCode = IsRangeAuto(channel.rangeCode) ? autoRange_[ch].rangeCode : channel.rangeCode;
        const ChannelLimits limits =
            ChannelMeasureLimits(rangeCode, channel.probeIndex, Store().FindUserProbe(channel.probeIndex));
        measure_.SetLimits(limits.lower, limits.upper);
        const float screenMs = TimePerScreenMs(channel.timeBaseIndex);
        const float* samples = block.Data();
        const int count = block.capacity;
        // Only the passes this channel's measurements need.
        unsigned needs = 0;
        for (const MeasureItem& item : items_) {
            if (ItemChannel(item) == ch) {
                needs |= MeasureNeeds(item.type);
            }
        }
        measure_.Measure(samples, count, screenMs, needs);
        for (const MeasureItem& item : items_) {
            if (ItemChannel(item) != ch) {
                continue;
            }
            float x = 0.0f;
            if (!measure_.MeasureValue(samples, count, item.type, x)) {
                // The history is left alone, so a failed measurement does not count in the
                // statistics.
                AppendInvalidResult(item);
                continue;
            }
            bool matched = false;
            for (MeasureHistoryEntry& entry : history_) {
                // The item number is not part of the key: items that agree in view, channel and
                // type share one history, and each adds its value.
                if (entry.item.viewId == item.viewId && entry.item.channel == item.channel &&
                    entry.item.type == item.type) {
                    matched = true;
                    entry.values.push_back(x);
                    AppendResult(entry, x, item, screenMs, row.effectivePoints, limits.unit);
                    // Trimmed after the row is made, so the count shown climbs to
                    // kMeasureHistoryLength and stays there, while the entry keeps one value fewer
                    // between frames.
                    if (entry.values.size() >= kMeasureHistoryLength) {
                        entry.values.erase(entry.values.begin());
                    }
                }
            }
            if (!matched) {
                // Added outside the loop over history_, since push_back may move the entries and
                // invalidate its iterators.
                history_.push_back(MeasureHistoryEntry{MeasureItem{item.viewId, item.itemNumber, item.channel, item.type, 0}, {x}});
                AppendResult(history_.back(), x, item, screenMs, row.effectivePoints, limits.unit);
            }
        }
    }
}

// The entry must already contain value, so count and statistics include the current frame. Each
// text picks its own scale, so the minimum may show a smaller unit than the mean.
void CMeasureModule::AppendResult(const MeasureHistoryEntry& entry, float value, const MeasureItem& item,
                                  float screenMs, int points, const std::string& unit)
{
    const std::vector<float>& y = entry.values;
    const HistoryStatistics stats = SummariseHistory(y);
    const auto text = [&](double v) {
        return FormatMeasureValue(item.type, screenMs, points, static_cast<float>(v), unit);
    };
    MeasureResult row;
    row.viewId = item.viewId;
    row.itemNumber = item.itemNumber;
    row.channel = item.channel;
    row.type = item.type;
    row.part = item.part;
    row.countText = std::to_string(y.size());
    row.valueText = text(value);
    row.minText = text(stats.minimum);
    row.maxText = text(stats.maximum);
    row.meanText = text(stats.mean);
    row.deviationText = text(stats.deviation);
    results_.push_back(std::move(row));
}

// The count text stays empty, which sets this row apart from a measured one.
void CMeasureModule::AppendInvalidResult(const MeasureItem& item)
{
    MeasureResult row;
    row.viewId = item.viewId;
    row.itemNumber = item.itemNumber;
    row.channel = item.channel;
    row.type = item.type;
    row.part = 0;
    row.valueText = row.minText = row.maxText = row.meanText = row.deviationText = kInvalidText;
    results_.push_back(std::move(row));
}

} // namespace Tessaryn
