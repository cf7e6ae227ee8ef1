#pragma once
// The settings that decide what a capture looks like. A start whose key equals the last
// start's captures as that run did: the time-domain views keep the last frame on the screen
// until a frame of the new run replaces it (a trigger that is not met holds it, as an
// instrument's display does), and the main window's frame counter keeps naming that frame.
#include "core/ScopeStateStore.h"

#include <cstdint>
#include <vector>

namespace Tessaryn::UI {

std::vector<std::int64_t> CaptureKey(const ScopeStateStore& store);

} // namespace Tessaryn::UI
