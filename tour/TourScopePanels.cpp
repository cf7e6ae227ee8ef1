#include "tour/TourScopePanels.h"

#include "analysis/MeasureResultCtrl.h"
#include "core/OscControl.h"
#include "core/OscMessage.h"
#include "core/ScopeStateStore.h"
#include "decode/DecodePanelAdapter.h"
#include "decode/SerialDecodeCtrl.h"
#include "simulator/SimulatedInstrument.h"
#include "views/ScopeView.h"

#include <optional>

namespace Tessaryn {
namespace {

using QtKit::TourContext;
using UI::CScopeView;

// The panels are shown on a time-domain view of the running program in a window of its own,
// at a size where plot and panels both show, whatever the main window's layout is.
constexpr int kTourViewId = 90;
constexpr int kTourViewWidth = 1000;
constexpr int kTourViewHeight = 660;

struct TourState {
    std::unique_ptr<CScopeView> view;
    std::optional<Simulator::InstrumentConfig> signals;  // the instrument's before the entries
};

TourState& State()
{
    static TourState state;
    return state;
}

CScopeView* OpenView()
{
    TourState& state = State();
    if (!state.view) {
        state.view = std::make_unique<CScopeView>(kTourViewId, 0);
        state.view->Create(nullptr, L"Scope view", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE, 0, 0,
                           kTourViewWidth, kTourViewHeight);
        COscControl::Instance()->Subscribe(state.view.get(), true);
    }
    return state.view.get();
}

void CloseView()
{
    TourState& state = State();
    if (state.view) {
        COscControl::Instance()->Unsubscribe(state.view.get(), true);
        state.view.reset();
    }
}

// Runs until the view has presented n more pictures.
bool Frames(TourContext& ctx, CScopeView& view, int n)
{
    const auto seen = view.GetFrontBuffer().Generation();
    return ctx.PumpUntil([&] { return view.GetFrontBuffer().Generation() >= seen + std::uint64_t(n); });
}

// Grabs the view once it has drawn a few new frames (a measurement added restarts the run).
bool GrabView(TourContext& ctx, CScopeView& view) { return Frames(ctx, view, 3) && ctx.Grab(view); }

bool Running() { return !COscControl::Instance()->IsStopped(); }

// Stops the run and starts it again through the main window's buttons, so that changed
// settings take effect; true once the view has presented new frames.
bool Restart(TourContext& ctx, CScopeView* view)
{
    auto* main = dynamic_cast<Kit::WindowImplBase*>(&ctx.MainWindow());
    if (!main)
        return false;
    if (Running()) {
        main->ClickControl(L"btnStop");
        if (!ctx.PumpUntil([] { return !Running(); }))
            return false;
    }
    main->ClickControl(L"btnStart");
    return ctx.PumpUntil(Running) && (!view || Frames(ctx, *view, 3));
}

CSerialDecodeCtrl* DecodeWindow(CScopeView& view)
{
    auto* adapter = dynamic_cast<CDecodePanelAdapter*>(view.DecodePanel());
    return adapter ? adapter->Window() : nullptr;
}

CMeasureResultCtrl* MeasureWindow(CScopeView& view) { return dynamic_cast<CMeasureResultCtrl*>(view.MeasurePanel()); }

// The main window's commit of new decode settings for the view.
void PublishDecodeSettings(const CScopeView& view)
{
    const std::int32_t payload[2] = {1, view.GetViewId()};
    const OscMessage changed = MakeMessage(MSG_CAT_UI, MSG_DECODE_SETTINGS_CHANGED, payload);
    COscControl::Instance()->OnMessage(&changed);
}

Simulator::SignalSpec UartLine()
{
    Simulator::SignalSpec s;
    s.kind = Simulator::SignalKind::Uart;
    s.bitRate = 115200;
    const char text[] = "Tessaryn";
    s.payload.assign(text, text + sizeof text - 1);
    s.gapBits = 40;
    return s;
}

bool ShowUartDecoding(TourContext& ctx)
{
    // Channel A (on since start-up) carries a text over UART and decodes it.
    auto instrument = Simulator::RegisterSimulatedInstrument();
    if (!State().signals)
        State().signals = instrument->Config();
    instrument->SetChannel(0, {UartLine(), 1.0});
    ScopeStateStore& store = GetScopeStateStore();
    DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
    configs[0].enabled = 1;
    configs[0].protocolId = SERIAL_PROTOCOL_UART;
    configs[0].settings.uart.sourceChannel = 0;
    configs[0].settings.uart.bitRate = 115200;
    configs[0].settings.uart.threshold1 = 1.65f;
    configs[0].settings.uart.invert = 0;  // idle high
    configs[0].settings.uart.packetEdge = 2;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    CScopeView* view = OpenView();
    PublishDecodeSettings(*view);
    if (!Restart(ctx, view))
        return false;
    return ctx.PumpUntil([view] {
               CSerialDecodeCtrl* window = DecodeWindow(*view);
               Kit::CListUI* list = window ? window->ListOfProtocol(SERIAL_PROTOCOL_UART) : nullptr;
               return list && list->GetRowCount() > 0;
           }) &&
           GrabView(ctx, *view);
}

// The measurement dialog, and the connect dialog of a first start: OK.
void AnswerWithOk(Kit::CWindowWnd& dialog, int)
{
    if (auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog); window && window->ClickControl(L"btnOK"))
        return;
    dialog.Close(Kit::IDCANCEL);
}

bool AddMeasurement(TourContext& ctx)
{
    CScopeView* view = OpenView();
    view->AddMeasurement();  // the dialog is grabbed, then answered with OK
    return view->MeasurementCount() > 0 && Restart(ctx, view) && GrabView(ctx, *view);
}

// The view as low as one of three in a strip: the panels give way, the plot keeps a third.
bool ShowLowView(TourContext& ctx)
{
    CScopeView* view = OpenView();
    const Kit::RECT rc = view->GetWindowRect();
    view->MoveWindow(Kit::RECT{rc.left, rc.top, rc.left + kTourViewWidth, rc.top + kTourViewHeight / 3});
    const bool shown = ctx.PumpUntil([view] { return view->PlotRect().h > 0 && view->DecodePanelPlacedHeight() > 0; }) &&
                       GrabView(ctx, *view);
    view->MoveWindow(Kit::RECT{rc.left, rc.top, rc.left + kTourViewWidth, rc.top + kTourViewHeight});
    return shown;
}

bool MinimisePanels(TourContext& ctx)
{
    CScopeView* view = OpenView();
    CMeasureResultCtrl* measure = MeasureWindow(*view);
    CSerialDecodeCtrl* decode = DecodeWindow(*view);
    if (!measure || !decode)
        return false;
    measure->ClickControl(L"btnMeasureListMin");
    decode->ClickControl(L"btnDecodeListMin");
    return ctx.PumpUntil([view] {
               return view->MeasurePanelHeight() == CScopeView::kPanelMinimisedHeight &&
                      view->DecodePanelHeight() == CScopeView::kPanelMinimisedHeight;
           }) &&
           GrabView(ctx, *view);
}

// Back to the program as it was: the view gone, decoding off, the instrument's own signals.
void RestoreProgram(TourContext& ctx)
{
    ScopeStateStore& store = GetScopeStateStore();
    DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
    for (auto& config : configs)
        config.enabled = 0;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    std::vector<MeasureItem> items = store.GetSection<STORE_MEASURE_LIST>();
    std::erase_if(items, [](const MeasureItem& m) { return m.viewId == kTourViewId; });
    store.SetSection<STORE_MEASURE_LIST>(items);
    // The view leaves the hub only once the run has stopped and every stage has answered,
    // as the program's own views do.
    if (auto* main = dynamic_cast<Kit::WindowImplBase*>(&ctx.MainWindow()); main && Running()) {
        main->ClickControl(L"btnStop");
        ctx.PumpUntil([] { return !Running(); });
    }
    CloseView();
    if (State().signals) {
        Simulator::RegisterSimulatedInstrument()->SetConfig(*State().signals);
        State().signals.reset();
    }
    Restart(ctx, nullptr);
}

}  // namespace

void EndScopePanelTour(QtKit::TourContext& ctx)
{
    if (State().view)
        RestoreProgram(ctx);
}

void AddScopePanelTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add({"scope-view-decode-uart", ShowUartDecoding, AnswerWithOk, {}, false});
    tour.Add({"scope-view-measure-panel", AddMeasurement, AnswerWithOk, {}, false});
    tour.Add({"scope-view-panels-low-view", ShowLowView, {}, {}, false});
    tour.Add({"scope-view-panels-minimised", MinimisePanels, {}, RestoreProgram, false});
}

}  // namespace Tessaryn
