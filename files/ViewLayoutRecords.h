#pragma once
// The saved look of the views: one AxisDescriptor per axis, one ViewSetupRecord per view,
// one TabStripRecord per tab strip and one ViewLayoutRecord per display mode. The views and
// the main window fill and read them; the wave data file stores them field by field. They
// live here, below views/ and mainwindow/, so the file reader and writer need neither.
#include "core/StoreSectionRecords.h"
#include "core/TriggerRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn {

// The saved look of one axis. Only these fields are saved; everything else an axis holds is
// recomputed from the settings. The wave data file calls `unit` the axis name and `fontSize`
// the divisions slot: the same two fields.
struct AxisDescriptor {
    std::wstring unit;               // unit text of the axis
    float rangeMin = 0.0f;           // full value span
    float rangeMax = 0.0f;
    bool visible = true;
    std::wstring fontName = L"宋体"; // stored default; drawing falls back to the installed sans
    int32_t fontSize = 0;
    int32_t sourceId = 0;            // source channel id (0 none, 2-5 channels A-D, 6+ math, 10000+ reference)
    int32_t colour = 0;              // ARGB

    friend bool operator==(const AxisDescriptor&, const AxisDescriptor&) = default;
};

// The saved state of one view.
struct ViewSetupRecord {
    int32_t viewKind = 0;
    int32_t viewId = 0;
    int32_t displayNumber = 0;
    std::vector<AxisDescriptor> xAxes;
    std::vector<AxisDescriptor> yAxes;
    TriggerRecord trigger{};         // the view's trigger copy

    friend bool operator==(const ViewSetupRecord&, const ViewSetupRecord&) = default;
};

// The saved layout of one tab strip: the selected page and the page ids across the whole row.
struct TabStripRecord {
    int32_t selectedPageId = -1;
    std::vector<int32_t> pageIds;

    friend bool operator==(const TabStripRecord&, const TabStripRecord&) = default;
};

// The view layout of one display mode.
struct ViewLayoutRecord {
    int32_t displayMode = 0;
    int32_t nextViewId = 0;
    int32_t nextSpectrumNumber = 0;
    int32_t nextScopeNumber = 0;
    int32_t reservedCounter = 0;
    int32_t historyIndex = 0;
    int32_t historyCount = 0;
    ViewStateRecord selected{};
    std::vector<int32_t> freeViewIds;
    std::vector<int32_t> freeSpectrumNumbers;   // free spectrum and logic numbers
    std::vector<int32_t> freeScopeNumbers;
    std::vector<int32_t> reservedList;
    std::vector<TabStripRecord> strips;          // in tiling order
    std::vector<ViewSetupRecord> views;          // in the order of the mode's views

    friend bool operator==(const ViewLayoutRecord&, const ViewLayoutRecord&) = default;
};

} // namespace Tessaryn
