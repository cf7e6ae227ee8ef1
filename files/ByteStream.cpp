/*
 * Converts texts between memory and the length-prefixed form of the binary files, and loads whole
 * files for the readers to work on. The readers and the loader fill their output only after all
 * checks and reads have succeeded, so a failure leaves the caller's value unchanged.
 */
#include "files/ByteStream.h"

#include <fstream>
#include <system_error>

namespace Tessaryn {

void ByteWriter::PutWideText(const std::wstring& text)
{
    // wchar_t is UTF-32 here; the file holds UTF-16 code units.
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // Code points above 0xFFFF take two units: U+1F600 less 0x10000 is 0xF600, whose upper ten
        // bits give 0xD83D and lower ten 0xDE00. The count written below is of units, so this one
        // character counts as 2.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(c > 0x10FFFF ? uint16_t{0xFFFD} : static_cast<uint16_t>(c));
        }
    }
    Put(static_cast<int32_t>(units.size()));
    PutBytes(units.data(), units.size() * 2);
}

bool ByteReader::GetString(std::string& out)
{
    uint32_t n = 0;
    if (!Get(n) || !Fits(n, 1)) {
        return false;
    }
    FileReadAllocations::Note(n);
    auto bytes = Take(n);
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool ByteReader::GetWideText(std::wstring& out, std::size_t maxChars)
{
    int32_t n = 0;
    // Here n counts UTF-16 units. Fits comes before the cast and turns away a negative n, which
    // would otherwise become a huge size.
    if (!Get(n) || !Fits(n, 2) || static_cast<std::size_t>(n) > maxChars) {
        SetBad();
        return false;
    }
    FileReadAllocations::Note(static_cast<std::size_t>(n) * sizeof(wchar_t));
    auto bytes = Take(static_cast<std::size_t>(n) * 2);
    std::wstring text;
    text.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const uint32_t u = bytes[i] | (uint32_t{bytes[i + 1]} << 8);
        // A high half is joined only with a low half right after it; the extra step and the loop's
        // own then pass all four bytes. An unpaired half is kept as it stands.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = bytes[i + 2] | (uint32_t{bytes[i + 3]} << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        text.push_back(static_cast<wchar_t>(u));
    }
    out = std::move(text);
    return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) {
        return false;
    }
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> data(static_cast<std::size_t>(size));
    // An empty file is a success with no bytes, so the read is skipped for it.
    if (size > 0 && !file.read(reinterpret_cast<char*>(data.data()), size)) {
        return false;
    }
    bytes = std::move(data);
    return true;
}

} // namespace Tessaryn
