// The logic view's text exports: the fixed-column text, CSV and clipboard text of the level
// strings.
#include "files/WaveTextWriter.h"
#include "core/TimeBaseTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace Tessaryn;
namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "logictext-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Pad(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// Channels A and C on (Y axes A, C and a math axis), rate index 0, limit 3.
LogicTable Table()
{
    LogicTable t;
    t.timeUnit = L"ms";
    t.yChannelIds = {2, 4, 20};
    t.levels = {"101", "", "011", ""};
    t.sampleLimit = 3;
    return t;
}

} // namespace

TEST(LogicTextExport, TextFileHasTheFixedColumns)
{
    Folder f;
    ASSERT_TRUE(WriteLogicTable(f.path / "run1.txt", TextFileFormat::Txt, Table(), {}));
    const std::string expected = "ms" + std::string(21, ' ') + "A " + std::string(19, ' ') + "C" +
                                 std::string(19, ' ') + "\r\n" + Pad("0.000200", 21) + Pad("10", 21) + "\r\n" +
                                 Pad("0.000400", 21) + Pad("01", 21) + "\r\n" + Pad("0.000600", 21) +
                                 Pad("11", 21) + "\r\n";
    EXPECT_EQ(Read(f.path / "run1.txt"), expected);
}

// A short string stays aligned under its name with blanks; rows end at the longest string
// when that is shorter than the limit; a limit of 0 gives the header only.
TEST(LogicTextExport, ShortStringsStayAlignedAndRowsEndAtTheData)
{
    Folder f;
    LogicTable t = Table();
    t.levels = {"1", "", "011", ""};
    t.sampleLimit = 10;
    EXPECT_EQ(LogicRowCount(t), 3);
    ASSERT_TRUE(WriteLogicTable(f.path / "a.csv", TextFileFormat::Csv, t, {}));
    EXPECT_EQ(Read(f.path / "a.csv"), "ms,A,C\r\n0.000200,1,0\r\n0.000400,,1\r\n0.000600,,1\r\n");
    const std::string clip = LogicClipboardText(t);
    EXPECT_EQ(clip, "ms" + std::string(13, ' ') + "A  C \n" + "\n" + Pad("0.00020000", 15) + "10" + "\n" +
                        Pad("0.00040000", 15) + " 1" + "\n" + Pad("0.00060000", 15) + " 1" + "\n");
    t.sampleLimit = 0;
    EXPECT_EQ(LogicRowCount(t), 0);
    t.sampleLimit = -5;
    EXPECT_EQ(LogicClipboardText(t), "ms" + std::string(13, ' ') + "A  C \n\n");
}

TEST(LogicTextExport, ClipboardTimeFollowsTheSampleRate)
{
    LogicTable t = Table();
    t.sampleRateIndex = 5;
    const std::string clip = LogicClipboardText(t);
    EXPECT_EQ(clip.substr(clip.find("\n\n") + 2, 15), Pad("0.01000000", 15));
    EXPECT_EQ(DigitalSampleRate(9), 10'000'000);
}

// Progress every 1000 rows in thousandths; a cancel leaves nothing and keeps an older file.
TEST(LogicTextExport, ProgressAndCancel)
{
    Folder f;
    LogicTable t = Table();
    t.levels = {std::string(2500, '1'), "", "", ""};
    t.sampleLimit = 2500;
    std::vector<int64_t> seen;
    ASSERT_TRUE(WriteLogicTable(f.path / "p.txt", TextFileFormat::Txt, t, [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 1000);
        seen.push_back(done);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 400, 800}));

    std::ofstream(f.path / "old.txt") << "older";
    EXPECT_FALSE(WriteLogicTable(f.path / "old.txt", TextFileFormat::Txt, t,
                                 [](int64_t done, int64_t) { return done < 400; }));
    EXPECT_EQ(Read(f.path / "old.txt"), "older");
    EXPECT_FALSE(WriteLogicTable(f.path / "missing" / "x.txt", TextFileFormat::Txt, t, {}));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.path), fs::directory_iterator()), 2);
}
