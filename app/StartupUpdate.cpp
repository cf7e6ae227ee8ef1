/*
 * Decides what happens to a pending update and acts on it. The checks run in order (version, name,
 * file, digest), and the first that fails settles the action and, except for a purge, the reason.
 * Launch is reached only when all of them pass.
 */
#include "app/StartupUpdate.h"

#include "core/Sha256.h"

#include <glog/logging.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace Tessaryn {

namespace {

std::string Narrow(const std::wstring& w) { return std::filesystem::path(w).string(); }

}  // namespace

UpdateDecision DecideStartupUpdate(const CResourceConfig& config, const VerifiedDigestLookup& digests)
{
    UpdateDecision d;
    // Equal versions compare as zero, so an update that is already installed is purged too.
    if (CompareVersions(config.GetUpdateSoftVersion(), config.GetSoftVersion()) <= 0) {
        d.action = UpdateAction::Purge;
        return d;
    }
    const auto program = config.GetUpdateProgramPath();
    if (!program) {
        d.action = UpdateAction::Refused;
        d.reason = "the update program's name \"" + Narrow(config.GetUpdateExeName()) +
                   "\" is not a plain file name inside the update folder";
        return d;
    }
    d.program = *program;
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as missing.
    if (!std::filesystem::is_regular_file(*program, ec)) {
        d.action = UpdateAction::GoOn;
        d.reason = "the update program " + program->string() + " is missing";
        return d;
    }
    // An empty lookup function counts as no recorded digest, which leads to a refusal.
    const std::optional<std::string> recorded = digests ? digests(*program) : std::nullopt;
    if (!recorded || recorded->empty()) {
        d.action = UpdateAction::Refused;
        d.reason = "no verified SHA-256 digest is recorded for " + program->string();
        return d;
    }
    std::string expected = *recorded;
    // Sha256FileHex gives lower-case hex, so a recorded "AB12" must become "ab12" before the texts
    // are compared.
    std::transform(expected.begin(), expected.end(), expected.begin(), [](char c) { return char(std::tolower(c)); });
    const auto actual = Sha256FileHex(*program);
    if (!actual || *actual != expected) {
        d.action = UpdateAction::Refused;
        d.reason = "the SHA-256 digest of " + program->string() + " does not match the recorded one";
        return d;
    }
    d.action = UpdateAction::Launch;
    return d;
}

bool RunStartupUpdateCheck(CResourceConfig& config, const VerifiedDigestLookup& digests,
                           const std::function<bool(const std::filesystem::path&)>& launch,
                           const std::function<void()>& onPurged)
{
    // Must come first: the decision compares the pending version that this call reads.
    config.ReadUpdateInfo();
    const UpdateDecision d = DecideStartupUpdate(config, digests);
    switch (d.action) {
    case UpdateAction::Purge:
        // The purge itself happens inside this log statement: PurgeUpdateFolder empties the folder
        // and returns the count that is logged. Removing the message would remove the purge.
        LOG(INFO) << "start-up update: pending version \"" << Narrow(config.GetUpdateSoftVersion())
                  << "\" is not newer than \"" << Narrow(config.GetSoftVersion()) << "\", removed "
                  << config.PurgeUpdateFolder() << " file(s) from the update folder";
        if (onPurged)
            onPurged();
        return false;
    case UpdateAction::GoOn:
    case UpdateAction::Refused:
        LOG(INFO) << "start-up update: not started: " << d.reason;
        return false;
    case UpdateAction::Launch:
        // A failed launch returns false, so the installed program starts normally.
        if (launch(d.program)) {
            LOG(INFO) << "start-up update: started " << d.program.string();
            return true;
        }
        LOG(INFO) << "start-up update: could not start " << d.program.string();
        return false;
    }
    return false;
}

}  // namespace Tessaryn
