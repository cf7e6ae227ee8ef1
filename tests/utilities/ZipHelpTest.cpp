/*
 * Tests CZipHelp with archives that WriteZip builds on the spot, including ones with false sizes,
 * wrong checksums or names that point elsewhere, plus one ready-made encrypted archive. A typical
 * test writes package.zip, opens it, asks for entry details, extracts to a destination folder and
 * compares result codes and file contents. The destination lies two levels below a temporary root,
 * and Outside() reports whatever appears in the root beyond it. The current folder, the time zone
 * and the ANSI code page are process-wide, so tests that change them put them back.
 */
#include "utilities/StrCvt.h"
#include "utilities/ZipHelp.h"

#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace fs = std::filesystem;
using VARLO::CZipHelp;
using VARLO::ZIPENTRY;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the two halves into one count of 100-nanosecond steps since 1601.
uint64_t Ticks(const VARLO::FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Moves the start from 1970 back to 1601 and turns seconds into 100-nanosecond steps, so 0 becomes
// 116444736000000000.
uint64_t TicksOfUnix(int64_t seconds) { return uint64_t(seconds + 11644473600LL) * 10000000ULL; }

// The same seed gives the same bytes on each run, because the standard fixes the output of
// mt19937.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        // Leaves 64 possible values, so about six of the eight bits carry information and deflate
        // can shrink the data by roughly a quarter.
        c = static_cast<char>(random() & 0x3F);  // compressible but not trivial
    }
    return out;
}

class ZipHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/varlo_zip_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        // Two levels deep, so that a name climbing with "../../" would end up in m_root, where
        // Outside() finds it.
        m_dest = m_root / "work" / "dest";
        fs::create_directories(m_dest);
        m_archive = m_root / "package.zip";
    }

    void TearDown() override
    {
        std::error_code error;
        for (const auto& item : fs::recursive_directory_iterator(m_root, error)) {
            // Extracted entries can be read-only, and a folder without write permission could not
            // be emptied, so the owner's write permission is added before removal.
            fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add, error);
        }
        fs::remove_all(m_root, error);
    }

    // Every path below the temporary root other than the archive and the destination folder.
    std::set<std::string> Outside() const
    {
        std::set<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(m_root)) {
            const std::string relative = fs::relative(item.path(), m_root).string();
            // The slash at the end of the prefix matters: a neighbour such as work/dest2 still
            // counts as outside.
            if (relative != "package.zip" && relative != "work" && relative != "work/dest" && relative.rfind("work/dest/", 0) != 0) {
                found.insert(relative);
            }
        }
        return found;
    }

    // The name is joined as given, without cleaning, so ".." parts reach the class under test.
    std::wstring Dest(const std::wstring& name = L"") const { return m_dest.wstring() + L"/" + name; }

    // The way the update dialog unpacks a package: destination folder + reported entry name.
    std::vector<unsigned long> ExtractAll(CZipHelp& zip)
    {
        std::vector<unsigned long> results;
        for (int i = 0; i < zip.GetItemCount(); ++i) {
            ZIPENTRY entry{};
            EXPECT_EQ(zip.GetItemInfo(i, entry), VARLO::ZIP_OK);
            // Goes on after a failure, so the results line up with the entry numbers.
            results.push_back(zip.UpzipItemToDest(i, Dest(VARLO::ZipEntryName(entry))));
        }
        return results;
    }

    fs::path m_root;
    fs::path m_dest;
    fs::path m_archive;
};

