// The simulated instrument's settings file: signals, identity and the failure switches, each
// seen as the program sees it, through a connection of the USB backend.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/DeviceProtocol.h"
#include "simulator/SimulatedInstrument.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Simulator;

namespace {

// Parses the text over the demo configuration, so a key the text doesn't name keeps its demo
// value. A text that is refused is recorded as a failure together with the parser's message, but
// the instrument is built all the same, because a function that returns a value can't use ASSERT.
std::shared_ptr<SimulatedInstrument> FromIni(const std::string& text)
{
    InstrumentConfig config = InstrumentConfig::Demo();
    std::string error;
    EXPECT_TRUE(ParseInstrumentConfig(text, config, &error)) << error;
    return std::make_shared<SimulatedInstrument>(config);
}

// A status read begun on a fresh connection: done (and how) or still hanging.
struct StatusRead {
    // May be null when the transfer could not be begun, so Ok() tests it before anything else.
    std::shared_ptr<Usb::UsbTransferOp> op;
    // The transfer writes into this buffer through a raw pointer, so the buffer must outlive it
    // and must not be resized. Returning the struct by value is fine, since moving a vector keeps
    // its storage where it is; a copy would get a block that the transfer never fills.
    std::vector<uint8_t> block = std::vector<uint8_t>(SimulatedInstrument::kStatusBlockBytes);
    // False has three causes: no transfer, one that is still pending, and one that ended in
    // failure. A test that has to tell a hang from an error must therefore look at IsDone() as
    // well.
    bool Ok() const
    {
        int length = 0;
        return op && op->IsDone() && op->Result(length);
    }
};

// Only begins the read and never waits, so that the caller can see whether the transfer was done
// straight away or is left hanging.
StatusRead ReadStatus(Usb::IUsbConnection& connection)
{
    StatusRead read;
    read.op = connection.BeginBulk(EP_STATUS_IN, read.block.data(), SimulatedInstrument::kStatusBlockBytes);
    return read;
}

} // namespace

// Every block builds its own instrument, backend and connection, so the failures used up or
// switched on in one block can't reach the next.
TEST(SimulatorSettingsFile, FailureSwitchesActAsTheirCalls)
{
    {
        SCOPED_TRACE("failing transfers: skip one, fail two at once, then answer again");
        // With FailSkip=1 and FailTransfers=2 the four status reads below go: first answered,
        // second and third failed, fourth answered.
        auto instrument = FromIni("[Failures]\nFailTransfers=2\nFailEndpoint=0x84\nFailSkip=1\nFailMode=error\n");
        SimulatorBackend backend(instrument);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(ReadStatus(*connection).Ok());
        for (int i = 0; i < 2; ++i) {
            StatusRead failed = ReadStatus(*connection);
            // The failed read must be finished, not pending: a hanging transfer would give Ok()
            // false too, and would pass for the error that FailMode asks for.
            ASSERT_TRUE(failed.op && failed.op->IsDone());
            EXPECT_FALSE(failed.Ok());
        }
        EXPECT_TRUE(ReadStatus(*connection).Ok());
    }
    {
        SCOPED_TRACE("stops answering: transfers hang until cancelled");
        // With 0 the switch is already in force for the very first transfer on the connection.
        auto instrument = FromIni("[Failures]\nStopAnsweringAfter=0\n");
        SimulatorBackend backend(instrument);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        StatusRead hanging = ReadStatus(*connection);
        ASSERT_TRUE(hanging.op);
        EXPECT_FALSE(hanging.op->IsDone());
        // Cancelling is what ends the hanging transfer: Wait then reports it as finished, while
        // Ok() stays false because it ended without a result.
        hanging.op->Cancel();
        EXPECT_TRUE(hanging.op->Wait(-1));
        EXPECT_FALSE(hanging.Ok());
        // A new configuration without the switch answers again.
        instrument->SetConfig(InstrumentConfig::Demo());
        // Uses the connection opened before the change: recovery needs no new opening.
        EXPECT_TRUE(ReadStatus(*connection).Ok());
    }
    {
        SCOPED_TRACE("unplugged after the first opening, not before");
        auto instrument = FromIni("[Failures]\nUnplugAfter=0\n");
        SimulatorBackend backend(instrument);
        // The device must still be listed here even with UnplugAfter=0, or there would be nothing
        // to open. The opening is what sets the unplugging off, and both the list and the
        // connection already held then show it.
        EXPECT_EQ(backend.DeviceCount(), 1);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        EXPECT_EQ(backend.DeviceCount(), 0);
        EXPECT_FALSE(connection->IsConnected());
    }
    {
        SCOPED_TRACE("stuck: never ready; a version of the file's own");
        // The version is written as eight hex digits with the highest byte first, and the status
        // block holds it lowest byte first: 09080706 is read back as 6, 7, 8, 9.
        auto instrument = FromIni("[Instrument]\nFirmwareVersion=09080706\n[Failures]\nStuck=1\n");
        SimulatorBackend backend(instrument);
        auto connection = backend.Open(0);
        ASSERT_TRUE(connection);
        StatusRead read = ReadStatus(*connection);
        // Being stuck concerns the reported state alone: the transfer itself still succeeds and
        // delivers a full block.
        ASSERT_TRUE(read.Ok());
        EXPECT_EQ(read.block[STATUS_STATE], SimulatedInstrument::kStateBusy);
        EXPECT_EQ(std::vector<uint8_t>(read.block.begin() + STATUS_VERSION, read.block.begin() + STATUS_VERSION + 4),
                  (std::vector<uint8_t>{6, 7, 8, 9}));
    }
}

