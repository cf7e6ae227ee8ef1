// The math channels inside the program, on the kit without a display: the main window fills
// the store's formula library from the user's library file when it is made, and shows a
// refused file once it is up; a built-in operation and a user formula checked through the
// menu are computed for every frame of a simulated run and drawn by the time-domain view.
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "core/UserDataFolder.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/ViewHosting.h"
#include "math/DialogCreateFormula.h"
#include "math/DigitalDialog.h"
#include "math/FormulaLibraryFile.h"
#include "math/FormulaLibraryLock.h"
#include "platform/kit/CaretEdit.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/RecordingCanvas.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "views/ScopeView.h"
#include "views/ViewSurface.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace Tessaryn {
namespace {

namespace fs = std::filesystem;
using Testing::PumpUntil;

// What a time-domain view of the main window holds and draws; its drawing goes to recording
// canvases from the moment this is made. The view must outlive the calls below.
class ScopeViewInspection {
public:
    explicit ScopeViewInspection(Kit::CWindowWnd* view) : state_(std::make_shared<State>())
    {
        state_->view = dynamic_cast<UI::CScopeView*>(view);
        if (!state_->view)
            return;
        // The canvases stay with the view's factory for as long as either needs them.
        state_->view->SetSurfaceFactory([state = state_](int w, int h) -> std::unique_ptr<UI::IViewSurface> {
            auto canvas = std::make_shared<RecordingCanvas>(w, h);
            std::lock_guard lock(state->mutex);
            state->canvases.push_back(canvas);
            return std::make_unique<Surface>(canvas);
        });
    }
    bool IsScopeView() const { return state_->view != nullptr; }

    // Whether the view's newest display data holds channels A and B with B's square wave in
    // it, and the math channels `sumId` (built-in A+B) and `formulaId` (a formula computing
    // 2*A-B) equal to those sample by sample. `failure` says what differs.
    bool MathMatchesChannels(std::int32_t sumId, std::int32_t formulaId, std::string& failure) const
    {
        UI::CScopeView& view = *state_->view;
        std::lock_guard lock(view.ViewLock());
        const UI::BlockMap& map = view.DisplayMap();
        auto block = [&](int id) -> const WaveBlock* {
            auto it = map.find(id);
            return it != map.end() && it->second.samples && it->second.filled > 0 ? &it->second : nullptr;
        };
        const WaveBlock *a = block(CH_A), *b = block(CH_B), *sum = block(sumId), *formula = block(formulaId);
        if (!a || !b || !sum || !formula) {
            failure = "a channel has no data";
            return false;
        }
        if (sum->filled != a->filled || formula->filled != std::min(a->filled, b->filled)) {
            failure = "lengths differ";
            return false;
        }
        float peakB = 0.0f;
        for (int i = 0; i < a->filled; ++i) {
            const float av = a->samples[i], bv = b->samples[i];
            peakB = std::max(peakB, std::fabs(bv));
            if (std::fabs(sum->samples[i] - (av + bv)) > 1e-5f) {
                failure = "A+B differs at sample " + std::to_string(i);
                return false;
            }
            if (std::fabs(formula->samples[i] - (2.0f * av - bv)) > 1e-4f) {
                failure = "the formula differs at sample " + std::to_string(i);
                return false;
            }
        }
        failure = peakB < 0.2f ? "no square wave on B" : "";
        return failure.empty();
    }

