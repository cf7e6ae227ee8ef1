#pragma once
// Starting another program (an updater or an installer).
#include <filesystem>

namespace Tessaryn {

// Starts the program directly (no shell), with its own path as the only argument; true when it
// was started.
bool LaunchUpdater(const std::filesystem::path& program);

}  // namespace Tessaryn
