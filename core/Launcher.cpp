/*
 * Spawns a program with this process's environment and returns without waiting, so success tells
 * nothing about how the program ends.
 */
#include "core/Launcher.h"

#include <spawn.h>
#include <vector>

extern char** environ;

namespace Tessaryn {

bool LaunchUpdater(const std::filesystem::path& program)
{
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    return rc == 0;
}

}  // namespace Tessaryn
