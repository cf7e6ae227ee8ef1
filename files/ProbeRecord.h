#pragma once
// One probe definition: the user probes of the main window, the probe library file, the wave
// data file and the settings file all hold lists of these.
#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn {

struct ProbeRecord {
    int32_t id = 0;
    int32_t kind = -1;          // a user probe: the built-in probe 0-11 it derives from
    std::wstring name;
    std::wstring unit;
    std::wstring shortUnit;
    std::wstring description;
    std::wstring gradientText;
    std::wstring offsetText;
    double gradient = 1.0;
    double offset = 0.0;

    friend bool operator==(const ProbeRecord&, const ProbeRecord&) = default;
};

using ProbeList = std::vector<ProbeRecord>;

// Built-in probe indexes are 0-11; a user probe's kind must be one of them.
inline constexpr int32_t kBuiltInProbeCount = 12;

} // namespace Tessaryn