    // Whether the view drew a curve with at least `points` points in the colour of the
    // channel's axis.
    bool DrewCurveOf(std::int32_t channelId, std::size_t points) const
    {
        UI::CScopeView& view = *state_->view;
        ArgbColor colour = 0;
        {
            std::lock_guard lock(view.ViewLock());
            const auto& axes = view.YAxes();
            auto it = std::find_if(axes.begin(), axes.end(), [&](const auto& y) { return y->sourceId == channelId; });
            if (it == axes.end())
                return false;
            colour = (*it)->Argb() | 0xFF000000u;
        }
        std::lock_guard lock(state_->mutex);
        for (const auto& canvas : state_->canvases)
            for (const CanvasCall& call : canvas->CallsOf("DrawLines"))
                if (call.color == colour && call.numbers.size() >= 2 * points)
                    return true;
        return false;
    }

private:
    struct Surface : UI::IViewSurface {
        explicit Surface(std::shared_ptr<RecordingCanvas> c) : canvas(std::move(c)) {}
        ICanvas& Canvas() override { return *canvas; }
        ArgbImage TakeImage() override { return ArgbImage(canvas->Width(), canvas->Height(), 0xFFFFFFFF); }
        std::shared_ptr<RecordingCanvas> canvas;
    };
    struct State {
        UI::CScopeView* view = nullptr;
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<RecordingCanvas>> canvases;
    };
    std::shared_ptr<State> state_;
};

std::shared_ptr<Simulator::SimulatedInstrument> Instrument()
{
    static auto instrument = Simulator::RegisterSimulatedInstrument();
    return instrument;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<FormulaRecord> StoreLibrary()
{
    std::lock_guard lock(FormulaLibraryMutex());
    return GetScopeStateStore().FormulaLibrary();
}

// A user data folder of the test's own, the scripted person and the program's own views.
class MathInTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        Instrument()->Replug();
        folder = fs::temp_directory_path() / ("tessaryn_math_program_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        SetUserDataFolderOverride(folder);
        RegisterProgramViews(factory);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
    }
    void TearDown() override
    {
        window.reset();
        Kit::MessageDispatcher::Instance().ProcessPending();
        SetUserDataFolderOverride(std::nullopt);
        fs::remove_all(folder);
        Instrument()->Replug();
    }
    // The main window as the program makes it; its constructor reads the library.
    void MakeWindow()
    {
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    }
    void WriteLibrary(const std::string& bytes)
    {
        fs::create_directories(folder);
        std::ofstream(UserMathOpsPath(), std::ios::binary) << bytes;
    }

    fs::path folder;
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

const FormulaRecord kPower{20, L"Power", 4, -4, 0x00FF00FFu, L"", L"Watt", L"W", L"A*B"};
const FormulaRecord kRatio{23, L"Ratio", 10, -10, 0x0000FF00u, L"", L"", L"", L"A/(B+3)"};

// ---- start-up

TEST_F(MathInTheProgram, TheWindowStartsWithTheFormulasOfTheLibraryFile)
{
    ASSERT_TRUE(SaveUserMathOps({kPower, kRatio}));
    MakeWindow();
    EXPECT_EQ(StoreLibrary(), (std::vector<FormulaRecord>{kPower, kRatio}));
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_TRUE(runner->Messages().empty());
}

TEST_F(MathInTheProgram, NoLibraryFileIsAnEmptyLibraryWithoutAMessage)
{
    {
        // Whatever an earlier window had is not kept.
        std::lock_guard lock(FormulaLibraryMutex());
        GetScopeStateStore().FormulaLibrary() = {kPower};
    }
    MakeWindow();
    EXPECT_TRUE(StoreLibrary().empty());
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_TRUE(runner->Messages().empty());
    EXPECT_FALSE(fs::exists(folder)) << "reading creates no folder";
}

TEST_F(MathInTheProgram, ARefusedFileIsShownOnceTheWindowIsUpAndLeftAsItWas)
{
    const std::string corrupt = "2\r\n20\r\n5\r\nPower\r\n4\r\n-4\r\nlots\r\n";
    WriteLibrary(corrupt);
    MakeWindow();
    EXPECT_TRUE(StoreLibrary().empty());
    EXPECT_TRUE(runner->Messages().empty()) << "no box while the window is being made";

    Kit::MessageDispatcher::Instance().ProcessPending();
    const std::vector<std::wstring> messages = runner->Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::wstring path = UserMathOpsPath().wstring();
    EXPECT_EQ(messages[0], FormatPrompt(GetResourceConfig().GetPromptText(1719), {path, L"7", path}) + L"!")
        << "names the file and the colour's line";
    EXPECT_EQ(runner->Captions(), std::vector<std::wstring>{L""});
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(runner->Messages().size(), 1u) << "shown once";
    EXPECT_EQ(ReadFile(UserMathOpsPath()), corrupt) << "the file is untouched";
    EXPECT_FALSE(fs::exists(fs::path(UserMathOpsPath()) += kMathLibraryBadSuffix));
}

// ---- a run

constexpr std::int32_t kAddAB = 10;

TEST_F(MathInTheProgram, CheckedOperationAndEditedFormulaAreComputedPerFrameDrawnAndKept)
{
    Simulator::InstrumentConfig config;
    config.channels[0].signal.amplitude = 1.0;
    config.channels[0].signal.frequency = 1234.5;
    config.channels[1].signal.kind = Simulator::SignalKind::Square;
    config.channels[1].signal.amplitude = 0.5;
    config.channels[1].signal.frequency = 3000.0;
    Instrument()->SetConfig(config);
    ASSERT_TRUE(SaveUserMathOps({kRatio, kPower}));
    MakeWindow();
    GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    for (const wchar_t* combo : {L"comboChannelA", L"comboChannelB"})
        ASSERT_TRUE(window->FindControlAs<Kit::CComboUI>(combo)->SelectItem(7));
    ScopeViewInspection view(window->Views(MODE_SCOPE).views.front()->Window());
    ASSERT_TRUE(view.IsScopeView());

    // The person opens the math channels from the menu, checks A+B and "Power", changes the
    // formula of "Power" in the editor, and confirms.
    runner->On<CDigitalDialog>([](CDigitalDialog& dialog) {
        for (std::int32_t id : {kAddAB, kPower.id}) {
            Kit::CTreeNodeUI* node = dialog.NodeOf(id);
            ASSERT_NE(node, nullptr);
            node->GetTreeView()->UserToggleCheck(node);
        }
        Kit::CTreeNodeUI* power = dialog.NodeOf(kPower.id);
        power->GetTreeView()->UserClickNode(power);
        dialog.ClickControl(L"btnEdit");
        dialog.ClickControl(L"btnOK");
    });
    runner->On<CDialogCreateFormula>([](CDialogCreateFormula& editor) {
        editor.FindControlAs<Kit::CCaretEditUI>(L"EditFormulaContr")->SetText(L"2*A-B");
        editor.ClickControl(L"btnOK");
    });
    ASSERT_TRUE(window->ClickControl(L"btnTool"));
    ASSERT_NE(window->OpenMenu(), nullptr);
    ASSERT_TRUE(window->OpenMenu()->ClickControl(L"menuDigital"));
    Kit::MessageDispatcher::Instance().ProcessPending();
    ASSERT_EQ(runner->Shown<CDigitalDialog>(), 1);
    ASSERT_EQ(runner->Shown<CDialogCreateFormula>(), 1);
    std::vector<std::int32_t> selected;
    for (const MathChannelSelection& s : GetScopeStateStore().GetSection<STORE_MATH_CHANNELS>())
        selected.push_back(s.channelId);
    EXPECT_EQ(selected, (std::vector<std::int32_t>{kAddAB, kPower.id}));

    ASSERT_TRUE(window->ClickControl(L"btnStart"));
    // Two frames, each checked against the channels' own data of that frame.
    int checkedFrames = 0;
    int lastFrame = -1;
    std::string failure;
    EXPECT_TRUE(PumpUntil([&] {
        const int frame = window->FramesSeen();
        if (frame == lastFrame || !view.MathMatchesChannels(kAddAB, kPower.id, failure))
            return false;
        lastFrame = frame;
        return ++checkedFrames >= 2;
    })) << failure;
    ASSERT_TRUE(window->ClickControl(L"btnStop"));
    EXPECT_TRUE(window->WaitForIdle());
    EXPECT_TRUE(view.DrewCurveOf(kPower.id, 100)) << "the formula's curve";
    EXPECT_TRUE(view.DrewCurveOf(kAddAB, 100)) << "the curve of A+B";

    // The edited formula is in the library file, and the next start reads it back.
    const std::vector<FormulaRecord> before = StoreLibrary();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1].formula, L"2*A-B");
    window.reset();
    MakeWindow();
    EXPECT_EQ(StoreLibrary(), before);
}

}  // namespace
}  // namespace Tessaryn
