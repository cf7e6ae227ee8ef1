/*
 * Keeps track of libraries that loaded badly and runs library saves on a background thread.
 * NoteLibraryLoad queues a report and remembers damaged paths; WriteLibraryFile consults those
 * paths to keep the old file before replacing it. That state has one mutex, as loads and saves may
 * run on different threads. LibraryWriter has its own lock and runs whatever jobs are posted, one
 * at a time.
 */
#include "files/LibraryFiles.h"

#include "core/AtomicFile.h"
#include "core/UserDataFolder.h"

#include <glog/logging.h>

#include <memory>
#include <set>
#include <system_error>
#include <utility>

namespace Tessaryn {

namespace {

struct LibraryState {
    std::mutex mutex;
    std::vector<LibraryLoadReport> reports;
    // Separate from the reports, so showing a report does not cancel the copy the next save has to
    // make.
    std::set<std::filesystem::path> damaged;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

std::filesystem::path KeptAsidePath(const std::filesystem::path& path)
{
    std::filesystem::path aside = path;
    // Appends to the whole name instead of replacing the extension: "ReferWave.xml" becomes
    // "ReferWave.xml.damaged".
    aside += ".damaged";
    return aside;
}

} // namespace

std::filesystem::path LibraryPath(const char* name)
{
    const std::filesystem::path folder = UserDataFolder();
    return folder.empty() ? std::filesystem::path() : folder / name;
}

void NoteLibraryLoad(const LibraryLoadReport& report)
{
    LibraryLoadReport r = report;
    if (r.damaged) {
        r.keptAside = KeptAsidePath(r.path);
    }
    LOG(WARNING) << "Library " << r.path.string() << ": " << r.kept << " entries kept, " << r.dropped
                 << " dropped" << (r.damaged ? ", damaged" : "");
    std::lock_guard lock(State().mutex);
    if (r.damaged) {
        State().damaged.insert(r.path);
    }
    State().reports.push_back(std::move(r));
}

std::vector<LibraryLoadReport> TakeLibraryLoadReports()
{
    std::lock_guard lock(State().mutex);
    return std::exchange(State().reports, {});
}

bool WriteLibraryFile(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    if (path.empty() || !path.has_parent_path()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // This test decides, not the result of create_directories, which also returns false when the
    // folder already exists.
    if (!std::filesystem::is_directory(path.parent_path(), ec)) {
        return false;
    }
    bool keepAside = false;
    {
        std::lock_guard lock(State().mutex);
        keepAside = State().damaged.count(path) != 0;
    }
    if (keepAside) {
        // If the copy fails, the save is refused, since replacing the file would destroy the only
        // damaged original. A file that is gone needs no copy.
        if (std::filesystem::exists(path, ec) &&
            !std::filesystem::copy_file(path, KeptAsidePath(path), std::filesystem::copy_options::overwrite_existing,
                                        ec)) {
            LOG(WARNING) << "Cannot keep the damaged library " << path.string() << " aside: " << ec.message();
            return false;
        }
    }
    std::string why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        LOG(WARNING) << "Saving the library " << path.string() << " failed: " << why;
        return false;
    }
    // Cleared only after a successful write; after a failed one the damaged file is still in place
    // and the next save copies it again.
    if (keepAside) {
        std::lock_guard lock(State().mutex);
        State().damaged.erase(path);
    }
    return true;
}

// thread_ is the last member, so the mutex, conditions and flags exist before Run uses them. Keep
// it last.
LibraryWriter::LibraryWriter() : thread_([this] { Run(); }) {}

LibraryWriter::~LibraryWriter()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LibraryWriter::Post(int slot, std::function<void()> save)
{
    {
        std::lock_guard lock(mutex_);
        pending_[slot] = std::move(save);
    }
    wake_.notify_all();
}

void LibraryWriter::Flush()
{
    std::unique_lock lock(mutex_);
    // An empty map is not enough, because a job leaves it before it runs. A save must not call
    // Flush itself: it would wait for its own end.
    idle_.wait(lock, [this] { return pending_.empty() && !running_; });
}

void LibraryWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        // Tests the map and not stop_, so jobs still waiting at shutdown are run first.
        if (pending_.empty()) {
            return; // stopping, nothing left
        }
        auto job = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        running_ = true;
        // Unlocked while the job runs, so Post does not wait for the disk; a save posted meanwhile
        // for the same slot runs afterwards.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        if (pending_.empty()) {
            idle_.notify_all();
        }
    }
}

namespace {

std::mutex& WriterMutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<LibraryWriter>& Writer()
{
    static std::unique_ptr<LibraryWriter> writer;
    return writer;
}

} // namespace

LibraryWriter& GetLibraryWriter()
{
    std::lock_guard lock(WriterMutex());
    if (!Writer()) {
        Writer() = std::make_unique<LibraryWriter>();
    }
    return *Writer();
}

void StopLibraryWriter()
{
    std::unique_ptr<LibraryWriter> writer;
    {
        std::lock_guard lock(WriterMutex());
        // Taken out under the lock but destroyed outside it, so a last save that calls
        // GetLibraryWriter cannot deadlock. References handed out earlier are invalid afterwards.
        writer = std::move(Writer());
    }
    writer.reset(); // runs what waits, then joins
}

} // namespace Tessaryn
