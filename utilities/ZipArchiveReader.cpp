#include "utilities/ZipArchiveReader.h"

#include "utilities/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

namespace VARLO {
namespace {

namespace fs = std::filesystem;

constexpr size_t kOutputBufferBytes = 0x1000000;  // 16 MiB
constexpr uint64_t kFileTimeUnixOffset = 11644473600ULL;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostMacOsX = 19;

FILETIME FileTimeFromTicks(uint64_t ticks) { return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)}; }

uint64_t TicksOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

FILETIME FileTimeFromUnix(int64_t seconds)
{
    const int64_t shifted = seconds + static_cast<int64_t>(kFileTimeUnixOffset);
    return FileTimeFromTicks(shifted < 0 ? 0 : static_cast<uint64_t>(shifted) * kFileTimeTicksPerSecond);
}

timespec TimespecOf(const FILETIME& time)
{
    const uint64_t ticks = TicksOf(time);
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kFileTimeTicksPerSecond) - static_cast<int64_t>(kFileTimeUnixOffset));
    spec.tv_nsec = static_cast<long>((ticks % kFileTimeTicksPerSecond) * 100);
    return spec;
}

int32_t ClampSize(uint64_t size) { return static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max())); }

std::wstring NormaliseSeparators(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

bool HasParentStep(const std::wstring& path)
{
    const std::wstring text = NormaliseSeparators(path);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'/', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        if (text.compare(start, end - start, L"..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool HasDrive(const std::wstring& path) { return path.size() >= 2 && path[1] == L':'; }

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Walks the extra-field records (2-byte tag, 2-byte size, data) and applies the first extended
// timestamp record ("UT"): flag byte, then for bits 0 (modification), 1 (access) and 2 (creation)
// a signed 32-bit Unix time each. Every read stays inside the record and the field.
void ApplyExtendedTimestamp(const std::vector<unsigned char>& extra, ZIPENTRY& entry)
{
    size_t position = 0;
    while (extra.size() - position >= 5) {
        const unsigned tag = extra[position] | (extra[position + 1] << 8);
        const size_t size = extra[position + 2] | (extra[position + 3] << 8);
        const size_t data = position + 4;
        if (size > extra.size() - data) {
            return;
        }
        if (tag == 0x5455 && size >= 1) {
            const unsigned flags = extra[data];
            size_t offset = 1;
            FILETIME* targets[3] = {&entry.mtime, &entry.atime, &entry.ctime};
            for (int bit = 0; bit < 3; ++bit) {
                if ((flags & (1u << bit)) == 0) {
                    continue;
                }
                if (offset + 4 > size) {
                    return;
                }
                const unsigned char* p = &extra[data + offset];
                const int32_t seconds = static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
                *targets[bit] = FileTimeFromUnix(seconds);
                offset += 4;
            }
            return;
        }
        position = data + size;
    }
}

uint32_t WindowsAttributes(unsigned host, unsigned long external)
{
    if (host == 0 || host == 7 || host == 11 || host == 14) {
        return static_cast<uint32_t>(external & 0x37);
    }
    uint32_t attr = 0x20;
    if (external & 0x40000000UL) {
        attr |= 0x10;
    }
    if ((external & 0x00800000UL) == 0) {
        attr |= 0x01;
    }
    return attr;
}

bool IsSymbolicLink(const ZipRawEntry& raw)
{
    return (raw.host == kHostUnix || raw.host == kHostMacOsX) && ((raw.externalAttributes >> 16) & 0170000) == 0120000;
}

// Moves to the entry and reads its central record, checks its local header and reads its local
// extra field. Fills the ZIPENTRY and the raw details.
ZipResult ReadEntry(ZipArchiveReader& reader, int index, ZIPENTRY& entry, ZipRawEntry& raw)
{
    if (unzGoToFilePos64(reader.archive, &reader.positions[static_cast<size_t>(index)]) != UNZ_OK) {
        return ZIP_ERR_READ;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(reader.archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return ZIP_ERR_READ;
    }
    raw.name.assign(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(reader.archive, &info, raw.name.data(), static_cast<uLong>(raw.name.size() + 1), nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
        return ZIP_ERR_READ;
    }
    raw.host = static_cast<unsigned>((info.version >> 8) & 0xFF);
    raw.externalAttributes = info.external_fa;
    raw.flags = info.flag;
    raw.uncompressedSize = info.uncompressed_size;

    // Opening the entry raw checks its local header without decrypting or inflating anything.
    const int opened = unzOpenCurrentFile3(reader.archive, nullptr, nullptr, 1, nullptr);
    if (opened == UNZ_BADZIPFILE) {
        return ZIP_ERR_CORRUPT;
    }
    if (opened != UNZ_OK) {
        return ZIP_ERR_READ;
    }
    std::vector<unsigned char> extra;
    const int extraSize = unzGetLocalExtrafield(reader.archive, nullptr, 0);
    if (extraSize > 0) {
        extra.resize(static_cast<size_t>(extraSize));
        if (unzGetLocalExtrafield(reader.archive, extra.data(), static_cast<unsigned>(extra.size())) != extraSize) {
            unzCloseCurrentFile(reader.archive);
            return ZIP_ERR_READ;
        }
    } else if (extraSize < 0) {
        unzCloseCurrentFile(reader.archive);
        return ZIP_ERR_READ;
    }
    unzCloseCurrentFile(reader.archive);

    entry = ZIPENTRY{};
    entry.index = index;
    std::wstring name = SanitiseEntryName(detail::Utf8ToWide(raw.name));
    size_t units = 0;
    for (wchar_t c : name) {
        const auto code = static_cast<uint32_t>(c);
        const size_t need = code >= 0x10000 ? 2 : 1;
        if (units + need > 260) {
            break;
        }
        if (need == 2) {
            entry.name[units++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            entry.name[units++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            entry.name[units++] = static_cast<char16_t>(code);
        }
    }
    entry.attr = WindowsAttributes(raw.host, raw.externalAttributes);
    entry.comp_size = ClampSize(info.compressed_size);
    entry.unc_size = ClampSize(info.uncompressed_size);
    const FILETIME dosTime = DosDateTimeToFileTime(info.dosDate & 0xFFFF, (info.dosDate >> 16) & 0xFFFF);
    entry.atime = entry.ctime = entry.mtime = dosTime;
    ApplyExtendedTimestamp(extra, entry);
    return ZIP_OK;
}

void CloseCurrentEntry(ZipArchiveReader& reader)
{
    if (reader.current >= 0) {
        unzCloseCurrentFile(reader.archive);
        reader.current = -1;
    }
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Inflates the current entry into the open file. The entry may not yield more than it declares
// nor more than the archive's remaining budget.
ZipResult CopyEntryData(ZipArchiveReader& reader, const ZipRawEntry& raw, int fd, uint64_t& total)
{
    const bool encrypted = (raw.flags & 1) != 0;
    if (reader.buffer.empty()) {
        reader.buffer.resize(kOutputBufferBytes);
    }
    const uint64_t budget = reader.limits.maxTotalBytes - reader.extractedBytes;
    total = 0;
    while (true) {
        const int n = unzReadCurrentFile(reader.archive, reader.buffer.data(), static_cast<unsigned>(reader.buffer.size()));
        if (n < 0) {
            return encrypted ? ZIP_ERR_PASSWORD : ZIP_ERR_INFLATE;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<uint64_t>(n);
        if (total > raw.uncompressedSize) {
            return ZIP_ERR_INFLATE;
        }
        if (total > budget) {
            return ZIP_ERR_LIMIT;
        }
        if (!WriteAll(fd, reader.buffer.data(), static_cast<size_t>(n))) {
            return ZIP_ERR_WRITE;
        }
    }
    if (total < raw.uncompressedSize) {
        return ZIP_ERR_INFLATE;
    }
    return ZIP_OK;
}

}  // namespace

bool IsUnsafeEntryName(const std::string& name)
{
    if (name.find('\0') != std::string::npos) {
        return true;
    }
    const std::wstring wide = detail::Utf8ToWide(name);
    return (!wide.empty() && IsSeparator(wide[0])) || HasDrive(wide) || HasParentStep(wide);
}

std::wstring SanitiseEntryName(std::wstring name)
{
    static const wchar_t* const kParentSteps[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    while (true) {
        if (name.size() >= 2 && name[1] == L':') {
            name.erase(0, 2);
            continue;
        }
        if (!name.empty() && IsSeparator(name[0])) {
            name.erase(0, 1);
            continue;
        }
        if (name == L".." || (name.size() >= 3 && name.compare(0, 2, L"..") == 0 && IsSeparator(name[2]))) {
            name.erase(0, std::min<size_t>(3, name.size()));
            continue;
        }
        bool cut = false;
        for (const wchar_t* step : kParentSteps) {
            const size_t found = name.find(step);
            if (found != std::wstring::npos) {
                name.erase(0, found + 4);
                cut = true;
                break;
            }
        }
        if (!cut) {
            return name;
        }
    }
}

FILETIME DosDateTimeToFileTime(unsigned timeWord, unsigned dateWord)
{
    std::tm local{};
    local.tm_year = static_cast<int>(dateWord / 512 + 1980) - 1900;
    local.tm_mon = static_cast<int>((dateWord >> 5) & 0x0F) - 1;
    local.tm_mday = static_cast<int>(dateWord & 0x1F);
    local.tm_hour = static_cast<int>((timeWord >> 11) & 0x1F);
    local.tm_min = static_cast<int>((timeWord >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(2 * (timeWord & 0x1F));
    local.tm_isdst = -1;
    const std::time_t utc = std::mktime(&local);
    return FileTimeFromUnix(utc == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(utc));
}

ZipHandle* OpenZipArchive(const std::wstring& path, const std::string& password, const ZipLimits& limits)
{
    auto* reader = new ZipArchiveReader;
    reader->password = password;
    reader->limits = limits;
    std::error_code error;
    std::wstring root = detail::Utf8ToWide(fs::current_path(error).string());
    if (root.size() > 259) {
        root.resize(259);
    }
    if (root.empty() || !IsSeparator(root.back())) {
        root.push_back(L'/');
    }
    reader->root = root;

    reader->archive = unzOpen64(detail::WideToUtf8(path).c_str());
    bool ok = reader->archive != nullptr;
    if (ok) {
        int status = unzGoToFirstFile(reader->archive);
        while (status == UNZ_OK) {
            if (reader->positions.size() >= limits.maxEntries) {
                ok = false;
                break;
            }
            unz64_file_pos position{};
            if (unzGetFilePos64(reader->archive, &position) != UNZ_OK) {
                ok = false;
                break;
            }
            reader->positions.push_back(position);
            status = unzGoToNextFile(reader->archive);
        }
        ok = ok && status == UNZ_END_OF_LIST_OF_FILE;
    }
    if (!ok) {
        if (reader->archive != nullptr) {
            unzClose(reader->archive);
        }
        delete reader;
        return nullptr;
    }
    auto* handle = new ZipHandle;
    handle->reader = reader;
    return handle;
}

ZipResult GetZipEntryInfo(ZipHandle* handle, int index, ZIPENTRY& entry)
{
    if (handle == nullptr) {
        return ZIP_ERR_ARGS;
    }
    if (handle->kind != 1) {
        return ZIP_ERR_HANDLE_KIND;
    }
    ZipArchiveReader& reader = *handle->reader;
    const int count = static_cast<int>(reader.positions.size());
    if (index < -1 || index >= count) {
        return ZIP_ERR_ARGS;
    }
    CloseCurrentEntry(reader);
    if (index == reader.cachedIndex && index != -1) {
        entry = reader.cached;
        return ZIP_OK;
    }
    if (index == -1) {
        entry = ZIPENTRY{};
        entry.index = count;
        return ZIP_OK;
    }
    ZIPENTRY read{};
    ZipRawEntry raw;
    const ZipResult result = ReadEntry(reader, index, read, raw);
    if (result != ZIP_OK) {
        return result;
    }
    reader.cached = read;
    reader.cachedRaw = raw;
    reader.cachedIndex = index;
    entry = read;
    return ZIP_OK;
}

int FindZipEntryContaining(ZipHandle* handle, const std::string& name, int& index)
{
    if (name.size() > 255) {
        return UNZ_PARAMERROR;
    }
    ZipArchiveReader& reader = *handle->reader;
    const auto lower = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    const std::string wanted = lower(name);
    CloseCurrentEntry(reader);
    for (size_t i = 0; i < reader.positions.size(); ++i) {
        if (unzGoToFilePos64(reader.archive, &reader.positions[i]) != UNZ_OK) {
            return UNZ_ERRNO;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(reader.archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return UNZ_ERRNO;
        }
        std::string stored(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(reader.archive, &info, stored.data(), static_cast<uLong>(stored.size() + 1), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            return UNZ_ERRNO;
        }
        if (lower(stored).find(wanted) != std::string::npos) {
            index = static_cast<int>(i);
            return UNZ_OK;
        }
    }
    index = -1;
    return UNZ_END_OF_LIST_OF_FILE;
}

void EnsureFolderPath(const std::wstring* root, const std::wstring& folder)
{
    std::error_code error;
    if (root != nullptr) {
        fs::create_directories(fs::path(detail::WideToUtf8(NormaliseSeparators(*root))), error);
        if (folder.empty()) {
            return;
        }
    }
    std::wstring full = root != nullptr ? *root + folder : folder;
    if (full.size() > 259) {
        full.resize(259);
    }
    fs::create_directories(fs::path(detail::WideToUtf8(NormaliseSeparators(full))), error);
}

ZipResult ExtractZipEntry(ZipHandle* handle, int index, const std::wstring& dest)
{
    if (handle == nullptr) {
        return ZIP_ERR_ARGS;
    }
    if (handle->kind != 1) {
        return ZIP_ERR_HANDLE_KIND;
    }
    ZipArchiveReader& reader = *handle->reader;
    CloseCurrentEntry(reader);
    if (index < 0 || index >= static_cast<int>(reader.positions.size())) {
        return ZIP_ERR_ARGS;
    }
    ZIPENTRY entry{};
    ZipResult result = GetZipEntryInfo(handle, index, entry);
    if (result != ZIP_OK) {
        return result;
    }
    const ZipRawEntry raw = reader.cachedRaw;
    if (IsUnsafeEntryName(raw.name) || IsSymbolicLink(raw) || HasDrive(dest) || HasParentStep(dest)) {
        return ZIP_ERR_UNSAFE_ENTRY;
    }
    const bool absolute = !dest.empty() && IsSeparator(dest[0]);

    const bool folder = (entry.attr & 0x10) != 0 || (!raw.name.empty() && (raw.name.back() == '/' || raw.name.back() == '\\'));
    if (folder) {
        EnsureFolderPath(absolute ? nullptr : &reader.root, dest);
        return ZIP_OK;
    }

    const size_t split = dest.find_last_of(L"\\/");
    const std::wstring folderPart = split == std::wstring::npos ? std::wstring() : dest.substr(0, split + 1);
    const std::wstring fileName = split == std::wstring::npos ? dest : dest.substr(split + 1);
    const std::wstring target = NormaliseSeparators(absolute ? dest : reader.root + folderPart + fileName);
    if (fileName.empty()) {
        return ZIP_ERR_NO_FILE;
    }
    if (absolute) {
        EnsureFolderPath(nullptr, folderPart);
    } else {
        EnsureFolderPath(&reader.root, folderPart);
    }

    if (raw.uncompressedSize > reader.limits.maxTotalBytes - reader.extractedBytes) {
        return ZIP_ERR_LIMIT;
    }
    const bool encrypted = (raw.flags & 1) != 0;
    if (encrypted && reader.password.empty()) {
        return ZIP_ERR_PASSWORD;
    }

    const std::string targetPath = detail::WideToUtf8(target);
    struct stat existing {};
    if (lstat(targetPath.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        unlink(targetPath.c_str());  // replace a link, never write through it
    }
    const int fd = open(targetPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return ZIP_ERR_NO_FILE;
    }

    const int opened = unzOpenCurrentFilePassword(reader.archive, encrypted ? reader.password.c_str() : nullptr);
    if (opened != UNZ_OK) {
        close(fd);
        if (encrypted && opened == UNZ_PARAMERROR) {
            return ZIP_ERR_PASSWORD;  // this minizip build cannot decrypt
        }
        return opened == UNZ_BADZIPFILE ? ZIP_ERR_CORRUPT : ZIP_ERR_READ;
    }
    reader.current = index;
    uint64_t total = 0;
    result = CopyEntryData(reader, raw, fd, total);
    reader.current = -1;
    const int closed = unzCloseCurrentFile(reader.archive);
    if (result == ZIP_OK && closed == UNZ_CRCERROR) {
        result = encrypted ? ZIP_ERR_PASSWORD : ZIP_ERR_INFLATE;
    }
    reader.extractedBytes += total;
    if (result == ZIP_OK) {
        const timespec times[2] = {TimespecOf(entry.atime), TimespecOf(entry.mtime)};
        futimens(fd, times);
        if (entry.attr & 0x01) {
            struct stat written {};
            if (fstat(fd, &written) == 0) {
                fchmod(fd, written.st_mode & ~mode_t(0222));
            }
        }
    }
    if (close(fd) != 0 && result == ZIP_OK) {
        result = ZIP_ERR_WRITE;
    }
    return result;
}

void CloseZipHandle(ZipHandle*& handle)
{
    if (handle == nullptr) {
        return;
    }
    if (ZipArchiveReader* reader = handle->reader) {
        CloseCurrentEntry(*reader);
        if (reader->archive != nullptr) {
            unzClose(reader->archive);
        }
        delete reader;
    }
    delete handle;
    handle = nullptr;
}

}  // namespace VARLO
