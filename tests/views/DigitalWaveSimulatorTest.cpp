// The logic view at the end of the real path: the acquisition stage reads a square wave from
// the simulated instrument, the analogue-to-logic stage turns it into levels, the view reduces
// them; every edge of the wave reaches the display string.
#include "ScopeViewTestSupport.h"

#include "device/DataProcessAdapter.h"
#include "device/ScopeDevice.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"
#include "views/DigitalLogical.h"
#include "views/DigitalWaveView.h"

#include <thread>

namespace Tessaryn::UI::Testing {
namespace {

constexpr int kTimeBase = 10;
const char* const kEvent = "PauseData-logic-view-test";

// Level changes along a string of '0'/'1' (anything else ends it).
int Edges(const std::string& s)
{
    int n = 0;
    for (std::size_t i = 1; i < s.size() && (s[i] == '0' || s[i] == '1'); ++i) n += s[i] != s[i - 1] ? 1 : 0;
    return n;
}

TEST(DigitalWaveSimulator, KnownSquareWaveGivesItsEdges)
{
    Kit::MessageDispatcher::Instance().BindGuiThread();
    Tessaryn::Testing::SimulatedDriver usb{50};
    ASSERT_TRUE(usb.opened);
    Simulator::SignalSpec square;
    square.kind = Simulator::SignalKind::Square;
    square.amplitude = 1.0;
    square.frequency = 2000.0;
    usb.instrument->SetChannel(0, {square, 1.0});

    ScopeStateStore store;
    COscControl hub;
    Tessaryn::Testing::SetUpChannels(store, {{0, 13}}, kTimeBase, false); // A at +-2 V
    DigitalOptions options;
    options.channels[0].threshold = 0.0; // the middle of the square
    store.SetSection<STORE_DIGITAL_OPTIONS>(options);

    CDataProcessAdapter acquisition(hub, store, &usb.holder, kEvent);
    acquisition.Device().statusWaitLimitMs = 500;
    acquisition.Device().powerStepPauseMs = 0;
    CDigitalLogical stage(&hub, &store);
    CDigitalWaveView view(1, MODE_DIGITAL, store, hub);
    RecordingSurfaces surfaces;
    view.SetSurfaceFactory(surfaces.Factory());
    view.BuildAxes();
    view.OnSize(800, 600);
    view.OnShowWindow(true);
    Tessaryn::Testing::HubObserver watch(hub, kGenerous);
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &stage, &view, &watch}) hub.Subscribe(s, true);

    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(watch.WaitCount(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY, 3));
    ASSERT_TRUE(watch.StopRun());
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&watch, &view, &stage, &acquisition}) hub.Unsubscribe(s, true);

    // The levels the view drew from: edges half a period apart.
    const std::string levels = store.GetLevelString(0);
    ASSERT_GT(levels.size(), 100u);
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (levels[i] != levels[i - 1]) at.push_back(i);
    ASSERT_GE(at.size(), 3u);
    const double half = double(at.back() - at.front()) / double(at.size() - 1);
    for (std::size_t k = 1; k < at.size(); ++k) EXPECT_NEAR(double(at[k] - at[k - 1]), half, 0.05 * half + 1.0);

    // Every edge reaches the display string, each once (the record is the frame).
    options.sampleLimit = int(levels.size());
    store.SetSection<STORE_DIGITAL_OPTIONS>(options);
    const OscMessage replay = MakeMessage(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
    view.OnMessage(&replay);
    EXPECT_EQ(Edges(view.DisplayString(0)), int(at.size()));
    EXPECT_TRUE(view.DisplayString(1).empty());
}

} // namespace
} // namespace Tessaryn::UI::Testing
