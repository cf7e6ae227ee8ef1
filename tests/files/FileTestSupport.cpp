/*
 * Builds the byte images that the file tests compare with or feed to the readers, and handles
 * their temporary files. Small records are zeroed and then poked at fixed offsets, and the two
 * whole-file builders string them together in file order through Fixture. Bytes that are not poked
 * stay 0, so padding is part of the expected image. A changed offset or record size therefore
 * changes each file built from it.
 */
#include "FileTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <stdexcept>

namespace FileTest {

// A head of 76 bytes and four channel entries of 40 make 236. Entry A alone has its byte at +4
// set.
std::vector<uint8_t> DefaultTriggerBytes()
{
    RawRecord r(236);
    r.At(8, int32_t{-1}).At(24, int32_t{1}).At(28, int32_t{1}).At(60, int32_t{-1}).At(64, int32_t{-1}).At(68, 0.5f);
    for (int c = 0; c < 4; ++c) {
        const std::size_t e = 76 + 40 * c;
        r.At(e, int32_t{c}).At(e + 4, uint8_t(c == 0 ? 1 : 0)).At(e + 24, int32_t{3});
    }
    return r.b;
}

// Here the entries start at 72 and are 44 bytes long: 72 + 4 * 44 = 248. The additional word is
// the last of each entry, at +40; 99 in B to D would show up if a reader took the word from the
// wrong entry.
std::vector<uint8_t> DefaultLegacyTriggerBytes(int32_t entryAExtra)
{
    RawRecord r(248);
    r.At(8, int32_t{-1}).At(24, int32_t{1}).At(28, int32_t{1}).At(60, int32_t{-1}).At(64, int32_t{-1}).At(68, 0.5f);
    for (int c = 0; c < 4; ++c) {
        const std::size_t e = 72 + 44 * c;
        r.At(e, int32_t{c}).At(e + 4, uint8_t(c == 0 ? 1 : 0)).At(e + 24, int32_t{3});
        r.At(e + 40, int32_t{c == 0 ? entryAExtra : 99}); // B-D extras are dropped
    }
    return r.b;
}

std::vector<uint8_t> DefaultFftBytes(int32_t points)
{
    return RawRecord(40).At(0, int32_t{3}).At(4, points).At(8, int32_t{1}).At(28, 600.0f).At(32, 774.6f).b;
}

std::vector<uint8_t> DefaultAutoRangeBytes()
{
    RawRecord r(64);
    for (int c = 0; c < 4; ++c) r.At(16 * c, int32_t{17}).At(16 * c + 4, int32_t{18}).At(16 * c + 8, int32_t{3});
    return r.b;
}

std::vector<uint8_t> DefaultViewStateBytes() { return RawRecord(24).At(20, 1.0f).b; }

namespace {

// A line group {source, threshold1, useThreshold2, threshold2} at offset.
void Line(RawRecord& r, std::size_t at, int32_t source, float t1, uint8_t use2, float t2)
{
    // The flag takes one byte, and the three after it stay 0 so that threshold2 is aligned at +12.
    r.At(at, source).At(at + 4, t1).At(at + 8, use2).At(at + 12, t2);
}

// {source, bit rate, threshold1, useThreshold2, threshold2} at offset (DMX swaps the first two).
void Lead(RawRecord& r, std::size_t at, int32_t first, int32_t second, float t1, float t2)
{
    // The flag at +12 is left 0, which makes this a group of 20 bytes.
    r.At(at, first).At(at + 4, second).At(at + 8, t1).At(at + 16, t2);
}

// Fills 68 bytes: two line groups, a select line with a byte between its source and its first
// threshold, and four words. The record at 168 thus ends at 236, where the next group starts.
void Spi(RawRecord& r, std::size_t at, int32_t selectActive)
{
    Line(r, at, 0, -10.0f, 0, 2.7f);
    Line(r, at + 16, 1, -5.0f, 0, 5.0f);
    r.At(at + 32, int32_t{2}).At(at + 36, uint8_t{1}).At(at + 40, -5.0f).At(at + 48, 5.0f);
    r.At(at + 52, int32_t{0}).At(at + 56, int32_t{1}).At(at + 60, selectActive).At(at + 64, int32_t{8});
}

} // namespace

std::vector<uint8_t> DefaultDecodeBytes()
{
    RawRecord r(540);
    Lead(r, 8, 0, 500000, 2.7f, -10.0f);
    r.At(28, int32_t{1});
    Lead(r, 32, 0, 500000, 1.8f, 2.2f);
    r.At(52, int32_t{1});
    Lead(r, 56, 0, 19200, -10.0f, 12.57f);
    r.At(76, int32_t{1}).At(80, int32_t{0}).At(84, int32_t{1}).At(88, int32_t{2});
    Lead(r, 92, 0, 10000000, -10.0f, 2.4f);
    r.At(112, int32_t{1});
    Lead(r, 120, 0, 9600, -10.0f, 12.57f);
    r.At(148, int32_t{1}).At(152, int32_t{1}).At(156, int32_t{8}).At(164, int32_t{1});
    Spi(r, 168, 2);
    Line(r, 236, 0, 2.7f, 0, -10.0f);
    Line(r, 252, 1, -5.0f, 0, 5.0f);
    Line(r, 268, 2, -5.0f, 0, 5.0f);
    r.At(288, int32_t{1});
    Line(r, 292, 0, -10.0f, 0, 2.7f);
    Line(r, 308, 1, -5.0f, 0, 5.0f);
    r.At(324, int32_t{1}).At(328, int32_t{1});
    Line(r, 332, 0, -10.0f, 0, 2.7f);
    Spi(r, 352, 1);
    Line(r, 420, 0, -10.0f, 1, 2.7f);
    r.At(444, int32_t{12000000});
    Line(r, 448, 0, -10.0f, 0, 2.7f);
    Line(r, 464, 1, -10.0f, 0, 2.7f);
    // The swapped case: the bit rate 250000 comes first and the source 0 second.
    Lead(r, 484, 250000, 0, -10.0f, 2.7f);
    r.At(508, int32_t{2});
    Line(r, 512, 0, -10.0f, 0, 2.7f);
    r.At(532, uint8_t{1});
    // The copies go into a second vector, because inserting a vector's own range into itself is
    // not allowed.
    std::vector<uint8_t> four;
    for (int c = 0; c < 4; ++c) four.insert(four.end(), r.b.begin(), r.b.end());
    return four;
}

std::vector<uint8_t> DefaultFilterBytes()
{
    RawRecord r(32);
    for (int c = 0; c < 4; ++c) r.At(8 * c, 1000.0f);
    return r.b;
}

std::vector<uint8_t> DefaultDigitalBytes()
{
    RawRecord r(112);
    r.At(4, int32_t{1000000});
    // Each channel takes 24 bytes, two doubles, a word and four bytes of padding.
    for (int c = 0; c < 4; ++c) r.At(8 + 24 * c, 1.0).At(16 + 24 * c, -1.0).At(24 + 24 * c, int32_t{7});
    return r.b;
}

void DefaultChannels(Fixture& f, int32_t probeIndexD)
{
    for (int c = 0; c < 4; ++c) {
        f.U8(0).I32(c == 0 ? 1 : 0).I32(0).I32(14).I32(c == 3 ? probeIndexD : 3).Str("V");
    }
}

// The thirteen words are five zeros, the six words of the 24-byte view state and two more zeros.
void EmptyLayout(Fixture& f)
{
    for (int w = 0; w < 5; ++w) f.I32(0);
    f.Raw(DefaultViewStateBytes());
    f.I32(0).I32(0);
    for (int l = 0; l < 4; ++l) f.I32(0);
    f.I32(0).I32(0);
}

std::vector<uint8_t> ProbeTag()
{
    const std::string t = "Varlo_CustomProbe";
    std::vector<uint8_t> tag(t.begin(), t.end());
    // The name has 17 letters, so three zero bytes follow it.
    tag.resize(20, 0);
    return tag;
}

// The fields carry no tags, so their order alone gives them meaning; a field added or moved here
// shifts all that follow.
std::vector<uint8_t> DefaultWaveFile()
{
    Fixture f;
    f.I32(5).Raw(DefaultTriggerBytes());
    DefaultChannels(f);
    f.I32(0);             // math selection
    f.I32(0);             // formulas
    f.I32(0).I32(0);      // measurements
    f.Raw(DefaultFftBytes()).Raw(DefaultAutoRangeBytes());
    f.I32(0).I32(0);      // test mode, display mode
    f.Raw(DefaultViewStateBytes()).U8(0);
    f.I32(0).I32(0);      // history position
    f.Raw(DefaultDecodeBytes());
    for (int i = 0; i < 8; ++i) f.F32(0.0f);
    f.I32(0).I32(0);      // raw history, count twice
    f.I32(0);             // spectrum frames
    EmptyLayout(f);
    f.Raw(DefaultFilterBytes());
    f.I32(0).I32(-1);     // reference waves, selected id
    f.I32(0);             // probes
    f.Raw(DefaultDigitalBytes());
    f.I32(1).Str("MS");
    return f.b;
}

// Unlike the wave file, the blocks from the trigger on have a number in front of them, and the
// file closes with the 4 it opened with.
std::vector<uint8_t> DefaultSettingsFile()
{
    Fixture f;
    f.I32(4).I32(1);
    DefaultChannels(f);
    f.I32(3).Raw(DefaultTriggerBytes());
    f.I32(5).Raw(DefaultFftBytes());
    f.I32(7).Raw(DefaultDigitalBytes());
    f.I32(8).I32(1).Str("MS");
    f.I32(9).Raw(ProbeTag()).U32(0);
    f.I32(4);
    return f.b;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaryn-files-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable string. If it
    // fails, the constructor throws and no destructor runs.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // A folder without write permission could not be emptied, so the owner's rights are given back
    // first. The error_code forms keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::Entries() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order; sorting lets tests compare with a plain list.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as empty, so a test that must tell the two apart has to check
// that it exists.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace FileTest
