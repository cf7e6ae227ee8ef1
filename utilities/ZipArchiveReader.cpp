/*
 * Lists zip archives through minizip and extracts single entries to disk under size, count and
 * path limits. Opening walks the central directory once and stores the position of each entry, and
 * later calls jump to these positions by index. Extraction takes the entry's details from the same
 * cached lookup that serves listing, checks name and destination, streams the data through a sink
 * into a temporary file and renames that file at the end. The archive cursor, the work buffer, the
 * cache and the running byte total sit in the reader without locking, so calls on one handle must
 * not overlap.
 */
#include "utilities/ZipArchiveReader.h"

#include "utilities/CodePage.h"
#include "utilities/ZipDecryptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include <zlib.h>

namespace VARLO {
namespace {

namespace fs = std::filesystem;

constexpr size_t kOutputBufferBytes = 0x1000000;  // 16 MiB
// Seconds from the start of 1601, where FILETIME begins, to the start of 1970.
constexpr uint64_t kFileTimeUnixOffset = 11644473600ULL;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostMacOsX = 19;

FILETIME FileTimeFromTicks(uint64_t ticks) { return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)}; }

uint64_t TicksOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// A time before 1601 is still negative after the shift and becomes tick 0 instead of wrapping to a
// huge unsigned value. Unix time 0 gives 116444736000000000 ticks.
FILETIME FileTimeFromUnix(int64_t seconds)
{
    const int64_t shifted = seconds + static_cast<int64_t>(kFileTimeUnixOffset);
    return FileTimeFromTicks(shifted < 0 ? 0 : static_cast<uint64_t>(shifted) * kFileTimeTicksPerSecond);
}

// Inverse of FileTimeFromUnix that keeps the fraction. The remainder is below 10000000 ticks of
// 100 ns, so tv_nsec stays below one second, as futimens requires; a time before 1970 gets a
// negative tv_sec with a tv_nsec that still counts forward.
timespec TimespecOf(const FILETIME& time)
{
    const uint64_t ticks = TicksOf(time);
    timespec result{};
    result.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kFileTimeTicksPerSecond) - static_cast<int64_t>(kFileTimeUnixOffset));
    result.tv_nsec = static_cast<long>((ticks % kFileTimeTicksPerSecond) * 100);
    return result;
}

// Larger sizes are reported as 2147483647. Extraction works with the unclamped size in
// ZipRawEntry.
int32_t ClampSize(uint64_t size) { return static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max())); }

std::wstring NormaliseSeparators(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

// Compares whole components after unifying the separators, so "a\..\b" is caught while "a..b"
// passes. When the text ends in a separator, start equals the size once and an empty piece is
// compared, which is harmless.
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
    // Five bytes are a record header and at least one data byte. The size check below keeps
    // position within the field, so the unsigned subtraction cannot wrap.
    while (extra.size() - position >= 5) {
        const unsigned tag = extra[position] | (extra[position + 1] << 8);
        const size_t size = extra[position + 2] | (extra[position + 3] << 8);
        const size_t data = position + 4;
        // A record that claims more than is left ends the walk, and the entry keeps the times it
        // already has.
        if (size > extra.size() - data) {
            return;
        }
        if (tag == 0x5455 && size >= 1) {
            const unsigned flags = extra[data];
            size_t offset = 1;
            // The times are packed in this order and an absent one takes no room, so offset moves
            // only for a set bit: with flags 5 the modification time is at offset 1 and the
            // creation time at offset 5.
            FILETIME* targets[3] = {&entry.mtime, &entry.atime, &entry.ctime};
            for (int bit = 0; bit < 3; ++bit) {
                if ((flags & (1u << bit)) == 0) {
                    continue;
                }
                if (offset + 4 > size) {
                    return;
                }
                const unsigned char* p = &extra[data + offset];
                // The cast to a signed type makes times before 1970 come out negative.
                const int32_t seconds = static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
                *targets[bit] = FileTimeFromUnix(seconds);
                offset += 4;
            }
            return;
        }
        position = data + size;
    }
}

