#include "files/WaveTextWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "analysis/SpectrumFrame.h"
#include "core/ScopeStateStore.h"

using namespace Tessaryn;
namespace fs = std::filesystem;

namespace {

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "wavetext-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder()
    {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    std::size_t Entries() const { return std::distance(fs::directory_iterator(path), fs::directory_iterator()); }
    fs::path path;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TextExportAxis Y(int id, const wchar_t* name, bool visible = true)
{
    TextExportAxis a;
    a.channelId = id;
    a.name = name;
    a.visible = visible;
    return a;
}

TextExportAxis X(int id, const wchar_t* name, const wchar_t* unit, double lo, double hi, double vlo, double vhi)
{
    TextExportAxis a;
    a.channelId = id;
    a.name = name;
    a.unit = unit;
    a.minimum = lo;
    a.maximum = hi;
    a.visibleMinimum = vlo;
    a.visibleMaximum = vhi;
    return a;
}

WaveBlock Block(std::vector<float> values, int32_t capacity)
{
    WaveBlock b = WaveBlock::Allocate(capacity);
    std::copy(values.begin(), values.end(), b.Data());
    b.filled = static_cast<int32_t>(values.size());
    return b;
}

// An RFC 4180 reader written apart from the writer: quoted fields, doubled quotes, CR LF.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.empty() && record.empty()) << "last record without CR LF";
    return records;
}

std::string Pad(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }
// A value cell of the text layout: two spaces, the value in 15 columns, a space.
std::string Cell(const std::string& value) { return "  " + Pad(value, 15) + " "; }
const std::string kBlank(18, ' ');

const std::vector<TextExportAxis> kTimeX = {X(0, L"T", L"ms", 0, 8, 2, 4)};
// A, a math trace, C: the math axis gets no column.
const std::vector<TextExportAxis> kScopeY = {Y(2, L"A"), Y(20, L"F1"), Y(4, L"C")};

} // namespace

// The fixed-width text file: header lines, a row per sample with x over the full range and
// the frame's capacity (not the zoomed span), a short column blank below its end.
TEST(WaveTextWriter, TextFileLaysOutTheTableByteForByte)
{
    Folder folder;
    WaveTextWriter w(WaveTextWriter::kViewKindScope);
    w.SetColumns({Block({1.5f, -2.0f, 0.25f}, 4), Block({3.0f}, 4)});
    ASSERT_TRUE(w.OpenFile(folder.path / "a.txt", TextFileFormat::Txt));
    ASSERT_TRUE(w.WriteHeader(kTimeX, kScopeY));
    ASSERT_TRUE(w.WriteRows(0, 100, kTimeX));
    ASSERT_TRUE(w.CloseFile());

    std::string expected = Pad("T", 22) + Pad("A ", 21) + Pad("C", 21) + "\r\n" + Pad("ms", 21) + Pad("A", 21) +
                           Pad("C", 21) + "\r\n";
    expected += "\r\n " + Pad("0.00000000", 15) + "\t" + Cell("1.50000000") + Cell("3.00000000") + "  ";
    expected += "\r\n " + Pad("2.00000000", 15) + "\t" + Cell("-2.00000000") + kBlank + "  ";
    expected += "\r\n " + Pad("4.00000000", 15) + "\t" + Cell("0.25000000") + kBlank + "  ";
    EXPECT_EQ(ReadAll(folder.path / "a.txt"), expected);
    EXPECT_EQ(folder.Entries(), 1u); // no temporary left
}

// Views with no channel column export the header only; a view without Y axes exports nothing.
TEST(WaveTextWriter, HeaderOnlyWithoutChannelColumnsAndNothingWithoutYAxes)
{
    Folder folder;
    WaveTextWriter w;
    const std::vector<TextExportAxis> mathOnly = {Y(20, L"F1"), Y(10, L"A+B")};
    w.SetColumns({});
    ASSERT_TRUE(w.OpenFile(folder.path / "m.txt", TextFileFormat::Txt));
    ASSERT_TRUE(w.WriteHeader(kTimeX, mathOnly));
    ASSERT_TRUE(w.WriteRows(0, 100, kTimeX));
    ASSERT_TRUE(w.CloseFile());
    EXPECT_EQ(ReadAll(folder.path / "m.txt"), "T" + std::string(21, ' ') + "\r\nms" + std::string(19, ' ') + "\r\n");

    ASSERT_TRUE(w.OpenFile(folder.path / "n.txt", TextFileFormat::Txt));
    EXPECT_FALSE(w.WriteHeader(kTimeX, {}));
    w.AbandonFile();
    EXPECT_FALSE(fs::exists(folder.path / "n.txt"));
}