TEST_F(ZipHelpTest, GoodArchiveExtractsExactly)
{
    const std::string big = RandomBytes(300000, 7);
    ZipEntrySpec stored{"readme.txt", "plain stored text\n"};
    stored.deflate = false;
    ZipEntrySpec folder{"folder/", ""};
    // 0x10 is the DOS attribute bit for a folder.
    folder.externalAttributes = 0x10;
    ZipEntrySpec deflated{"folder/data.bin", big};
    ZipEntrySpec stamped{"folder/sub/UPPER.TXT", "upper"};
    // The order is modification, access, creation, as the checks on mtime, atime and ctime show.
    stamped.localExtra = ExtendedTimestamp(1600000000, 1600000100, 1500000000);
    ZipEntrySpec unixWritable{"unix/rw.txt", "rw"};
    // The high byte 3 names Unix as the host system, which means the upper 16 bits of the external
    // attributes hold a Unix file mode.
    unixWritable.versionMadeBy = 0x0314;
    unixWritable.externalAttributes = 0100644UL << 16;
    ZipEntrySpec unixReadOnly{"unix/ro.txt", "ro"};
    unixReadOnly.versionMadeBy = 0x0314;
    unixReadOnly.externalAttributes = 0100444UL << 16;
    ASSERT_TRUE(WriteZip(m_archive.string(), {stored, folder, deflated, stamped, unixWritable, unixReadOnly}));

    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    ASSERT_EQ(zip.GetItemCount(), 6);

    ZIPENTRY count{};
    // A leftover value that the count query below has to clear.
    count.unc_size = 99;
    // Index -1 asks for the archive as a whole: the number of entries comes back in the index
    // field and the name is empty.
    EXPECT_EQ(zip.GetItemInfo(-1, count), VARLO::ZIP_OK);
    EXPECT_EQ(count.index, 6);
    EXPECT_EQ(count.name[0], u'\0');
    EXPECT_EQ(count.unc_size, 0);

    ZIPENTRY info{};
    ASSERT_EQ(zip.GetItemInfo(2, info), VARLO::ZIP_OK);
    EXPECT_EQ(VARLO::ZipEntryName(info), L"folder/data.bin");
    EXPECT_EQ(info.unc_size, 300000);
    EXPECT_LT(info.comp_size, 300000);
    ASSERT_EQ(zip.GetItemInfo(3, info), VARLO::ZIP_OK);
    EXPECT_EQ(Ticks(info.mtime), TicksOfUnix(1600000000));
    EXPECT_EQ(Ticks(info.atime), TicksOfUnix(1600000100));
    EXPECT_EQ(Ticks(info.ctime), TicksOfUnix(1500000000));
    ASSERT_EQ(zip.GetItemInfo(4, info), VARLO::ZIP_OK);
    // 0x20 is the archive attribute. The read-only entry below has 0x01 added, taken from a mode
    // without write bits.
    EXPECT_EQ(info.attr, 0x20u);
    ASSERT_EQ(zip.GetItemInfo(5, info), VARLO::ZIP_OK);
    EXPECT_EQ(info.attr, 0x21u);
    // With six entries the valid indexes are 0 to 5, and -1 is the one negative value with a
    // meaning.
    EXPECT_EQ(zip.GetItemInfo(6, info), VARLO::ZIP_ERR_ARGS);
    EXPECT_EQ(zip.GetItemInfo(-2, info), VARLO::ZIP_ERR_ARGS);

    for (unsigned long result : ExtractAll(zip)) {
        EXPECT_EQ(result, VARLO::ZIP_OK);
    }
    struct stat status {};
    // Looks at the times before the contents are read, since reading a file may move its access
    // time.
    ASSERT_EQ(stat((m_dest / "folder/sub/UPPER.TXT").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1600000000);
    EXPECT_EQ(status.st_atime, 1600000100);
    EXPECT_EQ(ReadFile(m_dest / "readme.txt"), "plain stored text\n");
    EXPECT_EQ(ReadFile(m_dest / "folder/data.bin"), big);
    EXPECT_EQ(ReadFile(m_dest / "folder/sub/UPPER.TXT"), "upper");
    ASSERT_EQ(stat((m_dest / "unix/rw.txt").c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IWUSR, 0u);
    ASSERT_EQ(stat((m_dest / "unix/ro.txt").c_str(), &status), 0);
    // 0222 covers the write bits of owner, group and others; none may be set.
    EXPECT_EQ(status.st_mode & 0222, 0u);
    EXPECT_TRUE(Outside().empty());
    EXPECT_TRUE(zip.ColseFile());
    // A closed archive behaves like an empty one, so former indexes become argument errors.
    EXPECT_EQ(zip.GetItemCount(), 0);
    EXPECT_EQ(zip.GetItemInfo(0, info), VARLO::ZIP_ERR_ARGS);
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"x")), VARLO::ZIP_ERR_ARGS);
}

