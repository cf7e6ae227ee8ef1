/*
 * Resolves the folder afresh on each call: the process-wide override wins, then XDG_DATA_HOME,
 * then HOME. A mutex guards the override, but it is released before the environment is read.
 */
#include "core/UserDataFolder.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace Tessaryn {

namespace {

std::mutex& OverrideMutex()
{
    static std::mutex m;
    return m;
}

// Callers hold OverrideMutex for as long as they use the returned reference, because it gives
// direct access to the shared value.
std::optional<std::filesystem::path>& Override()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
}

} // namespace

std::filesystem::path UserDataFolder()
{
    {
        std::lock_guard lock(OverrideMutex());
        if (Override()) {
            return *Override();
        }
    }
    // An XDG path that is relative is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "Varlo";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "Varlo";
    }
    return {};
}

bool CreateUserDataFolder()
{
    const std::filesystem::path folder = UserDataFolder();
    if (folder.empty()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Success is judged by the directory being there afterwards, because create_directories also
    // returns false when the folder already existed.
    return std::filesystem::is_directory(folder, ec);
}

void SetUserDataFolderOverride(std::optional<std::filesystem::path> folder)
{
    std::lock_guard lock(OverrideMutex());
    Override() = std::move(folder);
}

} // namespace Tessaryn
