#pragma once
// The trigger settings: edited by the trigger dialog, the trigger panel and the trigger
// markers, programmed into the device, and written raw (all 236 bytes) to the settings file
// and to wave data files, so the byte layout below is a file format.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tessaryn {

// Trigger kinds (TriggerRecord::kind); -1 means none chosen and is treated as TRIG_EDGE.
enum TriggerKind : int32_t {
    TRIG_NONE = -1,
    TRIG_EDGE = 0,
    TRIG_ADVANCED_EDGE = 1,
    TRIG_WINDOW = 2,
    TRIG_PULSE_WIDTH = 3,
    TRIG_INTERVAL = 4,
    TRIG_WINDOW_PULSE_WIDTH = 5,
    TRIG_LEVEL_DROPOUT = 6,
    TRIG_WINDOW_DROPOUT = 7,
    TRIG_SHORT_PULSE = 8,
    TRIG_LOGIC = 9,
};

// Logic combinations of TRIG_LOGIC (TriggerRecord::logicOperator); -1 means none.
enum LogicOperator : int32_t {
    LOG_NONE = -1,
    LOG_AND = 0,
    LOG_NAND = 1,
    LOG_OR = 2,
    LOG_NOR = 3,
    LOG_XOR = 4,
    LOG_XNOR = 5,
};

// Sweep modes (TriggerRecord::sweepMode), in the order of the trigger mode list.
enum SweepMode : int32_t {
    SWEEP_OFF = 0,
    SWEEP_AUTO = 1,
    SWEEP_REPEATED = 2,
    SWEEP_SINGLE = 3,
};

// Units of the levels (1 volts, 0 millivolts) and of the times (0 s ... 3 ns).
enum LevelUnit : int32_t { LEVEL_UNIT_MILLIVOLT = 0, LEVEL_UNIT_VOLT = 1 };
enum TimeUnit : int32_t { TIME_UNIT_S = 0, TIME_UNIT_MS = 1, TIME_UNIT_US = 2, TIME_UNIT_NS = 3 };

// One channel's part in the logic trigger condition (40 bytes).
struct LogicChannelSetting {
    int32_t channel = 0;          // channel index 0-3
    uint8_t enabled = 0;          // the channel takes part in the logic condition
    uint8_t padding0[3] = {};
    int32_t mode = 0;             // 0 level, 1 window
    int32_t levelCondition = 0;   // one of 0, 1, 2, 10, 11
    float levelThreshold = 0.0f;  // millivolts
    float levelHysteresis = 0.0f; // fraction
    int32_t windowCondition = 3;  // one of 3, 4, 5, 8, 9
    float windowThreshold1 = 0.0f; // millivolts
    float windowThreshold2 = 0.0f; // millivolts
    float windowHysteresis = 0.0f; // fraction
};

static_assert(sizeof(LogicChannelSetting) == 40);
static_assert(offsetof(LogicChannelSetting, channel) == 0);
static_assert(offsetof(LogicChannelSetting, enabled) == 4);
static_assert(offsetof(LogicChannelSetting, mode) == 8);
static_assert(offsetof(LogicChannelSetting, levelCondition) == 12);
static_assert(offsetof(LogicChannelSetting, levelThreshold) == 16);
static_assert(offsetof(LogicChannelSetting, levelHysteresis) == 20);
static_assert(offsetof(LogicChannelSetting, windowCondition) == 24);
static_assert(offsetof(LogicChannelSetting, windowThreshold1) == 28);
static_assert(offsetof(LogicChannelSetting, windowThreshold2) == 32);
static_assert(offsetof(LogicChannelSetting, windowHysteresis) == 36);

struct TriggerRecord {
    int32_t source = 0;              // channel 0-3
    int32_t sweepMode = SWEEP_OFF;
    int32_t kind = TRIG_NONE;
    float level = 0.0f;              // level of the one-level kinds
    float windowLevel1 = 0.0f;       // first level of the two-level kinds
    float windowLevel2 = 0.0f;       // second (end) level of those kinds
    int32_t levelUnit = LEVEL_UNIT_VOLT;    // unit of the levels at 12 and 16
    int32_t endLevelUnit = LEVEL_UNIT_VOLT; // unit of the level at 20
    float hysteresis = 0.0f;         // fraction 0-0.5 of the channel's span
    float time1 = 0.0f;              // pulse width, interval
    float time2 = 0.0f;
    int32_t spare44 = 0;
    int32_t spare48 = 0;
    int32_t time1Unit = TIME_UNIT_S;
    int32_t time2Unit = TIME_UNIT_S;
    int32_t timeCondition = -1;      // index of the dialog's condition list
    int32_t direction = -1;          // direction choice plus an offset by kind
    float position = 0.5f;           // fraction 0-1 of the record's time span
    int32_t logicOperator = LOG_AND;
    std::array<LogicChannelSetting, 4> logic = DefaultLogic();

    static constexpr std::array<LogicChannelSetting, 4> DefaultLogic() noexcept
    {
        std::array<LogicChannelSetting, 4> out{};
        for (int c = 0; c < 4; ++c) {
            out[c].channel = c;
        }
        out[0].enabled = 1;
        return out;
    }

    // Kind with "none chosen" read as TRIG_EDGE.
    int32_t EffectiveKind() const noexcept { return kind < 0 ? TRIG_EDGE : kind; }

    friend bool operator==(const TriggerRecord& a, const TriggerRecord& b) noexcept
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

static_assert(sizeof(TriggerRecord) == 236);
static_assert(offsetof(TriggerRecord, source) == 0);
static_assert(offsetof(TriggerRecord, sweepMode) == 4);
static_assert(offsetof(TriggerRecord, kind) == 8);
static_assert(offsetof(TriggerRecord, level) == 12);
static_assert(offsetof(TriggerRecord, windowLevel1) == 16);
static_assert(offsetof(TriggerRecord, windowLevel2) == 20);
static_assert(offsetof(TriggerRecord, levelUnit) == 24);
static_assert(offsetof(TriggerRecord, endLevelUnit) == 28);
static_assert(offsetof(TriggerRecord, hysteresis) == 32);
static_assert(offsetof(TriggerRecord, time1) == 36);
static_assert(offsetof(TriggerRecord, time2) == 40);
static_assert(offsetof(TriggerRecord, spare44) == 44);
static_assert(offsetof(TriggerRecord, spare48) == 48);
static_assert(offsetof(TriggerRecord, time1Unit) == 52);
static_assert(offsetof(TriggerRecord, time2Unit) == 56);
static_assert(offsetof(TriggerRecord, timeCondition) == 60);
static_assert(offsetof(TriggerRecord, direction) == 64);
static_assert(offsetof(TriggerRecord, position) == 68);
static_assert(offsetof(TriggerRecord, logicOperator) == 72);
static_assert(offsetof(TriggerRecord, logic) == 76);

} // namespace Tessaryn
