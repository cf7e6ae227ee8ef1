#pragma once
// The start-up update check: a pending update whose version is newer than the installed one is
// started in place of the program, but only a plain file name inside the update folder, only
// without a shell, and only when the update step recorded a verified SHA-256 digest for that
// file that the file still matches. A pending version that is not newer empties the folder.
#include "core/Launcher.h"
#include "core/ResourceConfig.h"
#include "core/Versions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Tessaryn {

// The SHA-256 (lower-case hex) that the update step recorded after verifying the file, or
// nothing when none was recorded.
using VerifiedDigestLookup = std::function<std::optional<std::string>(const std::filesystem::path& program)>;

enum class UpdateAction {
    Launch,   // start the program and end this one
    Purge,    // not newer: empty the update folder
    GoOn,     // newer, but the program is missing: start normally
    Refused,  // newer, but it must not be started (see the reason); start normally
};

struct UpdateDecision {
    UpdateAction action = UpdateAction::GoOn;
    std::filesystem::path program;
    std::string reason;
};

// Decides from the configuration's installed version and its pending update (read already).
UpdateDecision DecideStartupUpdate(const CResourceConfig& config, const VerifiedDigestLookup& digests);

// Reads the pending update, decides, and carries the decision out (logging what it did).
// True when an updater was started and the program should end. onPurged runs after the update
// folder was emptied (the recorded digests of its files go with them).
bool RunStartupUpdateCheck(CResourceConfig& config, const VerifiedDigestLookup& digests,
                           const std::function<bool(const std::filesystem::path&)>& launch = LaunchUpdater,
                           const std::function<void()>& onPurged = {});

}  // namespace Tessaryn