namespace {

// A folder of its own for the files of a test, gone at its end.
class SettingsFolder {
public:
    // Named after the running test, so it can only be made inside one, where current_test_info()
    // is not null. Two objects in the same test would share one folder, and the first to go would
    // delete it for both. Anything left behind by an earlier run that broke off is removed before
    // the folder is made.
    SettingsFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 (std::string("tessaryn-simulator-settings-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~SettingsFolder() { std::filesystem::remove_all(m_path); }
    // Every call writes the same sim.ini, so a second call replaces the first text; read a file
    // before writing the next.
    std::filesystem::path Write(const std::string& text) const
    {
        const auto file = m_path / "sim.ini";
        // Binary mode keeps line ends and odd bytes exactly as the test gives them. The temporary
        // stream is closed at the end of this statement, so the text is in the file before the
        // path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Every setting of a configuration as text, to compare two whole.
std::string Describe(const InstrumentConfig& c)
{
    // A setting that is not printed here is invisible to the tests that compare configurations, so
    // a new field must be added to this text too. The uint8_t values are cast to int because a
    // stream would print them as characters.
    std::ostringstream out;
    out << int(c.pacing) << ' ' << c.deviceName << ' ' << c.hardwareId;
    for (uint8_t b : c.firmwareVersion) out << ' ' << int(b);
    for (const ChannelSetup& ch : c.channels) {
        const SignalSpec& s = ch.signal;
        out << "\n" << SignalKindName(s.kind) << ' ' << s.amplitude << ' ' << s.offset << ' ' << s.frequency << ' '
            << s.phaseDegrees << ' ' << s.duty << ' ' << s.noise << ' ' << s.seed << ' ' << s.bitRate << ' '
            << s.address << ' ' << s.lowLevel << ' ' << s.highLevel << ' ' << s.gapBits << ' ' << ch.probeFactor
            << " [" << std::string(s.payload.begin(), s.payload.end()) << "]";
        // The letters keep the two lists apart: a single 0.5 among the amplitudes gives "a0.5",
        // among the duties "d0.5".
        for (double a : s.amplitudes) out << " a" << a;
        for (double d : s.duties) out << " d" << d;
    }
    const FailureSetup& f = c.failures;
    out << "\n" << f.stopAnsweringAfter << ' ' << f.unplugAfter << ' ' << f.failTransfers << ' ' << int(f.failEndpoint)
        << ' ' << f.failSkip << ' ' << int(f.failMode) << ' ' << f.stuck;
    return out.str();
}

} // namespace

// A file that cannot be read at all leaves the demo signals whole. Only a regular file is
// read, and only up to a size no settings file needs: a device that never ends or a pipe that
// nobody writes is named at once, without a wait.
TEST(SimulatorSettingsFile, AFileThatCannotBeReadGivesTheDemoSignalsAndSaysWhy)
{
    const SettingsFolder folder;
    const std::filesystem::path fifo = folder.Path() / "fifo.ini";
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would wait
    // forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path large = folder.Path() / "large.ini";
    {
        // 99 characters and a line end are 100 bytes, times 100000 lines makes the 10000000 bytes
        // named in the expected message, well above the limit of 1048576. The enclosing braces
        // close the stream, so the whole size is on disk before the file is read.
        std::ofstream out(large, std::ios::binary);
        const std::string line(99, 'x');
        for (int i = 0; i < 100000; ++i) out << line << '\n'; // 10 MB of junk lines
    }
    const struct {
        const char* what;
        std::filesystem::path path;
        const char* said;
    } cases[] = {
        {"missing", folder.Path() / "none.ini", "cannot be read"},
        {"a folder", folder.Path(), "is a folder, not a settings file"},
        {"a device without end", "/dev/zero", "is a device, not a settings file"},
        {"a pipe nobody writes", fifo, "is a pipe (FIFO), not a settings file"},
        {"10 MB", large, "is 10000000 bytes long, larger than any settings file (at most 1048576)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs on a thread of its own so that a reader that blocks becomes a failed case after 5
        // seconds instead of stopping the whole test program.
        auto reading = std::async(std::launch::async, [&] { return ReadSimulatorSettings(c.path); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // The failure is recorded without leaving the test, since get() below still waits for
            // the reader, as would the future's destructor. Opening the pipe's writing end without
            // blocking and closing it again releases a reader stuck there; if no reader has it
            // open, the open fails at once.
            ADD_FAILURE() << "still reading";
            // A reader blocked on the pipe gets its end of file.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        const SimulatorSettings read = reading.get();
        EXPECT_EQ(read.error, c.path.string() + ": " + c.said + "; the demo signals are used");
        EXPECT_EQ(Describe(read.config), Describe(InstrumentConfig::Demo()));
    }
}

// However many lines are bad, the first 20 are said and the rest counted; a long line is
// shortened, and what the file holds never reaches the terminal as control bytes.
TEST(SimulatorSettingsFile, WhatIsSaidOfBadLinesIsShortAndSafeForATerminal)
{
    const SettingsFolder folder;
    std::string junk = "[ChannelA]\n";
    // A line is 5010 characters and a line end, 5011 bytes. After the heading's 11 bytes the loop
    // adds 200 of them, 1002211 bytes in all: enough bad lines to be cut short, yet under the
    // 1048576 bytes at which the file would be refused unread.
    const std::string longLine = "Amplitude=" + std::string(5000, '7');
    while (junk.size() < 1000000) junk += longLine + "\n";
    const auto file = folder.Write(junk);
    const SimulatorSettings read = ReadSimulatorSettings(file);
    std::vector<std::string> lines;
    std::istringstream in(read.error);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Takes off the 11 bytes of the heading line and divides by the length of a line: 1002200 /
    // 5011 = 200, so the last line said is "and 180 more".
    const size_t bad = (junk.size() - 11) / (longLine.size() + 1);
    // Must stop the test when it fails, because the lines are indexed up to 21 below.
    ASSERT_EQ(lines.size(), 22u) << "a heading, 20 problems and the count of the others";
    EXPECT_EQ(lines[0], file.string() + ": " + std::to_string(bad) + " lines are not used, the rest is:");
    EXPECT_EQ(lines[1], file.string() + ":2: Amplitude=" + std::string(70, '7') + "...: not a number");
    EXPECT_EQ(lines[21], "and " + std::to_string(bad - 20) + " more");

    // Mixes control bytes, bytes that are not valid UTF-8, an encoded control character (U+009B),
    // a harmless micro sign and a sequence that breaks off. The literal is split before "2J"
    // because the hex escape would otherwise swallow the 2 as a further digit.
    const SimulatorSettings bytes = ReadSimulatorSettings(folder.Write(
        "[ChannelA]\nAmplitude=\x1B]0;title\x07\x1B[31mred\nOffset=\xFF\xC0\xAF \xC2\x9B" "2J \xC2\xB5V \xE2\x82\n"));
    EXPECT_NE(bytes.error.find(":2: Amplitude=\\x1B]0;title\\x07\\x1B[31mred: not a number"), std::string::npos)
        << bytes.error;
    EXPECT_NE(bytes.error.find(":3: Offset=\\xFF\\xC0\\xAF \\u009B2J \xC2\xB5V \\xE2\\x82: not a number"), std::string::npos)
        << bytes.error;
    // Bytes from 0x80 up are allowed here, since the micro sign needs them; the line end is the
    // one control byte permitted, as it separates the messages.
    for (const char c : bytes.error) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE((u >= 0x20 && u != 0x7F) || c == '\n') << "byte " << int(u);
    }
}

// The lines of one bus line up only with the same timing; those that differ are said, while
// the file is taken all the same.
TEST(SimulatorSettingsFile, LinesOfOneBusThatDisagreeAreSaid)
{
    const SettingsFolder folder;
    // A channel's unnamed keys keep their demo values, which is where the other number of a pair
    // comes from: in the first case ChannelA still has 9600 baud and 2 bytes. On the CAN pair a
    // payload of equal length but other content is already a difference, while SPI lines need only
    // the same number of bytes.
    const struct {
        const char* text;
        const char* said; // empty: nothing is said
    } cases[] = {
        {"[ChannelA]\nSignal=spi-clock\n[ChannelB]\nSignal=spi-data\nPayload=01 02 03 04\nBitRate=1e6\n",
         "ChannelA (spi-clock) and ChannelB (spi-data), lines of one bus, differ in BitRate (9600 and 1000000) and "
         "the number of bytes of Payload or Text (2 and 4): they do not line up"},
        {"[ChannelA]\nSignal=i2c-scl\n[ChannelD]\nSignal=i2c-sda\nGapBits=40\n",
         "ChannelA (i2c-scl) and ChannelD (i2c-sda), lines of one bus, differ in GapBits (16 and 40)"},
        {"[ChannelB]\nSignal=can-high\nAddress=0x123\n[ChannelC]\nSignal=can-low\n",
         "ChannelB (can-high) and ChannelC (can-low), lines of one bus, differ in Address (0x123 and 0x050)"},
        {"[ChannelB]\nSignal=can-high\nText=ab\n[ChannelC]\nSignal=can-low\n",
         "ChannelB (can-high) and ChannelC (can-low), lines of one bus, differ in Payload"},
        // Two data lines of one SPI bus carry bytes of their own, as many on each.
        {"[ChannelA]\nSignal=spi-clock\nPayload=01 02\nBitRate=1e6\n[ChannelB]\nSignal=spi-data\nPayload=A5 5A\n"
         "BitRate=1e6\n[ChannelC]\nSignal=spi-data\nPayload=FF 00\nBitRate=1e6\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto file = folder.Write(c.text);
        const SimulatorSettings read = ReadSimulatorSettings(file);
        // An empty expectation means that nothing at all may be said; the comparison of the
        // settings is skipped for it.
        if (*c.said == 0) {
            EXPECT_EQ(read.error, "");
            continue;
        }
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix: the expected text may stop before the message does.
        EXPECT_EQ(read.error.rfind(file.string() + ": " + c.said, 0), 0u) << read.error;
        InstrumentConfig expected = InstrumentConfig::Demo();
        // The same text parsed directly must succeed and give the same settings, which shows that
        // the disagreement is only reported and changes nothing.
        ASSERT_TRUE(ParseInstrumentConfig(c.text, expected, nullptr));
        EXPECT_EQ(Describe(read.config), Describe(expected));
    }
}

// What the comments of the example file promise: a channel's own Seed comes first wherever the
// instrument's stands, and a Text in quotes keeps the spaces at its ends.
TEST(SimulatorSettingsFile, AChannelsOwnSeedComesFirstAndQuotesKeepSpaces)
{
    InstrumentConfig config = InstrumentConfig::Demo();
    // The instrument's seed stands after ChannelA's own and before ChannelC's, so both orders are
    // covered: 5 and 7 stay, and 9 goes to B and D, which have none.
    ASSERT_TRUE(ParseInstrumentConfig("[ChannelA]\nSeed=5\n[Instrument]\nSeed=9\n[ChannelC]\nSeed=7\n"
                                      "Text=\"  two spaces  \"\n[ChannelD]\nText=  Hi  \n",
                                      config, nullptr));
    EXPECT_EQ(config.channels[0].signal.seed, 5u);
    EXPECT_EQ(config.channels[1].signal.seed, 9u);
    EXPECT_EQ(config.channels[2].signal.seed, 7u);
    EXPECT_EQ(config.channels[3].signal.seed, 9u);
    const auto text = [&](size_t c) {
        return std::string(config.channels[c].signal.payload.begin(), config.channels[c].signal.payload.end());
    };
    EXPECT_EQ(text(2), "  two spaces  ");
    EXPECT_EQ(text(3), "Hi");
}

// Each line that cannot be used is said with its file and line, and left out: its key keeps
// the demo value, while the file's good lines (`good`, the same lines without the bad one)
// apply.
TEST(SimulatorSettingsFile, EveryLineThatIsNotUsedIsSaidAndLeftOut)
{
    const SettingsFolder folder;
    const struct {
        const char* text;
        int line;
        const char* said;
        // Cases that give no fourth value expect the plain demo configuration, as an empty text
        // changes nothing.
        const char* good = "";
    } cases[] = {
        {"[ChannelA]\nFrequency=-5\n", 2, "out of range (above 0, at most 100000000)"},
        {"[ChannelA]\nAmplitude=1e9\n", 2, "out of range (0 to 1000000)"},
        {"[ChannelC]\nBitRate=-9600\n", 2, "out of range (1 to 40000000)"},
        {"[ChannelA]\nAddress=0x80\nSignal=i2c-sda\n", 2, "an I2C address is 0 to 0x7F", "[ChannelA]\nSignal=i2c-sda\n"},
        {"[ChannelA]\nSignal=can-high\nAddress=0x800\n", 3, "out of range (0 to 2047)", "[ChannelA]\nSignal=can-high\n"},
        {"[ChannelD]\nPayload=1 2 3 4 5 6 7 8 9\nSignal=can-low\n", 2, "a CAN frame carries at most 8 bytes",
         "[ChannelD]\nSignal=can-low\n"},
        {"[ChannelA]\nFrequncy=5\nAmplitude=0.5\n", 2, "\"Frequncy\" is not a key of [ChannelA]",
         "[ChannelA]\nAmplitude=0.5\n"},
        {"[Channel D]\n", 1, "not a section of these settings"},
        {"[Channel D]\nAmplitude=0.5\n[ChannelD]\nAmplitude=0.25\n", 2, "in [Channel D], which is not a section",
         "[ChannelD]\nAmplitude=0.25\n"},
        {"[ChannelA\n", 1, "a section name without its closing \"]\""},
        {"Frequency=5\n[ChannelA]\nFrequency=7\n", 1, "a key before any section", "[ChannelA]\nFrequency=7\n"},
        {"[Failures]\nFailTransfer=3\n", 2, "\"FailTransfer\" is not a key of [Failures]"},
        {"[Failures]\nFailEndpoint=0x85\n", 2, "not 0 (any), 0x02, 0x84 or 0x86"},
        {"[Failures]\nStuck=2\n", 2, "not 0 or 1"},
        {"[Failures]\nUnplugAfter=-1\n", 2, "out of range (0 to 86400)"},
        {"[Instrument]\nPacing=fast\n", 2, "not \"wallclock\" or \"free\""},
        {"[Instrument]\nFirmwareVersion=0102030\n", 2, "not eight hex digits"},
        {"[ChannelA]\nSignal=sine ; the default\n", 2, "not a signal kind"},
        {"[ChannelA]\nsine\n", 2, "not a key=value line, a [section] or a comment"},
        {"[ChannelA]\nAmplitude=\n", 2, "no value"},
        {"[ChannelA]\nAmplitude=lots\n", 2, "not a number"},
        {"[ChannelA]\nOffset=+-1\n", 2, "not a number"},
        {"[ChannelB]\nDuty=0.3 1.5\n", 2, "\"1.5\": out of range (0 to 1)"},
        {"[ChannelA]\nProbe=0\n", 2, "out of range (above 0, at most 10000)"},
        {"[ChannelC]\nGapBits=0\n", 2, "out of range (1 to 100000)"},
        {"[ChannelA]\nSeed=-1\n", 2, "out of range"},
        {"[ChannelA]\nPhase=720\n", 2, "out of range (-360 to 360)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto file = folder.Write(c.text);
        const SimulatorSettings read = ReadSimulatorSettings(file);
        const std::string where = file.string() + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(read.error.rfind(file.string() + ": ", 0), 0u) << read.error;
        // The line end in front requires the problem to start a line of its own below the heading,
        // with the right file and line number.
        EXPECT_NE(read.error.find("\n" + where), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(c.said), std::string::npos) << read.error;
        InstrumentConfig expected = InstrumentConfig::Demo();
        // Also guards the table: a `good` text that is itself refused stops the test instead of
        // serving as the expected result.
        ASSERT_TRUE(ParseInstrumentConfig(c.good, expected, nullptr));
        // Compares the whole configuration, so a bad line that spills over into another key or
        // channel is noticed as well.
        EXPECT_EQ(Describe(read.config), Describe(expected));
    }
}

TEST(SimulatorSettingsFile, CommentsAreWholeLinesAndAByteOrderMarkIsSkipped)
{
    const SettingsFolder folder;
    // The mark stands directly before the first section and must not hide it, and the lines end in
    // CR LF in one part and LF in the other. A comment sign inside a value belongs to the value,
    // so the text stays "Price #1; ok", with no carriage return at its end.
    const SimulatorSettings read = ReadSimulatorSettings(folder.Write(
        "\xEF\xBB\xBF[ChannelC]\r\n  ; a comment\r\n# another\r\nText=Price #1; ok\r\nSignal=uart\r\n"
        "[ChannelB]\nDuty=0.3 0.3 0.6\nAmplitude=1.5\n"));
    EXPECT_TRUE(read.error.empty()) << read.error;
    const std::vector<uint8_t> text = read.config.channels[2].signal.payload;
    EXPECT_EQ(std::string(text.begin(), text.end()), "Price #1; ok");
    // A list keeps its order and its repeated values.
    EXPECT_EQ(read.config.channels[1].signal.duties, (std::vector<double>{0.3, 0.3, 0.6}));
    EXPECT_EQ(read.config.channels[1].signal.amplitude, 1.5);
    EXPECT_TRUE(read.config.channels[1].signal.amplitudes.empty()) << "one value is no list";

    // Several lines left out: each is said, in line order.
    const auto file = folder.Write("[ChannelA]\nFrequency=0\nAmplitude=2\nNoise=-1\n");
    const SimulatorSettings two = ReadSimulatorSettings(file);
    EXPECT_EQ(two.error, file.string() + ": 2 lines are not used, the rest is:\n" + file.string() +
                             ":2: Frequency=0: out of range (above 0, at most 100000000)\n" + file.string() +
                             ":4: Noise=-1: out of range (0 to 1000000)");
    EXPECT_EQ(two.config.channels[0].signal.amplitude, 2.0);
}