// CSV of a time-domain and a spectrum view, read back by an independent reader, holds the
// same names and values; fields with commas or quotes are quoted.
TEST(WaveTextWriter, CsvOfBothKindsReadsBackAsTheStore)
{
    Folder folder;
    {
        WaveTextWriter w(WaveTextWriter::kViewKindScope);
        const std::vector<TextExportAxis> ys = {Y(2, L"A, \"1\""), Y(3, L"B")};
        w.SetColumns({Block({1.0f, 2.5f}, 2), Block({-0.125f}, 2)});
        ASSERT_TRUE(w.OpenFile(folder.path / "t.csv", TextFileFormat::Csv));
        ASSERT_TRUE(w.WriteHeader(kTimeX, ys));
        ASSERT_TRUE(w.WriteRows(0, 100, kTimeX));
        ASSERT_TRUE(w.CloseFile());
        auto rows = ParseCsv(ReadAll(folder.path / "t.csv"));
        std::vector<std::vector<std::string>> expected = {{"T", "A", "B"},
                                                          {"ms", "A, \"1\"", "B"},
                                                          {"0.00000000", "1.00000000", "-0.12500000"},
                                                          {"4.00000000", "2.50000000", ""}};
        EXPECT_EQ(rows, expected);
    }
    {
        WaveTextWriter w(WaveTextWriter::kViewKindSpectrum);
        auto frame = std::make_shared<SpectrumFrame>();
        frame->channels[1].samples = new float[4]{-10.0f, -20.0f, -30.0f, -40.0f};
        frame->channels[1].count = 4;
        frame->channels[1].capacity = 0; // a loaded frame: no divisor
        const std::vector<TextExportAxis> xs = {X(1, L"Freq", L"kHz", 0, 100, 0, 50)};
        const std::vector<TextExportAxis> ys = {Y(2, L"A", false), Y(3, L"B")};
        w.SetSpectrumColumns(ys, frame);
        ASSERT_TRUE(w.OpenFile(folder.path / "f.csv", TextFileFormat::Csv));
        ASSERT_TRUE(w.WriteHeader(xs, ys));
        ASSERT_TRUE(w.WriteRows(0, 100, xs));
        ASSERT_TRUE(w.CloseFile());
        auto rows = ParseCsv(ReadAll(folder.path / "f.csv"));
        // The hidden A is neither in the header nor in the rows; the first half of B's bins
        // over the visible span.
        std::vector<std::vector<std::string>> expected = {
            {"F", "B"}, {"Freq", "B"}, {"0.00000000", "-10.00000000"}, {"25.00000000", "-20.00000000"}};
        EXPECT_EQ(rows, expected);
    }
}

// Clipboard text: three-space separator, x over the full range and capacity, no text without
// data, half the bins of a spectrum.
TEST(WaveTextWriter, ClipboardText)
{
    WaveTextWriter w(WaveTextWriter::kViewKindScope);
    w.SetColumns({Block({1.0f, 2.0f}, 4)});
    auto text = w.ExportText(kTimeX, {Y(2, L"A")}, "   ");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, Pad("T", 22) + Pad("A", 21) + "\n" + Pad("ms", 21) + Pad("A", 21) + "\n" + "\n" +
                         Pad("0.00000000", 15) + "   " + Cell("1.00000000") + "  " + "\n" + Pad("2.00000000", 15) +
                         "   " + Cell("2.00000000") + "  ");

    w.SetColumns({Block({}, 4)});
    EXPECT_FALSE(w.ExportText(kTimeX, {Y(2, L"A")}, "   "));
    EXPECT_FALSE(w.ExportText(kTimeX, {}, "   "));

    WaveTextWriter s(WaveTextWriter::kViewKindSpectrum);
    auto frame = std::make_shared<SpectrumFrame>();
    frame->channels[0].samples = new float[4096]();
    frame->channels[0].count = 4096;
    s.SetSpectrumColumns({Y(2, L"A")}, frame);
    EXPECT_EQ(s.RowCount(), 2048);
    auto spectrum = s.ExportText({X(1, L"F", L"Hz", 0, 10, 0, 2048)}, {Y(2, L"A")}, "   ");
    ASSERT_TRUE(spectrum);
    EXPECT_EQ(std::count(spectrum->begin(), spectrum->end(), '\n'), 2 + 2048);
    EXPECT_NE(spectrum->find("\n2047.00000000"), std::string::npos);
}

// Columns come from the store's newest frames; a channel without a frame gets blank cells.
TEST(WaveTextWriter, CollectsTheStoresNewestFrames)
{
    ScopeStateStore store;
    const float first[] = {9.0f, 9.0f};
    const float newest[] = {1.0f, 2.0f, 3.0f};
    store.PushChannelPiece(0, first, 2, 2, true);
    store.PushChannelPiece(0, newest, 3, 3, true);
    WaveTextWriter w;
    w.CollectColumns({Y(2, L"A"), Y(5, L"D")}, store);
    EXPECT_EQ(w.RowCount(), 3);
    auto text = w.ExportText(kTimeX, {Y(2, L"A"), Y(5, L"D")}, "");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\n" + Pad("5.33333333", 15) + Cell("3.00000000") + kBlank + "  "), std::string::npos)
        << *text;
}

// Every failure: false, nothing under the new name, an older file intact, no temporary left.
TEST(WaveTextWriter, FailedOrCancelledFilesLeaveNothingBehind)
{
    Folder folder;
    WaveTextWriter w;
    w.SetColumns({Block(std::vector<float>(200000, 1.0f), 200000)});
    const std::vector<TextExportAxis> ys = {Y(2, L"A")};

    EXPECT_FALSE(w.OpenFile(folder.path / "missing" / "a.txt", TextFileFormat::Txt));
    EXPECT_FALSE(w.OpenFile(folder.path / (std::string(300, 'n') + ".txt"), TextFileFormat::Txt));

    const fs::path older = folder.path / "older.txt";
    WriteAll(older, "keep");
    // Cancelled part-way.
    ASSERT_TRUE(w.OpenFile(older, TextFileFormat::Txt));
    ASSERT_TRUE(w.WriteHeader(kTimeX, ys));
    ASSERT_TRUE(w.WriteRows(0, 100, kTimeX));
    w.AbandonFile();
    EXPECT_EQ(ReadAll(older), "keep");

    // A write failing part-way under a file-size limit.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool ok = w.OpenFile(older, TextFileFormat::Csv) && w.WriteHeader(kTimeX, ys) &&
              w.WriteRows(0, w.RowCount(), kTimeX) && w.CloseFile();
    w.AbandonFile();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(older), "keep");

    // A folder that refuses new files (not for a user who ignores permissions).
    const fs::path locked = folder.path / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_FALSE(w.OpenFile(locked / "a.txt", TextFileFormat::Txt));
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(folder.Entries(), 2u); // older.txt and locked only
}
