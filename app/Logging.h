#pragma once
// Program folder and glog set-up: every message at once into the "Log" folder beside the program.
#include <filesystem>

namespace Tessaryn {

// The running program's folder; false (folder unchanged) when it cannot be found.
bool GetProgramFolder(std::filesystem::path& folder);

// Sets up glog once per process: minimum level information, log folder (created when missing),
// 10 MB files, verbosity 3, nothing buffered, no logging when the disk is full. Returns the log
// folder it uses.
std::filesystem::path InitLogging(const std::filesystem::path& programFolder);
void ShutdownLogging();

}  // namespace Tessaryn