TEST_F(ZipHelpTest, RelativeDestinationLiesBelowTheFolderCurrentAtOpen)
{
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"a.txt", "alpha"}}));
    const fs::path previous = fs::current_path();
    fs::current_path(m_dest);
    CZipHelp zip;
    // The result is kept and checked after the folder is switched back; a fatal failure in between
    // would leave the process in a folder that TearDown removes.
    const bool opened = zip.OpenFile(m_archive.wstring(), "");
    fs::current_path(previous);
    ASSERT_TRUE(opened);
    // The process has left m_dest by now, so the file can land there only if the folder was
    // remembered when the archive was opened. Backslashes separate folders, and the missing one is
    // created.
    EXPECT_EQ(zip.UpzipItemToDest(0, L"nested\\copy.txt"), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "nested/copy.txt"), "alpha");
    // From m_dest, two steps up lead to m_root, which is outside the remembered folder.
    EXPECT_EQ(zip.UpzipItemToDest(0, L"..\\..\\escaped.txt"), VARLO::ZIP_ERR_UNSAFE_ENTRY);
    EXPECT_TRUE(Outside().empty());
}

TEST_F(ZipHelpTest, FindsEntryByNameInAnyLetterCase)
{
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"docs/Notes.TXT", "first"}, {"other/notes.txt", "second"}}));
    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    // The search text may be any part of the stored name, and the first matching entry wins: both
    // names contain it, and docs/Notes.TXT comes first.
    EXPECT_EQ(zip.UpzipItemToDest(L"notes.txt", Dest(L"found.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "found.txt"), "first");
    EXPECT_EQ(zip.UpzipItemToDest(L"OTHER/", Dest(L"second.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "second.txt"), "second");
    ZIPENTRY first{};
    ASSERT_EQ(zip.GetItemInfo(0, first), VARLO::ZIP_OK);
    EXPECT_EQ(zip.UpzipItemToDest(L"missing", Dest(L"none.txt")), VARLO::ZIP_ERR_NOT_FOUND);
    EXPECT_FALSE(fs::exists(m_dest / "none.txt"));
    // The failed search moved through the archive; the cached entry still extracts its own data.
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"again.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "again.txt"), "first");
}

TEST_F(ZipHelpTest, ReportedNamesAreSanitised)
{
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"C:\\..\\..\\folder\\file", "x"}, {"/lead.txt", "y"}, {"a/../../b.txt", "z"}}));
    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    // A drive, a leading slash and everything up to the last ".." are dropped, so "a/../../b.txt"
    // is reported as "b.txt". The remaining separators keep their style.
    const std::wstring expected[] = {L"folder\\file", L"lead.txt", L"b.txt"};
    for (int i = 0; i < 3; ++i) {
        ZIPENTRY entry{};
        ASSERT_EQ(zip.GetItemInfo(i, entry), VARLO::ZIP_OK);
        EXPECT_EQ(VARLO::ZipEntryName(entry), expected[i]);
    }
}

TEST_F(ZipHelpTest, HostileEntriesAreRefusedAndWriteNothing)
{
    // Covers steps upward with slashes, backslashes and both mixed, absolute paths, drive letters,
    // and names such as "sub/.." that lead back to the destination folder itself.
    const char* names[] = {"../../evil.txt", "..\\..\\evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt", "..",
                           "sub/..",         "/tmp/evil.txt",   "\\abs\\evil.txt",  "C:\\evil.txt",       "C:/evil.txt",
                           "ok/..\\../evil.txt"};
    std::vector<ZipEntrySpec> entries;
    for (const char* name : names) {
        entries.push_back({name, "payload"});
    }
    // The mode 0120777 marks a symbolic link, whose contents are the path it points to.
    ZipEntrySpec link{"link", "/etc/passwd"};
    link.versionMadeBy = 0x0314;
    link.externalAttributes = 0120777UL << 16;
    entries.push_back(link);
    ASSERT_TRUE(WriteZip(m_archive.string(), entries));

    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    ASSERT_EQ(zip.GetItemCount(), static_cast<int>(entries.size()));
    // ExtractAll passes the cleaned names, which would stay inside the destination. The entries
    // are refused all the same, so the decision rests on the stored entry and not just on the
    // target path.
    for (unsigned long result : ExtractAll(zip)) {
        EXPECT_EQ(result, VARLO::ZIP_ERR_UNSAFE_ENTRY);
    }
    // Also when a caller puts the stored name itself behind the destination.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring raw(entries[i].name.begin(), entries[i].name.end());
        EXPECT_EQ(zip.UpzipItemToDest(static_cast<int>(i), Dest(raw)), VARLO::ZIP_ERR_UNSAFE_ENTRY) << entries[i].name;
    }
    // Searching by name has to reach the same check as extracting by index.
    EXPECT_EQ(zip.UpzipItemToDest(L"evil", Dest(L"x")), VARLO::ZIP_ERR_UNSAFE_ENTRY);
    EXPECT_TRUE(Outside().empty());
    // Not even an empty folder may be created for a refused entry.
    EXPECT_TRUE(fs::is_empty(m_dest));
}

