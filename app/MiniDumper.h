#pragma once
// Crash dumps: on a fatal signal, write a dump file (signal, faulting address, a symbolised
// backtrace of the crashing thread and the list of the process's threads) and end the process
// with a non-zero exit status. The file is named after the program and the local time of
// installation ("<name>-YYYYMMDDhhmmss.dmp"); a second crash in the same second writes
// "<name>-YYYYMMDDhhmmss-1.dmp" and so on, never over an earlier dump.
#include <ctime>
#include <filesystem>
#include <string>

namespace Tessaryn {

class CMiniDumper {
public:
    CMiniDumper();
    virtual ~CMiniDumper();

    void SetDumpFolder(const std::filesystem::path& folder) { folder_ = folder; }
    void SetDumpType(int type) { dumpType_ = type; }
    // Builds the dump path (with the given local time, default now) and installs the handler;
    // installing a second dumper is refused (returns false).
    bool Install(const std::tm* when = nullptr);
    void Uninstall();

    const std::filesystem::path& GetDumpPath() const { return dumpPath_; }
    static std::string BuildDumpFileName(const std::string& programFile, const std::tm& when);

    virtual std::string GetUserText() const { return {}; }

private:
    static void OnSignal(int signal, void* info, void* context);

    std::filesystem::path folder_;
    std::filesystem::path dumpPath_;
    int dumpType_ = 0;
};

// The process's dumper (a static object).
CMiniDumper& GetMiniDumper();

}  // namespace Tessaryn
