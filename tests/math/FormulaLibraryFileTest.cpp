/*
 * Checks how formula records become bytes and come back, in two text formats: the library file,
 * whose texts carry a length line, and the export file of keys and values. Exact bytes pin the
 * encoders; round trips, damaged inputs with the line they must report, and random edits pin the
 * decoders. Saving and loading go through one file in a per-test folder, and the fixture resets
 * the process-wide state behind them: folder override, ANSI code page and pending load error. A
 * failed decode must leave the caller's records as they were, while a failed load empties them.
 */
#include "core/AtomicFile.h"
#include "core/UserDataFolder.h"
#include "math/FormulaLibraryFile.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using namespace Tessaryn;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF pairs as they are, which the byte comparisons depend on. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes can be read
// back at once. The parent folder must exist; a failed open is not reported.
void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Besides being encoded, this record is put into output vectors before a call, to show whether the
// call replaced, cleared or kept them.
FormulaRecord Red()
{
    return FormulaRecord{20, L"", 10.0, -10.0, 255u, L"", L"", L"", L"A"};
}

// Nothing under folder_ exists when a test body starts. A test that writes a file itself has to
// create the folder first, while the save tests leave that to the code they call.
class FormulaLibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates test runs going on at the same time, the test name separates
        // tests within one process.
        folder_ = fs::temp_directory_path() / ("mathlib-" + std::to_string(::getpid()) + "-"
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        SetUserDataFolderOverride(folder_ / "Varlo");
        // Code page and load error belong to the process, not to the fixture. Taking the error
        // discards it, so a test that expects none does not see one from an earlier test.
        Platform::SetAnsiCodePage(Platform::kCodePageWestern);
        (void)TakeMathLibraryLoadError();
    }
    void TearDown() override
    {
        SetUserDataFolderOverride(std::nullopt);
        Platform::SetAnsiCodePage(Platform::kCodePageWestern);
        (void)TakeMathLibraryLoadError();
        std::error_code ec;
        // FailedWriteKeepsTheOldFile leaves this folder without write permission, and its contents
        // could not be deleted that way. The error code absorbs the case of a test that never
        // created the folder.
        fs::permissions(folder_ / "Varlo", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(folder_);
    }
    fs::path LibraryFile() const { return folder_ / "Varlo" / kMathLibraryName; }

    fs::path folder_;
};

} // namespace

namespace Tessaryn {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// FormulaRecord and not in the unnamed one above.
void PrintTo(const FormulaRecord& r, std::ostream* os)
{
    *os << "{" << r.id << ", " << ::testing::PrintToString(r.name) << ", " << r.scopeMax << ", " << r.scopeMin
        << ", " << r.color << ", " << ::testing::PrintToString(r.colorText) << ", "
        << ::testing::PrintToString(r.longUnit) << ", " << ::testing::PrintToString(r.shortUnit) << ", "
        << ::testing::PrintToString(r.formula) << "}";
}
} // namespace Tessaryn

