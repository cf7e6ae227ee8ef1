/*
 * Finds the running program's folder and starts and stops glog. One atomic flag records whether
 * glog is up, so repeated start or stop calls do nothing more to it.
 */
#include "app/Logging.h"

#include <glog/logging.h>

#include <atomic>

namespace Tessaryn {

namespace {
std::atomic<bool> g_loggingUp{false};
}

bool GetProgramFolder(std::filesystem::path& folder)
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return false;
    folder = exe.parent_path();
    return true;
}

std::filesystem::path InitLogging(const std::filesystem::path& programFolder)
{
    const std::filesystem::path logFolder = programFolder / "Log";
    std::error_code ec;
    std::filesystem::create_directories(logFolder, ec);
    // exchange returns the old value, so just one caller gets past this line, even with several
    // threads.
    if (g_loggingUp.exchange(true))
        return logFolder;
    // glog reads these flags as it opens its files, so they are set before InitGoogleLogging.
    FLAGS_minloglevel = 0;
    FLAGS_log_dir = logFolder.string();
    FLAGS_max_log_size = 10;
    FLAGS_v = 3;
    FLAGS_logbuflevel = -1;  // buffer no level: every message is written at once
    FLAGS_logbufsecs = 0;
    FLAGS_stop_logging_if_full_disk = true;
    // The program's name starts the log files' names ("Tessaryn.<host>.<user>.log.INFO...").
    google::InitGoogleLogging("Tessaryn");
    return logFolder;
}

void ShutdownLogging()
{
    if (g_loggingUp.exchange(false))
        google::ShutdownGoogleLogging();
}

}  // namespace Tessaryn
