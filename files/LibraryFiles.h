#pragma once
// The per-user library files (reference waves, user probes): where they live, how a save
// replaces one, what happens to a library that loaded only in part, and the one writer thread
// that runs the saves.
//
// A library that loads only partly (damage part way) would lose its tail at the next save.
// So the load remembers it, the first save keeps the damaged file aside as "<name>.damaged"
// before it replaces it, and a load report waits for the main window to show it once.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace Tessaryn {

inline constexpr const char* kReferenceLibraryName = "ReferWave.xml";
inline constexpr const char* kProbeLibraryName = "CustomProbe.xml";

// The library file in the user data folder; empty when there is no such folder.
std::filesystem::path LibraryPath(const char* name);

// What a load found wrong with a library; shown once by the main window.
struct LibraryLoadReport {
    std::filesystem::path path;
    std::size_t kept = 0;       // entries loaded
    std::size_t dropped = 0;    // entries skipped for values out of range
    bool damaged = false;       // the file ends early or is inconsistent; the tail is lost
    std::filesystem::path keptAside; // where the next save keeps the damaged file
};

// Notes a load's findings: a report is queued, and a damaged file is kept aside by the next save.
void NoteLibraryLoad(const LibraryLoadReport& report);

// The reports not yet shown, oldest first; each is handed out once.
std::vector<LibraryLoadReport> TakeLibraryLoadReports();

// Writes a library file atomically, creating the user data folder; a file that loaded damaged
// is first copied to "<name>.damaged". False when there is no folder or the write fails (the
// old file is then unchanged).
bool WriteLibraryFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Runs the library saves one at a time on a thread of its own. Each library has one slot: a
// save posted while an older one still waits replaces it (the newest copy wins). The
// destructor runs what is still waiting and joins the thread.
class LibraryWriter {
public:
    LibraryWriter();
    ~LibraryWriter();
    LibraryWriter(const LibraryWriter&) = delete;
    LibraryWriter& operator=(const LibraryWriter&) = delete;

    void Post(int slot, std::function<void()> save);
    // Returns once every posted save has run.
    void Flush();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<int, std::function<void()>> pending_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

enum LibrarySlot : int { LIBRARY_SLOT_REFERENCES = 0, LIBRARY_SLOT_PROBES = 1 };

// The program's writer, created on first use; StopLibraryWriter runs what waits and joins it
// (the program calls it at exit).
LibraryWriter& GetLibraryWriter();
void StopLibraryWriter();

} // namespace Tessaryn
