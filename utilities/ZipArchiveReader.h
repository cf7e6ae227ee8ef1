#pragma once

#include "utilities/ZipHelp.h"

#include <minizip/unzip.h>

#include <map>
#include <string>
#include <vector>

// The handle layer under CZipHelp: one open archive read through minizip. Internal to the library.
namespace VARLO {

// What extraction needs to know of an entry beyond its ZIPENTRY.
struct ZipRawEntry {
    std::string name;           // the stored name, as bytes
    unsigned host = 0;          // high byte of version-made-by
    unsigned long externalAttributes = 0;
    unsigned long flags = 0;    // general-purpose flags; bit 0 = encrypted, bit 11 = UTF-8 name
    uint64_t uncompressedSize = 0;
    unsigned long crc = 0;
    unsigned long dosDate = 0;  // DOS date (high word) and time (low word)
    int method = 0;             // 0 stored, 8 deflated
};

struct ZipArchiveReader {
    unzFile archive = nullptr;
    std::vector<unz64_file_pos> positions;  // where each entry's central record starts
    int current = -1;                       // entry open for reading, -1 when none
    ZIPENTRY cached{};
    ZipRawEntry cachedRaw;
    int cachedIndex = -1;
    std::string password;
    std::vector<unsigned char> buffer;      // output buffer, made on the first extraction
    std::wstring root;                      // current folder when opened, ending in '/'
    ZipLimits limits;
    uint64_t extractedBytes = 0;
    std::map<std::string, int> targets;     // output path -> the entry extracted there
    uint64_t visibleEnd = 0;                // where minizip sees the archive end: after the end record
};

struct ZipHandle {
    int kind = 1;  // 1 = reader
    ZipArchiveReader* reader = nullptr;
};

ZipHandle* OpenZipArchive(const std::wstring& path, const std::string& password, const ZipLimits& limits);
ZipResult GetZipEntryInfo(ZipHandle* handle, int index, ZIPENTRY& entry);
// 0 and the entry's index on success; UNZ_PARAMERROR for a name longer than 255 bytes,
// UNZ_END_OF_LIST_OF_FILE when no entry matches.
int FindZipEntryContaining(ZipHandle* handle, const std::string& name, int& index);
ZipResult ExtractZipEntry(ZipHandle* handle, int index, const std::wstring& dest);
// Creates the folder (below `root` when given); false when the system refuses it.
bool EnsureFolderPath(const std::wstring* root, const std::wstring& folder);
void CloseZipHandle(ZipHandle*& handle);
FILETIME DosDateTimeToFileTime(unsigned timeWord, unsigned dateWord);

// The stored name as text: UTF-8 when the entry says so (flag bit 11), else the ANSI code page
// (CP936 for the CN language, CP1252 otherwise).
std::wstring DecodeEntryName(const ZipRawEntry& raw);
// Whether a stored entry name would leave the destination folder: absolute, with a drive, with a
// ".." step (either separator) or with a zero byte.
bool IsUnsafeEntryName(const ZipRawEntry& raw);
// The name as reported in ZIPENTRY: drive, leading separators and everything up to a parent step
// removed.
std::wstring SanitiseEntryName(std::wstring name);

}  // namespace VARLO
