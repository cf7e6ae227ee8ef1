/*
 * Replaces a file through a randomly named sibling that takes the target's name only once its
 * bytes are on disk. WriteFileAtomically opens the sibling and hands the descriptor to WriteAll,
 * which asks the injected fault, shared by the whole process under one mutex, how much each piece
 * may write. The first step to fail reports through Fail and clears `ok`, which skips the later
 * steps up to the cleanup.
 */
#include "core/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Tessaryn {

namespace {

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

std::optional<std::size_t>& Fault()
{
    static std::optional<std::size_t> failAt;
    return failAt;
}

// Bytes a write at offset may still put down before the injected fault.
std::size_t AllowedFrom(std::size_t offset, std::size_t wanted)
{
    std::lock_guard lock(HookMutex());
    if (!Fault()) {
        return wanted;
    }
    // With a fault at 100000, a long write gets 65536 bytes, then 34464, then 0.
    return *Fault() > offset ? std::min(wanted, *Fault() - offset) : 0;
}

bool FaultAtEnd(std::size_t size)
{
    std::lock_guard lock(HookMutex());
    return Fault() && *Fault() <= size;
}

// Returns false in every case, so a caller can report and fail in one statement.
bool Fail(std::string* error, const std::string& what, int err)
{
    if (error != nullptr) {
        *error = what + ": " + std::strerror(err);
    }
    return false;
}

// Writes in pieces of at most this size.
constexpr std::size_t kPiece = 64 * 1024;

bool WriteAll(int fd, std::span<const uint8_t> bytes, std::string* error)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = AllowedFrom(done, std::min(kPiece, bytes.size() - done));
        if (piece == 0) {
            return Fail(error, "write", ENOSPC);
        }
        const ssize_t n = ::write(fd, bytes.data() + done, piece);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same piece is tried again.
            if (errno == EINTR) {
                continue;
            }
            return Fail(error, "write", errno);
        }
        // A write may take fewer bytes than asked; the next round resumes after those taken.
        done += static_cast<std::size_t>(n);
    }
    // The loop never asks about the offset equal to the size, so that fault is caught here, as is
    // fault 0 with empty content.
    if (FaultAtEnd(done)) { // a fault at the very end (the flush)
        return Fail(error, "write", ENOSPC);
    }
    return true;
}

std::string TemporaryName(const std::filesystem::path& target)
{
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard lock(m);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    return target.filename().string() + suffix;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error)
{
    if (path.empty() || !path.has_filename()) {
        return Fail(error, "no file name", EINVAL);
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::filesystem::path temporary = folder / TemporaryName(path);

    // O_EXCL refuses an existing name, so a clash cannot overwrite another file, and this early
    // return leaves that file alone.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Fail(error, "create " + temporary.string(), errno);
    }
    bool ok = WriteAll(fd, bytes, error);
    // Flushed before the rename, or a crash could leave the target's name on incomplete content.
    if (ok && ::fsync(fd) != 0) {
        ok = Fail(error, "fsync", errno);
    }
    // Closes even after a failure, but keeps the earlier error message.
    if (::close(fd) != 0 && ok) {
        ok = Fail(error, "close", errno);
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = Fail(error, "rename to " + path.string(), errno);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void SetAtomicWriteFault(std::optional<std::size_t> failAtOffset)
{
    std::lock_guard lock(HookMutex());
    Fault() = failAtOffset;
}

} // namespace Tessaryn