TEST_F(FormulaLibraryFileTest, GoldenLibraryFiles)
{
    EXPECT_EQ(EncodeFormulaLibrary({}, Platform::kCodePageWestern), "0\r\n");
    // Empty name: length 0 and no name line; the next line is the maximum.
    EXPECT_EQ(EncodeFormulaLibrary({Red()}, Platform::kCodePageWestern),
              "1\r\n20\r\n0\r\n10\r\n-10\r\n255\r\n0\r\n0\r\n0\r\n1\r\nA\r\n");

    // A full record in each code page; the text lengths count UTF-16 units of what reads back.
    FormulaRecord full{4294967295u > 0 ? -1 : 0, L"Temp\u00e9 1\n2", 0.5, 1.25e-05, 0x00FF8000u,
                       L"Orange", L"Grad \u00b0C", L"\u00b0C", L"A*B\U0001F600"};
    // The id -1 is written as unsigned 32 bits, and the line break in the name becomes a space,
    // since a raw one would split the text line. The character above U+FFFF has no Western byte
    // and turns into a single '?', so the formula's length is 4. The literals are split after \xb0
    // because the C would otherwise count as a hex digit.
    EXPECT_EQ(EncodeFormulaLibrary({full}, Platform::kCodePageWestern),
              "1\r\n4294967295\r\n9\r\nTemp\xe9 1 2\r\n0.5\r\n1.25e-05\r\n16744448\r\n6\r\nOrange\r\n"
              "7\r\nGrad \xb0" "C\r\n2\r\n\xb0" "C\r\n4\r\nA*B?\r\n");
    full.name = L"\u529f\u7387";
    // Two characters take four bytes in GBK, yet the length line says 2. The 24 bytes compared are
    // 3 for the count, 12 for the id, 3 for the length and 6 for the name with its line end.
    EXPECT_EQ(EncodeFormulaLibrary({full}, Platform::kCodePageGbk).substr(0, 24),
              "1\r\n4294967295\r\n2\r\n\xb9\xa6\xc2\xca\r\n");
    // In UTF-8 the character above U+FFFF survives and counts two units.
    EXPECT_NE(EncodeFormulaLibrary({full}, Platform::kCodePageUtf8).find("5\r\nA*B\xf0\x9f\x98\x80\r\n"),
              std::string::npos);
}

TEST_F(FormulaLibraryFileTest, ScopeValuesAreLocaleFreeAndExact)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {10, "10"}, {-10, "-10"}, {0.5, "0.5"}, {1.25e-05, "1.25e-05"}, {0, "0"},
        {12345.678, "12345.678"}, {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"},
        {1e300, "1e+300"}, {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    // Both directions are compared exactly: 0.3333333333333333 has enough digits to give back the
    // very double that 1.0 / 3.0 produced.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScopeValue(c.value), c.text);
        EXPECT_EQ(ParseScopeValue(c.text), c.value) << c.text;
    }
    // NaN never equals itself, so the value read back is tested with isnan instead of joining the
    // table.
    EXPECT_TRUE(std::isnan(*ParseScopeValue(FormatScopeValue(std::nan("")))));
    EXPECT_EQ(ParseScopeValue("1.25e-005"), 1.25e-05);
    // The whole text has to be a number. "1x" and "1 " start with a valid one and are still
    // refused because of what follows it.
    for (const char* bad : {"", " 1", "1 ", "1,5", "1x", "e5", "+-1", "0x10"}) {
        EXPECT_FALSE(ParseScopeValue(bad)) << bad;
    }
}