// Gives Windows attribute bits for an entry. For the hosts listed here the low byte already holds
// such bits and is only masked. For the others the upper 16 bits are read as a Unix mode: the
// directory bit sets 0x10 and a missing owner write bit sets 0x01, so a regular file with mode
// 0444 becomes 0x21.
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
    // The file type in the mode has a meaning only for Unix-like hosts, so the host is tested as
    // well.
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
    // The first call delivers the name length, the second the name. The size passed is one larger
    // because minizip then adds a terminating zero, which lands on the string's own terminator.
    raw.name.assign(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(reader.archive, &info, raw.name.data(), static_cast<uLong>(raw.name.size() + 1), nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
        return ZIP_ERR_READ;
    }
    // The upper byte of "version made by" names the host system, which decides how the external
    // attributes are read.
    raw.host = static_cast<unsigned>((info.version >> 8) & 0xFF);
    raw.externalAttributes = info.external_fa;
    raw.flags = info.flag;
    raw.uncompressedSize = info.uncompressed_size;
    raw.crc = info.crc;
    raw.dosDate = info.dosDate;
    raw.method = static_cast<int>(info.compression_method);

    // Opening the entry raw checks its local header without decrypting or inflating anything.
    const int opened = unzOpenCurrentFile3(reader.archive, nullptr, nullptr, 1, nullptr);
    if (opened == UNZ_BADZIPFILE) {
        return ZIP_ERR_CORRUPT;
    }
    if (opened != UNZ_OK) {
        return ZIP_ERR_READ;
    }
    std::vector<unsigned char> extra;
    // A null buffer asks for the size only. The local field is read because the central copy of
    // the timestamp record carries just the modification time.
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
    std::wstring name = SanitiseEntryName(DecodeEntryName(raw));
    size_t units = 0;
    for (wchar_t c : name) {
        const auto code = static_cast<uint32_t>(c);
        const size_t need = code >= 0x10000 ? 2 : 1;
        // A character is stored only if all its UTF-16 units fit, so a surrogate pair is never
        // split at the limit; the rest of the name is dropped. U+1F600 becomes 0xD83D 0xDE00.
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
    // The DOS time fills all three fields first, then the extended record overwrites those it
    // holds. The reverse order would lose the more exact times.
    entry.atime = entry.ctime = entry.mtime = dosTime;
    ApplyExtendedTimestamp(extra, entry);
    return ZIP_OK;
}

// Does nothing while current is -1, so it can be called before each move of the archive cursor.
void CloseCurrentEntry(ZipArchiveReader& reader)
{
    if (reader.current >= 0) {
        unzCloseCurrentFile(reader.archive);
        reader.current = -1;
    }
}

// write may accept only part of the data, so the loop goes on with the rest, and a call
// interrupted by a signal is repeated. A return of zero counts as failure, or the loop might never
// end.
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

// Receives the bytes of one entry and writes them to the output file. An entry may not yield
// more than it declares nor more than the archive's remaining budget.
class EntrySink {
public:
    EntrySink(const ZipArchiveReader& reader, const ZipRawEntry& raw, int fd)
        : m_declared(raw.uncompressedSize), m_budget(reader.limits.maxTotalBytes - reader.extractedBytes), m_fd(fd)
    {
    }

    ZipResult Put(const unsigned char* data, size_t size)
    {
        // The count is raised and checked before writing, so a block that crosses a limit leaves
        // no bytes in the file: with 10 declared and 8 written, a block of 4 makes 12 and is
        // refused.
        m_total += size;
        if (m_total > m_declared) {
            return ZIP_ERR_INFLATE;
        }
        if (m_total > m_budget) {
            return ZIP_ERR_LIMIT;
        }
        m_crc = crc32(m_crc, data, static_cast<uInt>(size));
        return WriteAll(m_fd, data, size) ? ZIP_OK : ZIP_ERR_WRITE;
    }

    // After the last byte: the entry must have yielded all it declared.
    ZipResult Finish() const { return m_total < m_declared ? ZIP_ERR_INFLATE : ZIP_OK; }
    uint64_t Total() const { return m_total; }
    unsigned long Crc() const { return m_crc; }

private:
    uint64_t m_declared;
    uint64_t m_budget;
    int m_fd;
    uint64_t m_total = 0;
    unsigned long m_crc = crc32(0, nullptr, 0);
};

// A plain entry, inflated by minizip.
ZipResult CopyPlainEntry(ZipArchiveReader& reader, EntrySink& sink)
{
    if (unzOpenCurrentFile(reader.archive) != UNZ_OK) {
        return ZIP_ERR_CORRUPT;
    }
    ZipResult result = ZIP_OK;
    while (result == ZIP_OK) {
        // A negative result is an error, zero the end of the entry, and a positive one the number
        // of bytes. Only the zero case asks the sink whether the declared size was reached.
        const int n = unzReadCurrentFile(reader.archive, reader.buffer.data(), static_cast<unsigned>(reader.buffer.size()));
        if (n < 0) {
            result = ZIP_ERR_INFLATE;
        } else if (n == 0) {
            result = sink.Finish();
            break;
        } else {
            result = sink.Put(reader.buffer.data(), static_cast<size_t>(n));
        }
    }
    // minizip reports a checksum mismatch on closing, once all data has been read. An error found
    // earlier keeps precedence.
    if (unzCloseCurrentFile(reader.archive) == UNZ_CRCERROR && result == ZIP_OK) {
        result = ZIP_ERR_INFLATE;
    }
    return result;
}

// An encrypted entry: its raw bytes are decrypted here and, when deflated, inflated with zlib.
ZipResult CopyEncryptedEntry(ZipArchiveReader& reader, const ZipRawEntry& raw, EntrySink& sink)
{
    // Tested before the entry is opened, so this return has nothing to clean up.
    if (raw.method != 0 && raw.method != Z_DEFLATED) {
        return ZIP_ERR_INFLATE;
    }
    // Raw mode delivers the stored bytes, including the encryption header in front of the data.
    if (unzOpenCurrentFile3(reader.archive, nullptr, nullptr, 1, nullptr) != UNZ_OK) {
        return ZIP_ERR_CORRUPT;
    }
    ZipDecryptor decryptor(reader.password);
    unsigned char header[ZipDecryptor::kHeaderBytes];
    const bool descriptor = (raw.flags & 0x08) != 0;
    // The byte the decrypted header is checked against is the top byte of the CRC, for example
    // 0x12 for 0x12345678. With flag bit 3 the CRC was not yet known when the header was written,
    // so the high byte of the DOS time takes its place.
    const auto checkByte = static_cast<unsigned char>(descriptor ? (raw.dosDate >> 8) & 0xFF : (raw.crc >> 24) & 0xFF);
    ZipResult result = ZIP_OK;
    if (unzReadCurrentFile(reader.archive, header, sizeof header) != static_cast<int>(sizeof header)) {
        result = ZIP_ERR_READ;
    } else if (!decryptor.AcceptHeader(header, checkByte)) {
        result = ZIP_ERR_PASSWORD;
    }
    z_stream stream{};
    const bool deflated = raw.method == Z_DEFLATED;
    // Negative window bits select raw deflate data, since zip entries carry no zlib header or
    // trailer.
    if (result == ZIP_OK && deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        result = ZIP_ERR_INFLATE;
    }
    // Noted now because result may change in the loop, while inflateEnd must run exactly when
    // inflateInit2 succeeded.
    const bool inflating = result == ZIP_OK && deflated;
    std::vector<unsigned char> plain(deflated ? 1 << 16 : 0);
    bool ended = false;
    while (result == ZIP_OK && !ended) {
        const int n = unzReadCurrentFile(reader.archive, reader.buffer.data(), 1 << 16);
        if (n < 0) {
            result = ZIP_ERR_READ;
            break;
        }
        if (n == 0) {
            ended = true;
        }
        // Decrypts in place. The cipher's state follows the bytes already processed, so the chunks
        // must pass once each, in file order and after the header.
        decryptor.Decrypt(reader.buffer.data(), static_cast<size_t>(n));
        if (!deflated) {
            result = n > 0 ? sink.Put(reader.buffer.data(), static_cast<size_t>(n)) : ZIP_OK;
            continue;
        }
        stream.next_in = reader.buffer.data();
        stream.avail_in = static_cast<uInt>(n);
        do {
            stream.next_out = plain.data();
            stream.avail_out = static_cast<uInt>(plain.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && n == 0)) {
                result = ZIP_ERR_PASSWORD;  // garbage after a lucky check byte
                break;
            }
            const size_t produced = plain.size() - stream.avail_out;
            if (produced > 0) {
                result = sink.Put(plain.data(), produced);
            }
            // Deflate data marks its own end, so the outer loop stops here without reading on to
            // the end of the entry.
            if (status == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (result == ZIP_OK && stream.avail_out == 0);
    }
    if (inflating) {
        inflateEnd(&stream);
    }
    unzCloseCurrentFile(reader.archive);
    if (result == ZIP_OK) {
        result = sink.Finish();
    }
    // One check byte can match a wrong password by chance. Stored data would then pass as garbage
    // of the right length, and only the CRC shows it.
    if (result == ZIP_OK && sink.Crc() != raw.crc) {
        result = ZIP_ERR_PASSWORD;
    }
    return result;
}

// The end record of an archive lies within its last 22 + 65535 bytes (the record and the
// longest comment). minizip looks only at the last 65535, so the archive is shown to it ending
// right after its end record: the comment, which nothing here reads, is hidden.
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kLongestComment = 65535;

// Returns the offset at which the archive is to appear to end. A file shorter than an end record,
// or one whose tail cannot be read, is shown whole; 0 means that the size could not be found out.
uint64_t FindVisibleEnd(FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t size = ftello(file);
    if (size < static_cast<off_t>(kEndRecordBytes)) {
        return size < 0 ? 0 : static_cast<uint64_t>(size);
    }
    const uint64_t total = static_cast<uint64_t>(size);
    const uint64_t span = std::min<uint64_t>(total, kEndRecordBytes + kLongestComment);
    std::vector<unsigned char> tail(span);
    if (fseeko(file, static_cast<off_t>(total - span), SEEK_SET) != 0 || fread(tail.data(), 1, span, file) != span) {
        return total;
    }
    uint64_t found = total;
    // Searches backwards from the last place where a whole record fits, with i reaching 0 without
    // unsigned wrap. For a span of 100 the first i is 78.
    for (uint64_t i = span - kEndRecordBytes + 1; i-- > 0;) {
        if (tail[i] != 'P' || tail[i + 1] != 'K' || tail[i + 2] != 5 || tail[i + 3] != 6) {
            continue;
        }
        // The comment length stands in the last two bytes of the record, low byte first. Since a
        // comment may itself contain the signature, the length is tested against the file size: in
        // a file of 1000 bytes, a record at 900 ends at 922 and fits only with a comment of 78.
        const uint64_t comment = tail[i + 20] | (tail[i + 21] << 8);
        const uint64_t end = total - span + i + kEndRecordBytes;
        if (end + comment == total) {
            return end;  // the record whose comment reaches exactly to the end of the file
        }
        if (found == total) {
            found = end;  // else the last record, as minizip itself would take it
        }
    }
    return found;
}

// Opens for reading only and stores the visible end through opaque, before minizip makes its first
// seek from the end. The "e" in the mode closes the file on exec.
voidpf OpenVisible(voidpf opaque, const void* name, int mode)
{
    FILE* file = (mode & ZLIB_FILEFUNC_MODE_READ) != 0 && name != nullptr ? fopen(static_cast<const char*>(name), "rbe") : nullptr;
    if (file != nullptr) {
        *static_cast<uint64_t*>(opaque) = FindVisibleEnd(file);
    }
    return file;
}

uLong ReadVisible(voidpf, voidpf stream, void* buffer, uLong size) { return static_cast<uLong>(fread(buffer, 1, size, static_cast<FILE*>(stream))); }

// Reports zero bytes written, as the archive is only ever opened for reading.
uLong WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellVisible(voidpf, voidpf stream) { return static_cast<ZPOS64_T>(ftello(static_cast<FILE*>(stream))); }

// Seeks from the end start at the stored visible end, which is what hides the comment. The other
// origins go to the file unchanged.
long SeekVisible(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    FILE* file = static_cast<FILE*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_END:
        return fseeko(file, static_cast<off_t>(*static_cast<uint64_t*>(opaque) + offset), SEEK_SET) == 0 ? 0 : -1;
    case ZLIB_FILEFUNC_SEEK_CUR:
        return fseeko(file, static_cast<off_t>(offset), SEEK_CUR) == 0 ? 0 : -1;
    default:
        return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
    }
}

int CloseVisible(voidpf, voidpf stream) { return fclose(static_cast<FILE*>(stream)); }

int ErrorVisible(voidpf, voidpf stream) { return ferror(static_cast<FILE*>(stream)); }

}  // namespace