TEST_F(ZipHelpTest, SizeAndCountLimitsStopZipBombs)
{
    const std::string zeros(8 << 20, '\0');
    ZipEntrySpec honest{"bomb.bin", zeros};
    ZipEntrySpec lying{"liar.bin", zeros};
    // The header claims 1000 bytes while the data unpacks to 8 MiB.
    lying.declaredSize = 1000;
    ASSERT_TRUE(WriteZip(m_archive.string(), {honest, lying, {"small.txt", "fine"}}));
    ASSERT_LT(fs::file_size(m_archive), 100000u);

    CZipHelp zip;
    // At most 1 MiB for an entry and 100 entries. The limits are set before OpenFile because the
    // count is checked there.
    zip.SetLimits({1 << 20, 100});
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    // The declared 8 MiB exceeds the limit, so this fails as a limit error. The next entry
    // declares 1000 bytes, which passes that check, and fails when its data turns out longer than
    // declared.
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"bomb.bin")), VARLO::ZIP_ERR_LIMIT);
    EXPECT_FALSE(fs::exists(m_dest / "bomb.bin"));
    EXPECT_EQ(zip.UpzipItemToDest(1, Dest(L"liar.bin")), VARLO::ZIP_ERR_INFLATE);
    EXPECT_FALSE(fs::exists(m_dest / "liar.bin"));
    EXPECT_EQ(zip.UpzipItemToDest(2, Dest(L"small.txt")), VARLO::ZIP_OK);

    CZipHelp few;
    // Allows two entries while the archive has three, so opening itself fails and leaves nothing
    // to list.
    few.SetLimits({1 << 20, 2});
    EXPECT_FALSE(few.OpenFile(m_archive.wstring(), ""));
    EXPECT_EQ(few.GetItemCount(), 0);
}

TEST_F(ZipHelpTest, DamagedArchivesFailCleanly)
{
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"a.bin", RandomBytes(50000, 3)}, {"b.txt", "bee"}}));
    const std::string bytes = ReadFile(m_archive);

    const fs::path truncated = m_root / "truncated.zip";
    // The directory of a zip file stands at its end, so the first half alone has none.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // One object goes through several failed openings and must still open a usable archive
    // afterwards.
    CZipHelp zip;
    EXPECT_FALSE(zip.OpenFile(truncated.wstring(), ""));
    EXPECT_FALSE(zip.OpenFile((m_root / "missing.zip").wstring(), ""));
    const fs::path text = m_root / "text.zip";
    std::ofstream(text) << "not an archive";
    EXPECT_FALSE(zip.OpenFile(text.wstring(), ""));

    // Damaged compressed data with an intact directory: the entry fails, the next one works.
    std::string damaged = bytes;
    // Bytes 200 to 399 lie inside the compressed data of a.bin, well behind its header and far
    // before the next entry. XOR with a nonzero value changes each of them.
    for (size_t i = 200; i < 400; ++i) {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    }
    const fs::path corrupt = m_root / "corrupt.zip";
    std::ofstream(corrupt, std::ios::binary) << damaged;
    ASSERT_TRUE(zip.OpenFile(corrupt.wstring(), ""));
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"a.bin")), VARLO::ZIP_ERR_INFLATE);
    EXPECT_EQ(zip.UpzipItemToDest(1, Dest(L"b.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "b.txt"), "bee");
    // Removes the archives made here, so that Outside() reports only what extraction left.
    for (const char* name : {"truncated.zip", "text.zip", "corrupt.zip"}) {
        fs::remove(m_root / name);
    }
    EXPECT_TRUE(Outside().empty());
}

// data/encrypted.zip was made with Info-ZIP ("zip -P opensesame"): a deflated text and a stored
// binary entry, both with the traditional encryption and a data descriptor.
TEST_F(ZipHelpTest, EncryptedEntriesNeedTheirPassword)
{
    fs::copy_file(fs::path(TESSARYN_SOURCE_DIR) / "tests/utilities/data/encrypted.zip", m_archive);
    std::string binary;
    // Rebuilds the expected contents from a formula: i = 0 gives 11, and i = 7 gives 270, cut to
    // 14.
    for (int i = 0; i < 200; ++i) {
        binary.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    }
    // The last attempt differs from the right password only in its final letter.
    for (const std::string password : {"", "wrong", "opensesamf"}) {
        CZipHelp zip;
        // Opening succeeds with any of these passwords; the error appears when an entry is
        // extracted.
        ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), password));
        EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"secret.txt")), VARLO::ZIP_ERR_PASSWORD) << password;
        EXPECT_EQ(zip.UpzipItemToDest(1, Dest(L"stored.bin")), VARLO::ZIP_ERR_PASSWORD) << password;
    }
    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), "opensesame"));
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"secret.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(zip.UpzipItemToDest(1, Dest(L"stored.bin")), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "secret.txt"), "classified contents, classified contents, classified contents\n");
    EXPECT_TRUE(ReadFile(m_dest / "stored.bin") == binary);
}