TEST_F(FormulaLibraryFileTest, GoldenExportFile)
{
    FormulaRecord r = Red();
    r.name = L"Sum/Diff";
    EXPECT_EQ(EncodeFormulaExport(r, Platform::kCodePageWestern),
              "DiyFormulaID : 20\nDiyFormulaName : Sum/Diff\nDiyFormulaScopeMax : 10\n"
              "DiyFormulaScopeMin : -10\nDiyFormulaColor : 255\nDiyFormulaColorText : \n"
              "DiyFormulaLongUnit : \nDiyFormulaShortUnit : \nDiyFormula : A\n");
    // The slash is replaced in the suggested file name only; the DiyFormulaName line above keeps
    // it.
    EXPECT_EQ(ExportFileNameFor(L"Sum/Diff"), L"Sum_Diff");

    // Into a folder whose name is not ASCII, to the path exactly as given.
    const fs::path target = folder_ / fs::path(u8"Formeln \u00e4\u529f") / "Sum_Diff.tqmaths";
    fs::create_directories(target.parent_path());
    ASSERT_TRUE(ExportFormula(r, target));
    EXPECT_EQ(ReadAll(target), EncodeFormulaExport(r, Platform::kCodePageWestern));
    std::string error;
    // The export does not create missing folders, which is why the parent of target was created
    // first.
    EXPECT_FALSE(ExportFormula(r, folder_ / "missing" / "x.tqmaths", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FormulaLibraryFileTest, ExportFilesReadBackAndBadOnesAreRefused)
{
    FormulaRecord r{27, L"Leistung \u00b5W", 1.25e-05, -0.5, 0x00A5FF, L"Orange", L"Watt", L"W", L"A*B"};
    for (int page : {Platform::kCodePageWestern, Platform::kCodePageGbk}) {
        FormulaRecord back;
        const std::string bytes = EncodeFormulaExport(r, page);
        ASSERT_TRUE(DecodeFormulaExport(bytes, page, back));
        FormulaRecord expected = r;
        // A character that the page lacks does not survive encoding, so the expected name goes
        // through the same conversion both ways.
        expected.name = Platform::CodePageToWide(Platform::WideToCodePage(r.name, page), page);
        EXPECT_EQ(back, expected) << page;
    }

    const std::string good = EncodeFormulaExport(r, Platform::kCodePageWestern);
    // Changes the first occurrence of a text that must be present: if find fails, replace throws.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string bytes = good;
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    const struct {
        std::string bytes;
        std::size_t line;
    } bad[] = {
        {"", 1},
        {good.substr(0, good.size() - 1), 9},                          // the last line does not end
        {good.substr(0, good.find("DiyFormula : ")), 9},               // a line missing
        {replaced("DiyFormulaScopeMin", "DiyFormulaScopeMn"), 4},      // another key
        {replaced("DiyFormulaID : 27", "DiyFormulaID : -27"), 1},
        {replaced("DiyFormulaID : 27", "DiyFormulaID : 27x"), 1},
        {replaced("ScopeMax : 1.25e-05", "ScopeMax : 1,5"), 3},
        {replaced("ScopeMin : -0.5", "ScopeMin : "), 4},
        {replaced("Color : 42495", "Color : 4294967296"), 5},
        {replaced("Name : Leistung \xb5W", "Name :  "), 2},           // no name
        {good + "DiyFormula : B\n", 10},                               // more than one record
        {replaced("\nDiyFormulaColor :", "\rDiyFormulaColor :"), 4},  // CR alone
        {std::string(17u << 20, 'x'), 0},
    };
    for (const auto& c : bad) {
        // Starts out filled, so that a decoder storing fields before it finds the error would be
        // noticed.
        FormulaRecord untouched = r;
        FormulaLibraryError error;
        EXPECT_FALSE(DecodeFormulaExport(c.bytes, Platform::kCodePageWestern, untouched, &error))
            << c.bytes.substr(0, 200);
        EXPECT_EQ(error.line, c.line) << error.reason;
        EXPECT_FALSE(error.reason.empty());
        EXPECT_EQ(untouched, r);
    }

    // CR LF line ends (the file went through an editor) and trailing empty lines are fine.
    std::string crlf;
    for (char c : good) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    FormulaRecord back;
    EXPECT_TRUE(DecodeFormulaExport(crlf + "\r\n", Platform::kCodePageWestern, back));
    EXPECT_EQ(back.formula, L"A*B");

    // From a file: the export reads back; a missing file is refused at line 0.
    const fs::path path = folder_ / "p.tqmaths";
    fs::create_directories(folder_);
    ASSERT_TRUE(ExportFormula(r, path));
    FormulaRecord read;
    ASSERT_TRUE(ImportFormula(path, read));
    EXPECT_EQ(read.formula, r.formula);
    FormulaLibraryError error;
    EXPECT_FALSE(ImportFormula(folder_ / "none.tqmaths", read, &error));
    EXPECT_EQ(error.line, 0u);
}

TEST_F(FormulaLibraryFileTest, WriteLoadWriteKeepsRecords)
{
    // The page changes for saving and loading alike; the next test covers a change between the
    // two.
    for (int page : {Platform::kCodePageWestern, Platform::kCodePageGbk, Platform::kCodePageUtf8}) {
        Platform::SetAnsiCodePage(page);
        const std::vector<FormulaRecord> library{
            Red(),
            {21, L"Leistung \u00fc", 1e-300, -0.0, 0x123456u, L"Benutzer", L"Watt", L"W", L"A*B"},
            {2147483647, L"x", std::numeric_limits<double>::infinity(), 1.0 / 7.0, 0u, L"", L"", L"", L"sin(A)+B"},
        };
        ASSERT_TRUE(SaveUserMathOps(library));
        // Starts with a record in it, so a load that appended instead of replacing would give four
        // records, not three.
        std::vector<FormulaRecord> loaded{Red()};
        ASSERT_TRUE(LoadUserMathOps(loaded)) << page;
        EXPECT_EQ(loaded, library) << page;
        const std::string first = ReadAll(LibraryFile());
        ASSERT_TRUE(SaveUserMathOps(loaded));
        EXPECT_EQ(ReadAll(LibraryFile()), first);
    }
    // No file: an empty library, and no complaint.
    fs::remove(LibraryFile());
    std::vector<FormulaRecord> loaded{Red()};
    EXPECT_TRUE(LoadUserMathOps(loaded));
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(TakeMathLibraryLoadError());
}

TEST_F(FormulaLibraryFileTest, LanguageChangeBetweenWriteAndLoadKeepsTheNames)
{
    // The library format has no field for its code page. These four characters are eight GBK bytes
    // under a length of 4, whereas one character per byte would make eight units, so the wrong
    // page contradicts the length.
    const std::vector<FormulaRecord> chinese{{20, L"\u529f\u7387\u8ba1\u7b97", 1, 0, 0, L"\u7ea2", L"", L"", L"A"}};
    Platform::SetAnsiCodePage(Platform::kCodePageGbk);
    ASSERT_TRUE(SaveUserMathOps(chinese));
    Platform::SetAnsiCodePage(Platform::kCodePageWestern);
    std::vector<FormulaRecord> loaded;
    ASSERT_TRUE(LoadUserMathOps(loaded));
    EXPECT_EQ(loaded, chinese);

    const std::vector<FormulaRecord> western{{20, L"Temp\u00e9rature \u00e0 l'\u00e9t\u00e9", 1, 0, 0, L"", L"\u00b0C", L"", L"A"}};
    ASSERT_TRUE(SaveUserMathOps(western));
    // The opposite case: in GBK the byte of the first accented letter pairs with the r after it,
    // so the name would come out shorter than its stated 19 units. loaded still holds the Chinese
    // record and has to be replaced.
    Platform::SetAnsiCodePage(Platform::kCodePageGbk);
    ASSERT_TRUE(LoadUserMathOps(loaded));
    EXPECT_EQ(loaded, western);
}

TEST_F(FormulaLibraryFileTest, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(SaveUserMathOps({Red()}));
    const std::string old = ReadAll(LibraryFile());
    for (std::size_t failAt : {std::size_t{0}, std::size_t{5}}) {
        SetAtomicWriteFault(failAt);
        std::string error;
        EXPECT_FALSE(SaveUserMathOps({Red(), Red(), Red()}, &error));
        EXPECT_FALSE(error.empty());
        // The fault is process-wide, so it is cleared before anything else can write.
        SetAtomicWriteFault(std::nullopt);
        EXPECT_EQ(ReadAll(LibraryFile()), old);
    }
    // Root ignores permission bits, so the save would succeed there and the check would mean
    // nothing.
    if (::geteuid() != 0) {
        // Without write permission no new file can be made in the folder. The execute bit stays
        // because ReadAll must still open the old file.
        fs::permissions(folder_ / "Varlo", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(SaveUserMathOps({Red(), Red()}));
        EXPECT_EQ(ReadAll(LibraryFile()), old);
    }
}

TEST_F(FormulaLibraryFileTest, BrokenFilesAreRefusedWholeWithTheirLine)
{
    const std::string good = EncodeFormulaLibrary(
        {Red(), {21, L"Zwei", 0.5, 1.25e-05, 7u, L"Gr\u00fcn", L"Volt", L"V", L"A+B"}}, Platform::kCodePageWestern);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t line;
    };
    std::vector<Case> cases{
        {"empty file", "", 1},
        {"count above the records", "3" + good.substr(1), 26},
        {"letters in a number", "1\r\n2x\r\n", 2},
        {"signed count", "+0\r\n", 1},
        {"number beyond 64 bits", "1\r\n20\r\n0\r\n1\r\n0\r\n184467440737095516160\r\n", 6},
        {"id beyond 32 bits", "1\r\n4294967296\r\n", 2},
        {"colour beyond 32 bits", "1\r\n20\r\n0\r\n1\r\n0\r\n4294967296\r\n", 6},
        {"scope with a comma", "1\r\n20\r\n0\r\n1,5\r\n", 4},
        {"length without its text", "1\r\n20\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n3\r\n", 11},
        {"text shorter than its length", "1\r\n20\r\n4\r\nabc\r\n", 4},
        {"trailing junk", good + "x\r\n", 26},
        {"empty lines then junk", good + "\r\n\n0\r\n", 28},
        {"NUL byte", good.substr(0, 12) + std::string(1, '\0') + good.substr(12), 4},
        {"CR-only ends", "0\r", 1},
        {"CR inside a line", "1\r\n2\r0\r\n", 2},
        {"count too large", "100001\r\n", 1},
        {"text too long", "1\r\n20\r\n1048577\r\n", 3},
        {"no end of line", "0", 1},
    };
    // Cut at the end of each line: every shorter prefix is refused.
    for (std::size_t pos = good.find('\n'); pos + 1 < good.size(); pos = good.find('\n', pos + 1)) {
        // The prefix ends with a complete line, so the error belongs to the line after it: cutting
        // behind the count alone gives one line and an error at 2.
        std::size_t lines = std::count(good.begin(), good.begin() + pos + 1, '\n');
        cases.push_back({"cut", good.substr(0, pos + 1), lines + 1});
    }
    ASSERT_GT(cases.size(), 30u);

    std::vector<FormulaRecord> records;
    // Proves that good itself is accepted, empty lines at the end included; otherwise the refusals
    // below would show nothing.
    ASSERT_TRUE(DecodeFormulaLibrary(good + "\r\n\n", Platform::kCodePageWestern, records));
    ASSERT_EQ(records.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormulaLibraryError error;
        std::vector<FormulaRecord> untouched{Red()};
        EXPECT_FALSE(DecodeFormulaLibrary(c.bytes, Platform::kCodePageWestern, untouched, &error));
        EXPECT_EQ(untouched, std::vector<FormulaRecord>{Red()});
        EXPECT_EQ(error.line, c.line) << error.reason;
        EXPECT_FALSE(error.reason.empty());
    }

    // Through the start-up load: the library stays empty, the file untouched, the error kept
    // for the main window, and the first save moves the file to ".bad".
    fs::create_directories(LibraryFile().parent_path());
    WriteAll(LibraryFile(), cases[2].bytes);
    std::vector<FormulaRecord> library{Red()};
    EXPECT_FALSE(LoadUserMathOps(library));
    EXPECT_TRUE(library.empty());
    EXPECT_EQ(ReadAll(LibraryFile()), cases[2].bytes);
    const auto failure = TakeMathLibraryLoadError();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, LibraryFile());
    EXPECT_EQ(failure->error.line, 2u);
    // The first call took the error away, so it is reported once.
    EXPECT_FALSE(TakeMathLibraryLoadError());
    ASSERT_TRUE(SaveUserMathOps({Red()}));
    // += extends the file name itself, where /= would add a path component.
    fs::path bad = LibraryFile();
    bad += ".bad";
    EXPECT_EQ(ReadAll(bad), cases[2].bytes);
    ASSERT_TRUE(SaveUserMathOps({}));
    EXPECT_EQ(ReadAll(bad), cases[2].bytes); // only the first save moves it
    EXPECT_EQ(ReadAll(LibraryFile()), "0\r\n");
}

// Damaged copies of a good file are refused cleanly or load, write and load again to equal
// records.
TEST_F(FormulaLibraryFileTest, FuzzedFilesAreRefusedOrRoundTrip)
{
    const std::string good = EncodeFormulaLibrary(
        {Red(), {21, L"Zwei", 0.5, 1.25e-05, 7u, L"Gr\u00fcn", L"Volt", L"V", L"A+B"},
         {22, L"Drei", 1e10, -1e10, 0xFFFFFFu, L"", L"", L"mV", L"sin(A)"}},
        Platform::kCodePageWestern);
    // A fixed seed repeats the same sequence, so a failing round can be run again.
    std::mt19937 rng(20261217);
    // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap around; hence the
    // check for empty bytes before the bit flip and the + 1 in the truncation.
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const char* bigNumbers[] = {"99999", "100000", "1048576", "4294967295", "18446744073709551615", "nan", "-inf"};
    std::size_t loaded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = good;
        const int edits = 1 + static_cast<int>(pick(3));
        for (int e = 0; e < edits; ++e) {
            // Offsets where lines begin. A newline at the very end begins no line, and empty bytes
            // still give the one start 0.
            std::vector<std::size_t> starts{0};
            for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
                if (bytes[i] == '\n') starts.push_back(i + 1);
            }
            const std::size_t line = starts[pick(starts.size())];
            const std::size_t end = bytes.find('\n', line) == std::string::npos ? bytes.size() : bytes.find('\n', line) + 1;
            // The edits are: flip one bit, truncate, repeat a line, drop a line, or put an extreme
            // number in place of a line's text. The last keeps the CR LF of an intact line, so
            // that the number and not the line end is tested.
            switch (pick(5)) {
            case 0: if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<char>(1u << pick(8)); break;
            case 1: bytes.resize(pick(bytes.size() + 1)); break;
            case 2: bytes.insert(line, bytes.substr(line, end - line)); break;
            case 3: bytes.erase(line, end - line); break;
            default: bytes.replace(line, end - line - (end > line && bytes[end - 1] == '\n' ? 2 : 0),
                                   bigNumbers[pick(std::size(bigNumbers))]); break;
            }
        }
        std::vector<FormulaRecord> records;
        // Receives the page the bytes were read with, which can differ from the one passed in.
        // Encoding again has to use it, or texts could change.
        int page = 0;
        if (!DecodeFormulaLibrary(bytes, Platform::kCodePageWestern, records, nullptr, &page)) {
            continue;
        }
        ++loaded;
        std::vector<FormulaRecord> again;
        ASSERT_TRUE(DecodeFormulaLibrary(EncodeFormulaLibrary(records, page), page, again));
        ASSERT_EQ(again.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            // NaN ranges compare unequal; compare their texts.
            EXPECT_EQ(FormatScopeValue(again[i].scopeMax), FormatScopeValue(records[i].scopeMax));
            // Once the texts agree the ranges are zeroed on both sides, so that == can judge the
            // remaining fields even where a range was NaN.
            again[i].scopeMax = records[i].scopeMax = 0;
            EXPECT_EQ(FormatScopeValue(again[i].scopeMin), FormatScopeValue(records[i].scopeMin));
            again[i].scopeMin = records[i].scopeMin = 0;
            EXPECT_EQ(again[i], records[i]);
        }
    }
    // If every damaged copy were refused, the round trip would never have run.
    EXPECT_GT(loaded, 0u);
}
