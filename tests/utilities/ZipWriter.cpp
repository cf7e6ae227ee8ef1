/*
 * Writes zip archives through minizip from a list of entry specs, and builds an extra record that
 * a spec can carry in its local header. Ordinary entries are handed to minizip as plain bytes,
 * which it compresses and measures itself. Entries that declare a size or CRC are deflated here
 * first and written raw, so the headers can disagree with the data.
 */
#include "ZipWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

namespace {

// Negative window bits leave out the zlib header and trailer, because zip members hold a bare
// deflate stream.
std::string RawDeflate(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets the single Z_FINISH call complete; the string is then cut to
    // the bytes produced.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void PutLittleEndian(std::string& out, unsigned long value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string ExtendedTimestamp(int modified, int accessed, int created)
{
    std::string out = "UT";
    // The payload length: one flags byte plus three 4-byte times, 1 + 3 * 4 = 13.
    PutLittleEndian(out, 13, 2);
    // Bits 0, 1 and 2 mark all three times as present.
    out.push_back(7);
    PutLittleEndian(out, static_cast<unsigned long>(static_cast<unsigned>(modified)), 4);
    PutLittleEndian(out, static_cast<unsigned long>(static_cast<unsigned>(accessed)), 4);
    PutLittleEndian(out, static_cast<unsigned long>(static_cast<unsigned>(created)), 4);
    return out;
}

bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries, const std::string& comment)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool ok = true;
    for (const ZipEntrySpec& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = static_cast<uInt>(entry.year);
        // minizip counts months from 0, so March (3) is passed as 2.
        info.tmz_date.tm_mon = static_cast<uInt>(entry.month - 1);
        info.tmz_date.tm_mday = static_cast<uInt>(entry.day);
        info.tmz_date.tm_hour = static_cast<uInt>(entry.hour);
        info.tmz_date.tm_min = static_cast<uInt>(entry.minute);
        info.tmz_date.tm_sec = static_cast<uInt>(entry.second);
        info.external_fa = entry.externalAttributes;
        // One declared value is enough for raw mode, which also overrides a false `deflate`.
        const bool raw = entry.declaredSize >= 0 || entry.declaredCrc >= 0;
        const unsigned long crc = entry.declaredCrc >= 0
                                      ? static_cast<unsigned long>(entry.declaredCrc)
                                      : crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
        ok = ok && zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, entry.localExtra.empty() ? nullptr : entry.localExtra.data(),
                                           static_cast<uInt>(entry.localExtra.size()), nullptr, 0, nullptr,
                                           entry.deflate || raw ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS,
                                           DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                           nullptr, crc, entry.versionMadeBy, entry.flags,
                                           0) == ZIP_OK;
        const std::string bytes = raw ? RawDeflate(entry.data) : entry.data;
        ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        if (raw) {
            // With only a CRC declared, the true uncompressed size is used.
            const long long size = entry.declaredSize >= 0 ? entry.declaredSize : static_cast<long long>(entry.data.size());
            ok = ok && zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(size), crc) == ZIP_OK;
        } else {
            ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
        }
    }
    // zipClose comes first so the archive is closed even after an entry failed.
    return zipClose(zip, comment.empty() ? nullptr : comment.c_str()) == ZIP_OK && ok;
}
