// The command line and the instruments offered at start-up: the simulated instrument's settings
// file, named after --simulator or in cfg_internal.ini, reaches the main window's captures.
#include "app/ProgramOptions.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "mainwindow/DuiView.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/mainwindow/WindowOnDoubles.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace Tessaryn {
namespace {

using Testing::PumpUntil;

// Each row holds one command line and what must come out of it. Together the rows show that the
// file name after --simulator is optional: a following --screenshot or ExeReboot is not taken for
// it, and ExeReboot may stand before or after the other arguments without changing the result.
TEST(ProgramOptions, TheCommandLine)
{
    // A relative settings file comes back joined to the working directory, so sim.ini is expected
    // as here / "sim.ini", while /data/square.ini stays as given. The screenshot name is not
    // joined: a.png stays a.png.
    const auto here = std::filesystem::current_path();
    const struct {
        std::vector<std::string> arguments;
        bool simulator;
        std::filesystem::path ini;
        std::string screenshot;
    } cases[] = {
        {{}, false, {}, {}},
        {{"--simulator"}, true, {}, {}},
        {{"--simulator", "sim.ini"}, true, here / "sim.ini", {}},
        {{"--simulator", "/data/square.ini", "--screenshot", "a.png"}, true, "/data/square.ini", "a.png"},
        {{"--simulator", "--screenshot", "a.png"}, true, {}, "a.png"},
        {{"--simulator", "ExeReboot"}, true, {}, {}},
        {{"ExeReboot", "--simulator", "x.ini", "ExeReboot"}, true, here / "x.ini", {}},
    };
    for (const auto& c : cases) {
        const ProgramOptions o = ParseProgramOptions(c.arguments);
        EXPECT_EQ(o.simulator, c.simulator) << c.arguments.size();
        EXPECT_EQ(o.simulatorIni, c.ini);
        EXPECT_EQ(o.screenshot, c.screenshot);
        EXPECT_FALSE(o.help);
    }
    EXPECT_TRUE(ParseProgramOptions({"--help"}).help);
}

// The instrument keeps its configuration between the tests of one process, so TearDown puts the
// default configuration back; otherwise the next test would start with the signals of this one's
// settings file.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        instrument->Replug();
    }
    void TearDown() override
    {
        // The window goes before the instrument is reset and the folder removed, so nothing is
        // still capturing while these change.
        window.reset();
        instrument->Replug();
        instrument->SetConfig(Simulator::InstrumentConfig{});
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path Write(const char* name, const std::string& text)
    {
        // The stream is a temporary: it is closed at the end of this statement, so the text is on
        // disk before the path is returned and read.
        std::ofstream(folder / name) << text;
        return folder / name;
    }
    // The real main window, started as a user does: Start, OK in the connect dialog.
    void OpenWindowAndStart()
    {
        // A fatal failure inside a helper only leaves that helper. The macro also ends this
        // method, so the click below never runs on a window that was not opened.
        ASSERT_NO_FATAL_FAILURE(Testing::OpenWindowOnChannelA(window, factory, *runner));
        ASSERT_TRUE(window->ClickControl(L"btnStart"));
    }

    // One folder per test: the tests of this fixture may run side by side.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string("tessaryn-program-start-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The tests look at the settings through this pointer, as SetUpInstruments changes the same
    // registered instrument. The window is declared last and so destroyed first, before the
    // factory and the runner it works with.
    std::shared_ptr<Simulator::SimulatedInstrument> instrument = Simulator::RegisterSimulatedInstrument();
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

TEST_F(ProgramStart, TheSquareOfTheSettingsFileIsCaptured)
{
    const auto ini = Write("square.ini", "[ChannelA]\nSignal=square\nAmplitude=1.5\nFrequency=1000\n");
    // An empty text means there was nothing to report. No cfg_internal.ini is written in this
    // test, so the settings can come from the command line alone.
    ASSERT_EQ(SetUpInstruments(ParseProgramOptions({"--simulator", ini.string()}), folder / "cfg_internal.ini"), "");
    OpenWindowAndStart();
    // A start ranges first and empties the queues before the run's own frames come.
    std::vector<float> samples;
    // The samples are copied only once three frames were seen, so a failure that reports 0 samples
    // may simply mean too few frames.
    ASSERT_TRUE(PumpUntil([&] {
        return window->FramesSeen() >= 3 && GetScopeStateStore().CopyNewestChannelSamples(0, samples) &&
               samples.size() > 1000;
    })) << "no frames of channel A: " << window->FramesSeen() << " frames, " << samples.size() << " samples";
    // A square: nearly every sample at one of its two levels, both levels present.
    const auto near = [&](double level) {
        // For the level 1.5 this counts the values between 1.35 and 1.65.
        return std::count_if(samples.begin(), samples.end(), [&](float v) { return std::abs(v - level) < 0.15; });
    };
    const auto high = near(1.5), low = near(-1.5);
    // With 1200 samples each level needs more than 300 and both together more than 1080. A sine of
    // the same amplitude would have only about 29 % of its samples this close to its peaks, so it
    // could not pass.
    EXPECT_GT(high, long(samples.size() / 4));
    EXPECT_GT(low, long(samples.size() / 4));
    EXPECT_GT(high + low, long(samples.size() * 9 / 10));
    ASSERT_TRUE(window->ClickControl(L"btnStop"));
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(ProgramStart, TheVersionOfTheSettingsFileIsRefusedWithTheVersionMessage)
{
    // Through cfg_internal.ini this time, with the file beside it.
    Write("version.ini", "[Instrument]\nFirmwareVersion=09090909\n");
    // SimulatorIni is a bare name and is looked up beside this file, not in the working directory.
    const auto cfg = Write("cfg_internal.ini", "[USB]\nSimulator=1\nSimulatorIni=version.ini\n");
    ASSERT_EQ(SetUpInstruments(ParseProgramOptions({}), cfg), "");
    OpenWindowAndStart();
    ASSERT_TRUE(PumpUntil([&] { return !runner->Messages().empty(); }));
    // The whole list is compared, so a second message would fail the test as well.
    EXPECT_EQ(runner->Messages(), std::vector<std::wstring>{GetResourceConfig().GetPromptText(4031)});
    EXPECT_FALSE(window->Connected());
}

TEST_F(ProgramStart, ALineThatCannotBeUsedIsNamedAndLeftOut)
{
    // Amplitude stands on the third line, which is the 3 in the expected text. The line before it
    // must still take effect: the signal becomes a square although its amplitude is left out.
    const auto ini = Write("broken.ini", "[ChannelA]\nSignal=square\nAmplitude=\n");
    const std::string said = SetUpInstruments(ParseProgramOptions({"--simulator", ini.string()}), folder / "none.ini");
    EXPECT_NE(said.find(ini.string() + ":3: Amplitude=: no value"), std::string::npos) << said;
    EXPECT_EQ(instrument->Config().channels[0].signal.kind, Simulator::SignalKind::Square);
    EXPECT_EQ(instrument->Config().channels[0].signal.amplitude, 1.0) << "the demo value";
    EXPECT_EQ(instrument->Config().pacing, Simulator::Pacing::WallClock);
}

TEST_F(ProgramStart, AFolderGivenAsTheFileIsNamedAndTheDemoSignalsRun)
{
    const std::string said = SetUpInstruments(ParseProgramOptions({"--simulator", folder.string()}), folder / "none.ini");
    // The problem is only reported. Set-up still goes on, and the sine shows that no square from
    // another test is left.
    EXPECT_NE(said.find(folder.string() + ": is a folder, not a settings file"), std::string::npos) << said;
    EXPECT_EQ(instrument->Config().channels[0].signal.kind, Simulator::SignalKind::Sine);
    EXPECT_EQ(instrument->Config().pacing, Simulator::Pacing::WallClock);
}

}  // namespace
}  // namespace Tessaryn