TEST_F(ZipHelpTest, ExtraFieldReadsStayInsideTheirRecords)
{
    // Builds a record from a two-character tag, a 16-bit size with the low byte first, and the
    // data. The size is passed separately so that it can disagree with the data.
    const auto record = [](const std::string& tag, int size, const std::string& data) {
        std::string out = tag;
        out.push_back(static_cast<char>(size & 0xFF));
        out.push_back(static_cast<char>(size >> 8));
        return out + data;
    };
    // The explicit length 4 is needed because the first time byte is zero and would otherwise end
    // the string. Read with the low byte first, the four bytes give 1599336704, and with the flag
    // byte the data is 5 bytes long.
    const std::string oneTime = std::string("\x07") + std::string("\x00\xf1\x53\x5f", 4);  // flags say three
    const std::string cases[] = {
        record("UT", 5, oneTime),                                   // only the modification time fits
        record("UT", 40, oneTime),                                  // claims more than the field holds
        record("xx", 2, "ab") + record("UT", 5, oneTime),           // found behind another record
        record("UT", 0, ""),                                        // empty record
    };
    std::vector<ZipEntrySpec> entries;
    for (const std::string& extra : cases) {
        ZipEntrySpec entry{"e" + std::to_string(entries.size()), "x"};
        entry.localExtra = extra;
        entries.push_back(entry);
    }
    ASSERT_TRUE(WriteZip(m_archive.string(), entries));
    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    // In the order of the cases above: a record that claims too much or holds nothing must leave
    // the DOS time in place.
    const bool modifiedSet[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        ZIPENTRY entry{};
        ASSERT_EQ(zip.GetItemInfo(i, entry), VARLO::ZIP_OK) << i;
        EXPECT_EQ(Ticks(entry.mtime) == TicksOfUnix(1599336704), modifiedSet[i]) << i;
        EXPECT_EQ(Ticks(entry.atime), Ticks(entry.ctime)) << i;  // both keep the DOS time
    }
}

TEST_F(ZipHelpTest, DosTimeIsLocalTimeConvertedToUtc)
{
    const char* previous = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards that pointer
    // serves only to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    // POSIX counts the offset westwards, so "CET-1" is one hour ahead of UTC. 05:06:08 local time
    // is therefore 04:06:08 UTC.
    setenv("TZ", "CET-1", 1);
    tzset();
    ZipEntrySpec plain{"plain.txt", "x"};  // 2021-03-04 05:06:08 local, no UT record
    ASSERT_TRUE(WriteZip(m_archive.string(), {plain}));
    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    ZIPENTRY entry{};
    ASSERT_EQ(zip.GetItemInfo(0, entry), VARLO::ZIP_OK);
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Makes the C library read the restored variable, so later tests run in the zone they started
    // with.
    tzset();
    const uint64_t expected = TicksOfUnix(1614830768);  // 2021-03-04 04:06:08 UTC
    // A DOS entry holds a single time, so without an extra record all three fields get the same
    // value.
    EXPECT_EQ(Ticks(entry.mtime), expected);
    EXPECT_EQ(Ticks(entry.atime), expected);
    EXPECT_EQ(Ticks(entry.ctime), expected);
}

}  // namespace