// Flag bit 11 marks a UTF-8 name. Other names use code page 0, whose meaning is set through
// StrCvt::SetAnsiCodePage.
std::wstring DecodeEntryName(const ZipRawEntry& raw)
{
    return (raw.flags & 0x800) != 0 ? detail::Utf8ToWide(raw.name) : detail::CodePageToWide(raw.name, 0);
}

// Judges the stored name, not the sanitised one shown in listings: "..\a" is listed as "a" but
// refused on extraction. The zero byte is looked for in the raw bytes, ahead of the decoding.
bool IsUnsafeEntryName(const ZipRawEntry& raw)
{
    if (raw.name.find('\0') != std::string::npos) {
        return true;
    }
    const std::wstring wide = DecodeEntryName(raw);
    return (!wide.empty() && IsSeparator(wide[0])) || HasDrive(wide) || HasParentStep(wide);
}

// Starts over after each cut, because a cut can expose another prefix: "C:\..\x" becomes "\..\x",
// then "..\x", then "x". Each round shortens the name, so the loop ends.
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
                // Drops everything up to and including the parent step instead of resolving it, so
                // "a/b/../c" becomes "c".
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

// Unpacks the bit fields of the two words. Date 0x5821 is year 44 after 1980, month 1, day 1, thus
// 1 January 2024, and time 0x6000 is 12:00. Seconds are stored halved, so odd ones cannot occur.
FILETIME DosDateTimeToFileTime(unsigned timeWord, unsigned dateWord)
{
    std::tm local{};
    local.tm_year = static_cast<int>(dateWord / 512 + 1980) - 1900;
    local.tm_mon = static_cast<int>((dateWord >> 5) & 0x0F) - 1;
    local.tm_mday = static_cast<int>(dateWord & 0x1F);
    local.tm_hour = static_cast<int>((timeWord >> 11) & 0x1F);
    local.tm_min = static_cast<int>((timeWord >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(2 * (timeWord & 0x1F));
    // DOS times are local; -1 lets mktime decide whether daylight saving time applied on that
    // date.
    local.tm_isdst = -1;
    const std::time_t utc = std::mktime(&local);
    return FileTimeFromUnix(utc == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(utc));
}

// Returns null on failure, with everything allocated here released. On success the caller owns the
// handle and gives it back through CloseZipHandle. Relative destinations stay bound to the folder
// that is current now, even if the program changes it later.
ZipHandle* OpenZipArchive(const std::wstring& path, const std::string& password, const ZipLimits& limits)
{
    auto* reader = new ZipArchiveReader;
    reader->password = password;
    reader->limits = limits;
    std::error_code error;
    std::wstring root = detail::Utf8ToWide(fs::current_path(error).string());
    if (root.empty() || !IsSeparator(root.back())) {
        root.push_back(L'/');
    }
    reader->root = root;

    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenVisible;
    functions.zread_file = ReadVisible;
    functions.zwrite_file = WriteNothing;
    functions.ztell64_file = TellVisible;
    functions.zseek64_file = SeekVisible;
    functions.zclose_file = CloseVisible;
    functions.zerror_file = ErrorVisible;
    // minizip keeps this pointer into the reader, so the reader must outlive the archive, and
    // unzClose comes before the delete.
    functions.opaque = &reader->visibleEnd;
    reader->archive = unzOpen2_64(detail::WideToUtf8(path).c_str(), &functions);
    bool ok = reader->archive != nullptr;
    if (ok) {
        int status = unzGoToFirstFile(reader->archive);
        while (status == UNZ_OK) {
            // Tested before storing, so exactly maxEntries entries are accepted and one more fails
            // the whole open.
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
        // Only the regular end of the list counts as success; a walk stopped by an error would
        // leave an incomplete index.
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

// Index -1 asks for the number of entries, which comes back in entry.index; the other indexes run
// from 0 to that number minus one.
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
    // Reads into locals, so a failure leaves the caller's entry and the cache as they were.
    ZIPENTRY read{};
    ZipRawEntry raw;
    const ZipResult result = ReadEntry(reader, index, read, raw);
    if (result != ZIP_OK) {
        return result;
    }
    reader.cached = read;
    // Must change together with the cached entry and its index, since ExtractZipEntry takes the
    // raw details from here.
    reader.cachedRaw = raw;
    reader.cachedIndex = index;
    entry = read;
    return ZIP_OK;
}

// Finds the first entry, in archive order, whose stored name contains the given UTF-8 text. It
// answers with minizip codes, not ZipResult values. Index becomes -1 when nothing matches and
// stays untouched on an error; an empty text matches the first entry. The handle must not be null.
int FindZipEntryContaining(ZipHandle* handle, const std::string& name, int& index)
{
    if (name.size() > 255) {
        return UNZ_PARAMERROR;
    }
    ZipArchiveReader& reader = *handle->reader;
    const auto lower = [](std::string text) {
        for (char& c : text) {
            // Folding only A to Z leaves the bytes of multi-byte UTF-8 characters intact.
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
        ZipRawEntry stored;
        stored.name.assign(info.size_filename, '\0');
        stored.flags = info.flag;
        if (unzGetCurrentFileInfo64(reader.archive, &info, stored.name.data(), static_cast<uLong>(stored.name.size() + 1), nullptr,
                                    0, nullptr, 0) != UNZ_OK) {
            return UNZ_ERRNO;
        }
        if (lower(detail::WideToUtf8(DecodeEntryName(stored))).find(wanted) != std::string::npos) {
            index = static_cast<int>(i);
            return UNZ_OK;
        }
    }
    index = -1;
    return UNZ_END_OF_LIST_OF_FILE;
}

bool EnsureFolderPath(const std::wstring* root, const std::wstring& folder)
{
    const std::wstring full = root != nullptr ? *root + folder : folder;
    if (full.empty()) {
        return true;
    }
    std::error_code error;
    const fs::path path(detail::WideToUtf8(NormaliseSeparators(full)));
    fs::create_directories(path, error);
    // create_directories returns false for a folder that already exists, so success is judged by
    // what stands at the path. A regular file there gives false.
    return fs::is_directory(path, error);
}

// Writes one entry to dest, the full path of the output and not a parent folder; a relative dest
// is placed under the reader's root. The checks on names, duplicates, limits and password come
// before anything is created on disk for a file entry.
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
    // GetZipEntryInfo has just succeeded for this index, so the cached raw details belong to it.
    const ZipRawEntry raw = reader.cachedRaw;
    // Name and destination are tested separately, as a caller may pass a dest unrelated to the
    // stored name.
    if (IsUnsafeEntryName(raw) || IsSymbolicLink(raw) || HasDrive(dest) || HasParentStep(dest)) {
        return ZIP_ERR_UNSAFE_ENTRY;
    }
    const bool absolute = !dest.empty() && IsSeparator(dest[0]);

    // A folder may be marked by its attribute or just by a trailing separator in its name. It has
    // no data to copy, so the path is created and the work is done.
    const bool folder = (entry.attr & 0x10) != 0 || (!raw.name.empty() && (raw.name.back() == '/' || raw.name.back() == '\\'));
    if (folder) {
        return EnsureFolderPath(absolute ? nullptr : &reader.root, dest) ? ZIP_OK : ZIP_ERR_NO_FILE;
    }

    const size_t split = dest.find_last_of(L"\\/");
    // The folder part keeps its separator, so joining needs none: "a\b.txt" splits into "a\" and
    // "b.txt".
    const std::wstring folderPart = split == std::wstring::npos ? std::wstring() : dest.substr(0, split + 1);
    const std::wstring fileName = split == std::wstring::npos ? dest : dest.substr(split + 1);
    if (fileName.empty()) {
        return ZIP_ERR_NO_FILE;
    }
    const std::wstring folderPath = NormaliseSeparators(absolute ? folderPart : reader.root + folderPart);
    const std::string targetPath = detail::WideToUtf8(folderPath + fileName);
    const auto earlier = reader.targets.find(targetPath);
    // Two different entries may not end up at one path through the same handle, while extracting
    // the same entry again replaces its file.
    if (earlier != reader.targets.end() && earlier->second != index) {
        return ZIP_ERR_DUPLICATE;
    }

    if (raw.uncompressedSize > reader.limits.maxTotalBytes - reader.extractedBytes) {
        return ZIP_ERR_LIMIT;
    }
    const bool encrypted = (raw.flags & 1) != 0;
    if (encrypted && reader.password.empty()) {
        return ZIP_ERR_PASSWORD;
    }
    // Allocated on the first extraction and then reused, so a handle used only for listing never
    // holds the 16 MiB.
    if (reader.buffer.empty()) {
        reader.buffer.resize(kOutputBufferBytes);
    }
    if (!EnsureFolderPath(nullptr, folderPath)) {
        return ZIP_ERR_NO_FILE;
    }

    // The entry goes to a temporary file in its folder and takes its name only when complete.
    std::string temporary = detail::WideToUtf8(folderPath.empty() ? std::wstring(L"./") : folderPath) + ".unzipXXXXXX";
    // mkostemp writes the chosen name back into the string, which the later rename and unlink use.
    // Being in the target's folder keeps the rename within one file system.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return ZIP_ERR_NO_FILE;
    }
    // The information may have come from the cache while the archive stands elsewhere.
    if (unzGoToFilePos64(reader.archive, &reader.positions[static_cast<size_t>(index)]) != UNZ_OK) {
        close(fd);
        unlink(temporary.c_str());
        return ZIP_ERR_READ;
    }
    EntrySink sink(reader, raw, fd);
    reader.current = index;
    result = encrypted ? CopyEncryptedEntry(reader, raw, sink) : CopyPlainEntry(reader, sink);
    reader.current = -1;
    reader.extractedBytes += sink.Total();
    // Reports damaged data for a plain entry. CopyEncryptedEntry has already turned its own
    // mismatch into ZIP_ERR_PASSWORD.
    if (result == ZIP_OK && sink.Crc() != raw.crc) {
        result = ZIP_ERR_INFLATE;
    }
    if (result == ZIP_OK) {
        // umask can be read only by setting it, hence the second call to restore it. mkostemp
        // creates the file for its owner alone, so the usual mode is rebuilt here: a mask of 022
        // gives 0644, or 0444 for a read-only entry.
        const mode_t mask = umask(0);
        umask(mask);
        mode_t mode = 0666 & ~mask;
        if (entry.attr & 0x01) {
            mode &= ~mode_t(0222);
        }
        const timespec times[2] = {TimespecOf(entry.atime), TimespecOf(entry.mtime)};
        // The times are set after the last write, which would otherwise move the modification time
        // to now.
        if (fchmod(fd, mode) != 0 || futimens(fd, times) != 0) {
            result = ZIP_ERR_WRITE;
        }
    }
    // close can be the first call to report a failed write, so its result counts too, without
    // hiding an earlier error.
    if (close(fd) != 0 && result == ZIP_OK) {
        result = ZIP_ERR_WRITE;
    }
    // rename replaces a file or a link at the target; it never writes through a link.
    if (result == ZIP_OK && std::rename(temporary.c_str(), targetPath.c_str()) != 0) {
        result = ZIP_ERR_NO_FILE;
    }
    // Reached by copy, attribute, close and rename failures alike, so no partial file is left
    // behind.
    if (result != ZIP_OK) {
        unlink(temporary.c_str());
        return result;
    }
    // Recorded only after success, so a failed attempt does not block the path for another entry.
    reader.targets.emplace(targetPath, index);
    return ZIP_OK;
}

// Sets the caller's pointer to null, which makes a second call harmless. The archive is closed
// before the reader is deleted, because minizip's callbacks point into the reader.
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
