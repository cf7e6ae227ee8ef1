#pragma once

#include "utilities/VarloExport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VARLO {

// A point in time as 100-nanosecond intervals since 1601-01-01 UTC, split in two halves.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// One archive entry as the zip reader reports it (560 bytes, little-endian).
struct ZIPENTRY {
    int32_t index;        // entry number; for the query with index -1 the number of entries
    char16_t name[260];   // UTF-16, sanitised, zero-terminated when shorter than 260
    uint32_t attr;        // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 folder, 0x20 archive
    FILETIME atime;       // last access (UTC)
    FILETIME ctime;       // creation (UTC)
    FILETIME mtime;       // last write (UTC)
    int32_t comp_size;
    int32_t unc_size;
};
static_assert(sizeof(FILETIME) == 8);
static_assert(sizeof(ZIPENTRY) == 560);
static_assert(offsetof(ZIPENTRY, index) == 0);
static_assert(offsetof(ZIPENTRY, name) == 4);
static_assert(offsetof(ZIPENTRY, attr) == 524);
static_assert(offsetof(ZIPENTRY, atime) == 528);
static_assert(offsetof(ZIPENTRY, ctime) == 536);
static_assert(offsetof(ZIPENTRY, mtime) == 544);
static_assert(offsetof(ZIPENTRY, comp_size) == 552);
static_assert(offsetof(ZIPENTRY, unc_size) == 556);

// The entry's name as a wide string.
VARLO_API std::wstring ZipEntryName(const ZIPENTRY& entry);

// Results of the zip reader.
enum ZipResult : uint32_t {
    ZIP_OK = 0,
    ZIP_ERR_NO_FILE = 0x200,            // a file cannot be opened or created, or is no zip archive
    ZIP_ERR_WRITE = 0x400,              // writing the output file failed
    ZIP_ERR_NOT_FOUND = 0x500,          // no entry matches the name
    ZIP_ERR_CORRUPT = 0x700,            // the entry's local header is inconsistent
    ZIP_ERR_READ = 0x800,               // reading the archive failed
    ZIP_ERR_PASSWORD = 0x1000,          // wrong password for an encrypted entry
    ZIP_ERR_ARGS = 0x10000,             // no archive open, or index out of range
    ZIP_ERR_HANDLE_KIND = 0x80000,      // the handle is not a reader handle
    ZIP_ERR_ALREADY_OPEN = 0x1000000,   // the reader already has an archive
    ZIP_ERR_UNSAFE_ENTRY = 0x2000000,   // refused: a path leaving the destination, or a link entry
    ZIP_ERR_LIMIT = 0x3000000,          // refused: the archive exceeds a size or entry-count limit
    ZIP_ERR_INFLATE = 0x5000000,        // decompression failed, ended early or the data is damaged
    ZIP_ERR_DUPLICATE = 0x6000000,      // refused: another entry of this archive was extracted to that path
};

// Bounds that keep a hostile archive from filling the disk.
struct ZipLimits {
    uint64_t maxTotalBytes = uint64_t(1) << 30;  // bytes extracted from one open archive (1 GiB)
    uint32_t maxEntries = 65535;                 // entries an archive may have to be opened
};

struct ZipHandle;

// Lists the entries of a zip archive and extracts them one at a time.
//
// An entry is extracted only when its stored name stays inside the destination: names that are
// absolute, carry a drive or contain a ".." step (with '/' or '\' as separator), and symbolic-link
// entries, are refused with ZIP_ERR_UNSAFE_ENTRY and nothing is written. Names flagged as UTF-8
// are read as UTF-8, others in the ANSI code page. An entry is written to a temporary file beside
// its destination and renamed into place only when its size and CRC check, so a failed entry
// leaves nothing behind and an earlier file of that name as it was; a second entry of the same
// archive aimed at a path another entry was extracted to is refused (ZIP_ERR_DUPLICATE). Paths
// are never shortened. A relative destination lies below the folder that was current when the
// archive was opened. One object belongs to one thread at a time.
class VARLO_API CZipHelp {
public:
    CZipHelp();
    ~CZipHelp();
    CZipHelp(const CZipHelp&) = delete;             // an open archive belongs to one object
    CZipHelp& operator=(const CZipHelp&) = delete;

    // Closes an open archive, then opens `path`; true when it is a readable zip archive within
    // the entry-count limit. `password` (may be empty) is used for encrypted entries.
    bool OpenFile(const std::wstring& path, const std::string& password);
    bool ColseFile();
    int GetItemCount();
    // Index -1 puts the number of entries into entry.index and zeroes the rest.
    unsigned long GetItemInfo(int index, ZIPENTRY& entry);
    unsigned long UpzipItemToDest(int index, const std::wstring& dest);
    // Extracts the first entry whose name contains `name` (ASCII letters in any case).
    unsigned long UpzipItemToDest(const std::wstring& name, const std::wstring& dest);

    // Limits for the archives opened from now on.
    void SetLimits(const ZipLimits& limits);
    const ZipLimits& GetLimits() const;

private:
    ZipHandle* m_handle = nullptr;
    ZipLimits m_limits;
};

}  // namespace VARLO