namespace {

// Sets the ANSI code page for one test and puts CP1252 back afterwards.
struct AnsiCodePageScope {
    explicit AnsiCodePageScope(unsigned codePage) { VARLO::StrCvt::SetAnsiCodePage(codePage); }
    // Runs on any exit from the enclosing block, including the early return of a failed ASSERT.
    ~AnsiCodePageScope() { VARLO::StrCvt::SetAnsiCodePage(1252); }
};

// Every file and folder below `root`, relative to it.
std::set<std::string> Listing(const fs::path& root)
{
    // A set makes comparisons independent of the order in which the file system lists its entries.
    std::set<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        found.insert(fs::relative(item.path(), root).string());
    }
    return found;
}

}  // namespace

TEST_F(ZipHelpTest, NamesAreReadInTheirEncodingAndNeverLandOnOneAnother)
{
    // Without the UTF-8 flag, as a Chinese system writes them (CP936); with it, UTF-8.
    ZipEntrySpec chinese{"\xD6\xD0\xCE\xC4.txt", "zhongwen"};
    ZipEntrySpec test{"\xB2\xE2\xCA\xD4.txt", "ceshi"};
    ZipEntrySpec nested{"\xC4\xBF\xC2\xBC/\xCE\xC4\xBC\xFE.txt", "wenjian"};
    ZipEntrySpec utf8{"\xC3\xBC" "ber/na\xC3\xAF" "ve.txt", "utf8"};
    // Bit 11 of the general purpose flags says that the name is UTF-8, so the ANSI code page must
    // not be applied to it.
    utf8.flags = 0x800;
    ASSERT_TRUE(WriteZip(m_archive.string(), {chinese, test, nested, utf8}));
    {
        // Has to be in force before names are read, and ends with this block so that the next
        // archive is read in CP1252.
        AnsiCodePageScope cn(936);
        CZipHelp zip;
        ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
        const std::wstring expected[] = {L"中文.txt", L"测试.txt", L"目录/文件.txt", L"über/naïve.txt"};
        for (int i = 0; i < 4; ++i) {
            ZIPENTRY entry{};
            ASSERT_EQ(zip.GetItemInfo(i, entry), VARLO::ZIP_OK);
            EXPECT_EQ(VARLO::ZipEntryName(entry), expected[i]);
        }
        for (unsigned long result : ExtractAll(zip)) {
            EXPECT_EQ(result, VARLO::ZIP_OK);
        }
        // The search compares decoded names, so the wide text finds an entry stored in CP936
        // bytes.
        EXPECT_EQ(zip.UpzipItemToDest(L"测试", Dest(L"found.txt")), VARLO::ZIP_OK);
        EXPECT_EQ(ReadFile(m_dest / "found.txt"), "ceshi");
    }
    EXPECT_EQ(ReadFile(m_dest / "中文.txt"), "zhongwen");
    EXPECT_EQ(ReadFile(m_dest / "测试.txt"), "ceshi");
    EXPECT_EQ(ReadFile(m_dest / "目录/文件.txt"), "wenjian");
    EXPECT_EQ(ReadFile(m_dest / "über/naïve.txt"), "utf8");

    // In CP1252 the same bytes are other names; a name that is CP1252 reads as such.
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"caf\xE9.txt", "cafe"}}));
    CZipHelp western;
    ASSERT_TRUE(western.OpenFile(m_archive.wstring(), ""));
    ZIPENTRY entry{};
    ASSERT_EQ(western.GetItemInfo(0, entry), VARLO::ZIP_OK);
    EXPECT_EQ(VARLO::ZipEntryName(entry), L"café.txt");

    // Two entries aimed at one path: the second is refused and the first keeps its contents;
    // extracting the same entry again is fine.
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"same.txt", "first"}, {"same.txt", "second"}}));
    CZipHelp twice;
    ASSERT_TRUE(twice.OpenFile(m_archive.wstring(), ""));
    EXPECT_EQ(twice.UpzipItemToDest(0, Dest(L"same.txt")), VARLO::ZIP_OK);
    // The refusal depends on which entry wrote the path, not on whether a file exists there;
    // otherwise the repeat of entry 0 below would fail too.
    EXPECT_EQ(twice.UpzipItemToDest(1, Dest(L"same.txt")), VARLO::ZIP_ERR_DUPLICATE);
    EXPECT_EQ(twice.UpzipItemToDest(0, Dest(L"same.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / "same.txt"), "first");
    EXPECT_TRUE(Outside().empty());
}

TEST_F(ZipHelpTest, LongPathsAreNeverCut)
{
    // A current folder far longer than 259 characters, and a relative destination below it.
    fs::path deep = m_dest;
    for (int i = 0; i < 6; ++i) {
        // Six names of 60 letters add more than 360 characters, while each stays below the usual
        // 255-byte limit for one component.
        deep /= std::string(60, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    ASSERT_GT(deep.string().size(), 300u);
    // 120 + 1 + 120 + 9 gives exactly 250 characters.
    const std::string longName = std::string(120, 'x') + "/" + std::string(120, 'y') + "/file.txt";
    ASSERT_GE(longName.size(), 250u);
    ASSERT_TRUE(WriteZip(m_archive.string(), {{"a.txt", "alpha"}, {longName, "long"}}));

    const fs::path previous = fs::current_path();
    fs::current_path(deep);
    CZipHelp zip;
    const bool opened = zip.OpenFile(m_archive.wstring(), "");
    // Switched back before the ASSERT, so a failed opening does not leave the process in the
    // temporary folder.
    fs::current_path(previous);
    ASSERT_TRUE(opened);
    const std::set<std::string> before = Listing(m_dest);
    EXPECT_EQ(zip.UpzipItemToDest(0, L"sub/a.txt"), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(deep / "sub/a.txt"), "alpha");
    std::set<std::string> after = Listing(m_dest);
    for (const std::string& name : before) {
        // Taking away what was there before leaves only what extraction created. A path cut short
        // would show up here as an extra or misplaced name.
        after.erase(name);
    }
    const std::string below = fs::relative(deep, m_dest).string();
    EXPECT_EQ(after, (std::set<std::string>{below + "/sub", below + "/sub/a.txt"}));

    // A 250-character entry below a normal destination.
    ZIPENTRY entry{};
    ASSERT_EQ(zip.GetItemInfo(1, entry), VARLO::ZIP_OK);
    EXPECT_EQ(zip.UpzipItemToDest(1, Dest(VARLO::ZipEntryName(entry))), VARLO::ZIP_OK);
    EXPECT_EQ(ReadFile(m_dest / longName), "long");

    // A name the system refuses (a component over 255 bytes) is an error for that entry only.
    EXPECT_NE(zip.UpzipItemToDest(0, Dest(std::wstring(300, L'z') + L"/a.txt")), VARLO::ZIP_OK);
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"short.txt")), VARLO::ZIP_OK);
    EXPECT_TRUE(Outside().empty());
}

TEST_F(ZipHelpTest, FailedEntriesLeaveNothingAndKeepAnEarlierFile)
{
    const std::string data = RandomBytes(200000, 11);
    ZipEntrySpec shortDeclared{"short.bin", data};
    // 200000 bytes of data declared as 1000, so the overrun shows while inflating.
    shortDeclared.declaredSize = 1000;
    ZipEntrySpec badCrc{"crc.bin", data};
    // Size and data are sound and only the checksum is false, so the error cannot be known until
    // the whole entry has been unpacked.
    badCrc.declaredCrc = 0x12345678;
    ZipEntrySpec bomb{"bomb.bin", std::string(4 << 20, '\0')};
    bomb.declaredSize = 1 << 20;
    ASSERT_TRUE(WriteZip(m_archive.string(), {shortDeclared, badCrc, bomb, {"good.bin", data}}));
    // Files from an earlier run under two of the target names. A failed extraction must neither
    // change nor remove them, so output cannot go straight into the target file.
    for (const char* name : {"crc.bin", "bomb.bin"}) {
        std::ofstream(m_dest / name) << "earlier";
    }

    CZipHelp zip;
    ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), ""));
    EXPECT_EQ(zip.UpzipItemToDest(0, Dest(L"short.bin")), VARLO::ZIP_ERR_INFLATE);
    EXPECT_EQ(zip.UpzipItemToDest(1, Dest(L"crc.bin")), VARLO::ZIP_ERR_INFLATE);
    EXPECT_EQ(zip.UpzipItemToDest(2, Dest(L"bomb.bin")), VARLO::ZIP_ERR_INFLATE);
    EXPECT_EQ(zip.UpzipItemToDest(3, Dest(L"good.bin")), VARLO::ZIP_OK);

    // A truncated entry: the last entry's data ends after 1000 bytes (zeros after it), its
    // directory intact.
    std::string bytes = ReadFile(m_archive);
    // The first match is taken as the start of the directory, and the ASSERT below makes sure that
    // the cut lies before it.
    const size_t central = bytes.find("PK\x01\x02");       // the central directory
    // The name stands both in the local header and in the directory; the search finds the local
    // one because it comes first.
    const size_t local = bytes.find("good.bin");          // local header name, data follows
    ASSERT_LT(local + 1000, central);
    const fs::path truncated = m_root / "truncated.zip";
    // The zeros fill exactly the gap that was cut out, so the directory stays at its old offset
    // and the positions stored in the archive still hold.
    std::ofstream(truncated, std::ios::binary)
        << bytes.substr(0, local + 1000) + std::string(central - local - 1000, '\0') + bytes.substr(central);
    CZipHelp damaged;
    ASSERT_TRUE(damaged.OpenFile(truncated.wstring(), ""));
    // Any error will do here, since the damage may be noticed in more than one way.
    EXPECT_NE(damaged.UpzipItemToDest(3, Dest(L"cut.bin")), VARLO::ZIP_OK);
    fs::remove(truncated);

    // Wrong and missing passwords.
    fs::copy_file(fs::path(TESSARYN_SOURCE_DIR) / "tests/utilities/data/encrypted.zip", m_root / "encrypted.zip");
    for (const std::string password : {"", "wrong"}) {
        CZipHelp secret;
        ASSERT_TRUE(secret.OpenFile((m_root / "encrypted.zip").wstring(), password));
        EXPECT_EQ(secret.UpzipItemToDest(0, Dest(L"secret.txt")), VARLO::ZIP_ERR_PASSWORD);
    }
    fs::remove(m_root / "encrypted.zip");

    // Lists everything in the destination: no short.bin, cut.bin or secret.txt, and no temporary
    // file either.
    EXPECT_EQ(Listing(m_dest), (std::set<std::string>{"crc.bin", "bomb.bin", "good.bin"}));
    EXPECT_EQ(ReadFile(m_dest / "crc.bin"), "earlier");
    EXPECT_EQ(ReadFile(m_dest / "bomb.bin"), "earlier");
    EXPECT_EQ(ReadFile(m_dest / "good.bin"), data);
    EXPECT_TRUE(Outside().empty());
}

