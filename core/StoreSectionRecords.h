#pragma once
// The small records of the store's numbered sections, the section numbers themselves, and the
// display-mode and mouse-tool values that the store keeps. The larger records have headers of
// their own (ChannelValueRecord.h, TriggerRecord.h, FftSettings.h, DigitalOptions.h,
// TimeBaseTables.h).
#include <array>
#include <cstddef>
#include <cstdint>

namespace Tessaryn {

// Section numbers of ScopeStateStore. Ids 4 and 6 name nothing.
enum StoreSectionId : int32_t {
    STORE_CHANNELS = 0,
    STORE_TRIGGER = 1,
    STORE_MEASURE_LIST = 2,
    STORE_MATH_CHANNELS = 3,
    STORE_AUTO_RANGE = 5,
    STORE_TEST_MODE = 7,
    STORE_DISPLAY_MODE = 8,
    STORE_HISTORY = 9,
    STORE_VIEW_RECORD = 10,
    STORE_SPARE_FLAG = 11,
    STORE_DEVICE_INIT_PENDING = 12,
    STORE_FFT_SETTINGS = 13,
    STORE_SPECTRUM_MEASURE_LIST = 14,
    STORE_DECODE_CONFIGS = 15,
    STORE_SPARE_BLOCK = 16,
    STORE_DIGITAL_OPTIONS = 17,
    STORE_RECORD_LENGTH = 18,
    STORE_TIMEBASE_ROW = 19,
    STORE_VIEW_COUNTS = 20,
    STORE_FILTERS = 21,
};

// Display modes; each keeps its own views and selects the acquisition mode.
enum DisplayMode : int32_t {
    MODE_SCOPE = 0,
    MODE_FREQUENCY = 2,
    MODE_DIGITAL = 3,
};

// Mouse tools. A view adds its gesture phase: tool + 5 pressed, + 10 dragging, + 15 released.
enum MouseTool : int32_t {
    TOOL_SELECT = 1,
    TOOL_HAND = 2,
    TOOL_ZOOM_IN = 3,
    TOOL_ZOOM_OUT = 4,
    TOOL_WINDOW_ZOOM = 5,
};
inline constexpr int32_t kMouseToolPressed = 5;
inline constexpr int32_t kMouseToolDragging = 10;
inline constexpr int32_t kMouseToolReleased = 15;

// Per-channel result of automatic ranging (STORE_AUTO_RANGE holds four).
struct AutoRangeResult {
    int32_t rangeCode = 17;     // the RangeCode that automatic ranging chose
    int32_t timeBaseIndex = 18;
    int32_t third = 3;
    uint8_t timeBaseChosen = 0; // the automatic set-up chose the time base
    uint8_t padding0[3] = {};
};
static_assert(sizeof(AutoRangeResult) == 16);
static_assert(offsetof(AutoRangeResult, rangeCode) == 0);
static_assert(offsetof(AutoRangeResult, timeBaseIndex) == 4);
static_assert(offsetof(AutoRangeResult, third) == 8);
static_assert(offsetof(AutoRangeResult, timeBaseChosen) == 12);
using AutoRangeResults = std::array<AutoRangeResult, 4>;

// Position in the stored-frame history (STORE_HISTORY): index is 1-based, 0 when none.
struct HistoryPosition {
    int32_t index = 0;
    int32_t count = 0;
};
static_assert(sizeof(HistoryPosition) == 8);

// The view record that views and the main window exchange (STORE_VIEW_RECORD).
struct ViewStateRecord {
    int32_t viewKind = 0;
    uint8_t requestFlag = 0; // add/remove request of the scope view
    uint8_t zoomShown = 0;   // the zoom window is visible
    uint8_t padding0[2] = {};
    int32_t viewId = 0;
    int32_t displayNumber = 0;
    float x0 = 0.0f;         // zoom frame edges as fractions of the whole record
    float x1 = 1.0f;

    friend bool operator==(const ViewStateRecord&, const ViewStateRecord&) = default;
};
static_assert(sizeof(ViewStateRecord) == 24);
static_assert(offsetof(ViewStateRecord, viewKind) == 0);
static_assert(offsetof(ViewStateRecord, requestFlag) == 4);
static_assert(offsetof(ViewStateRecord, zoomShown) == 5);
static_assert(offsetof(ViewStateRecord, viewId) == 8);
static_assert(offsetof(ViewStateRecord, displayNumber) == 12);
static_assert(offsetof(ViewStateRecord, x0) == 16);
static_assert(offsetof(ViewStateRecord, x1) == 20);

// Views of the current display mode (STORE_VIEW_COUNTS).
struct ViewCounts {
    int32_t displayMode = 0;
    int32_t scopeViews = 0;
    int32_t spectrumViews = 0;
};
static_assert(sizeof(ViewCounts) == 12);

// Low-pass filter of one channel.
struct ChannelFilter {
    float cutoff = 1000.0f; // Hz
    uint8_t enabled = 0;
    uint8_t padding0[3] = {};
};
static_assert(sizeof(ChannelFilter) == 8);

// The four channels' filters (STORE_FILTERS).
struct FilterSettings {
    std::array<ChannelFilter, 4> channels{};
};
static_assert(sizeof(FilterSettings) == 32);

// One triple of the unused STORE_SPARE_BLOCK.
struct SpareTriple {
    int32_t first = -1;
    int32_t second = 0;
    int32_t third = 1;
};
static_assert(sizeof(SpareTriple) == 12);
using SpareBlock = std::array<SpareTriple, 4>;

} // namespace Tessaryn
