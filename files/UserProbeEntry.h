#pragma once
// One user probe as the store's probe library holds it (keyed by probe index 12 and above):
// a built-in base kind whose ranges and factor it borrows, plus a gradient, an offset and a
// unit. A user probe's value is gradient x (value / ProbeFactor(baseKind)) + offset.
#include <cstdint>
#include <string>

namespace Tessaryn {

// Probe indexes 0-11 are the built-in probes; user probes start here.
inline constexpr int32_t kFirstUserProbeIndex = 12;

struct UserProbeEntry {
    int32_t baseKind = -1;   // built-in probe index 0-11
    float gradient = 1.0f;   // factor
    float offset = 0.0f;
    std::wstring unit;

    friend bool operator==(const UserProbeEntry&, const UserProbeEntry&) = default;
};

} // namespace Tessaryn