TEST_F(ZipHelpTest, ArchivesWithTheLongestCommentOpen)
{
    // 65535 is the most a 16-bit comment length can hold. The end record itself takes 22 bytes, so
    // 65513 brings record and comment to 65535 bytes and 65514 brings them to 65536, on either
    // side of a 64 KiB search range.
    for (size_t length : {size_t(65513), size_t(65514), size_t(65535)}) {
        // The comment also holds something that looks like an end record.
        std::string comment = "note PK\x05\x06 fake";
        // Pads the text to the wanted length. The imitation signature lies behind the real end
        // record, so a search from the end of the file meets it first and has to reject it.
        comment.resize(length, 'c');
        ASSERT_TRUE(WriteZip(m_archive.string(), {{"a.txt", "alpha"}, {"b.txt", "beta"}}, comment));
        CZipHelp zip;
        ASSERT_TRUE(zip.OpenFile(m_archive.wstring(), "")) << length;
        EXPECT_EQ(zip.GetItemCount(), 2);
        EXPECT_EQ(zip.UpzipItemToDest(1, Dest(L"b.txt")), VARLO::ZIP_OK);
        EXPECT_EQ(ReadFile(m_dest / "b.txt"), "beta");
        // Removed so that the next round cannot pass on a file left by this one.
        fs::remove(m_dest / "b.txt");
    }
}
