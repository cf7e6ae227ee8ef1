// The time-domain view on real (offscreen) Qt widgets: the presented picture shows, real mouse
// input reaches the tools, the zoom window hosts the overview. The states are also written as
// pictures to the build folder's "tour/views" for a look.
#include "ScopeViewTestSupport.h"

#include "platform/qt/QtKitBackend.h"
#include "platform/qt/RasterCanvas.h"
#include "views/OscTipCtrl.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>

namespace Tessaryn::UI::Testing {
namespace {

// Runs the view on the Qt window backend instead of the fixture's own. The backend in place before
// is kept and put back in TearDown, so later tests in the same process get it again. Tests call
// the view directly on this thread and then Pump() to let the widgets catch up.
class ScopeViewQtTest : public ScopeViewFixture {
protected:
    void SetUp() override
    {
        ScopeViewFixture::SetUp();
        backend = &QtKit::QtKitBackend::Install();
        previous = Kit::GetWindowBackend();
        // The backend has to be current before Create(), because the view's widget is looked up in
        // it right afterwards.
        Kit::SetWindowBackend(backend);
        Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
        SwitchChannels({{0, 14}, {1, 14}});
        view = std::make_unique<CScopeView>(1, 0, store, hub);
        view->Create(nullptr, L"scope", Kit::WS_VISIBLE, 0, 0, 0, 720, 400);
        widget = QtKit::QtKitBackend::WidgetOf(*view);
        // A fatal failure here makes GoogleTest skip the test body, so the tests use widget
        // without a null check. TearDown still runs.
        ASSERT_TRUE(widget);
        widget->resize(720, 400);
        widget->show();
        Pump();
    }
    void TearDown() override
    {
        // The view goes first, while the Qt backend is still the current one, and the pump lets Qt
        // work off what its end has queued. Only then is the earlier backend put back.
        view.reset();
        Pump();
        Kit::SetWindowBackend(previous);
        ScopeViewFixture::TearDown();
    }
    void Pump()
    {
        // One round is not enough: handling an event can ask for a new drawing, and a flush can
        // post new events. Five rounds let such chains settle.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            backend->FlushAll();
        }
    }
    void Replay()
    {
        // Handed straight to the view, not through the hub, so the message is handled on this
        // thread before the pump.
        const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        view->OnMessage(&replay);
        Pump();
    }
    static void Save(const QImage& image, const std::string& name)
    {
        const std::filesystem::path folder = std::filesystem::path(TESSARYN_BINARY_DIR) / "tour" / "views";
        std::filesystem::create_directories(folder);
        image.save(QString::fromStdString((folder / (name + ".png")).string()));
    }
    // Two channels' frame on the screen, zoomed in: the zoom window opens.
    void ZoomIntoAFrame()
    {
        PushFrame(0, Sine(5000, 3.0f, 3.0f));
        PushFrame(1, Sine(5000, 1.5f, 5.0f));
        Replay();
        view->Zoom().ZoomInAt(0.3f, 0.5f);
        // The overview's notice reaches the view through its window queue.
        Pump();
        // Order matters: the first pump lets the widgets work, the dispatcher then delivers the
        // queued notice, and the last pump brings its effect to the screen.
        Kit::MessageDispatcher::Instance().ProcessPending();
        Pump();
    }
    // Pixels of the colour (opaque) in the picture.
    static int CountColour(const QImage& image, ArgbColor colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The picture's alpha is forced to opaque before comparing, so 0x00FF0000 counts
                // as 0xFFFF0000. The colour passed in must be opaque itself, or nothing ever
                // matches; callers therefore OR in 0xFF000000.
                n += (image.pixel(x, y) | 0xFF000000u) == colour ? 1 : 0;
            }
        }
        return n;
    }

    QtKit::QtKitBackend* backend = nullptr;
    Kit::IWindowBackend* previous = nullptr;
    // Not owned: it belongs to the view and must not be used after view.reset().
    QWidget* widget = nullptr;
};

TEST_F(ScopeViewQtTest, PresentedPictureShowsAndRealMouseReachesTheTools)
{
    PushFrame(0, Sine(5000, 3.0f, 3.0f));
    PushFrame(1, Sine(5000, 1.5f, 5.0f));
    Replay();
    // grab() renders the widget itself, so this checks what reaches the screen and not only the
    // view's own buffer.
    const QImage shown = widget->grab().toImage();
    Save(shown, "scope-plain");
    const ArgbColor a = view->YAxes()[0]->Argb() | 0xFF000000u;
    EXPECT_GT(CountColour(shown, a), 300) << "channel A's trace is on the screen";

    // A real click with the zoom-in tool zooms at the point.
    store.SetMouseTool(TOOL_ZOOM_IN);
    const RectF plot = view->PlotRect();
    const QPoint centre(int(plot.x + plot.w / 2), int(plot.y + plot.h / 2));
    const QPointF at(centre);
    // Qt wants both the button that changed and the buttons now held: a press names the left
    // button twice, the release below names it once with none held. sendEvent() delivers at once,
    // without the event queue.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &release);
    Pump();
    const ZoomFrame f = view->Zoom().Get();
    // One click halves the visible time span: a width of 1 becomes 0.5.
    EXPECT_NEAR(f.x1 - f.x0, 0.5f, 0.01f);
}

TEST_F(ScopeViewQtTest, ZoomWindowHostsTheOverview)
{
    ZoomIntoAFrame();
    ASSERT_TRUE(view->IsZoomShown());
    ASSERT_TRUE(view->Overview().GetHWND());
    const ArgbImage miniature = view->Overview().GetFrontBuffer().Copy();
    ASSERT_FALSE(miniature.IsNull());
    EXPECT_EQ(miniature.Width(), CZoomWnd::kOverviewWidth);
    // The red frame is in the overview's picture.
    int red = 0;
    for (int y = 0; y < miniature.Height(); ++y)
        for (int x = 0; x < miniature.Width(); ++x) red += miniature.Pixel(x, y) == 0xFFFF0000u ? 1 : 0;
    EXPECT_GT(red, 50);
    Save(widget->grab().toImage(), "scope-zoom-window");
    Save(QtKit::ToQImage(miniature), "scope-zoom-overview");

    // A view too low for the zoom window (split with another view) gives it less room: the
    // overview is drawn whole in that room, not cut at its right and bottom edges.
    widget->resize(720, 150);
    Pump();
    Kit::MessageDispatcher::Instance().ProcessPending();
    Pump();
    QWidget* overview = QtKit::QtKitBackend::WidgetOf(view->Overview());
    ASSERT_NE(overview, nullptr);
    // The picture must match its widget in both directions, and the widget must be narrower than
    // full size. Without the last condition the old full-size picture on the not yet shrunk widget
    // would pass before the new layout arrives.
    const auto drawnWhole = [&] {
        const ArgbImage small = view->Overview().GetFrontBuffer().Copy();
        return !small.IsNull() && small.Width() == overview->width() && small.Height() == overview->height() &&
               overview->width() < CZoomWnd::kOverviewWidth;
    };
    // The smaller picture may take several rounds to arrive. The limit of 100 turns a missing one
    // into a failure below instead of an endless loop.
    for (int i = 0; i < 100 && !drawnWhole(); ++i) {
        Pump();
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    ASSERT_TRUE(drawnWhole())
        << overview->width() << "x" << overview->height();
    // The overview sits inside the zoom window, so its origin is mapped to the view's coordinates
    // before the two rectangles are compared.
    const QRect inWindow(overview->mapTo(widget, QPoint(0, 0)), overview->size());
    EXPECT_TRUE(widget->rect().contains(inWindow)) << "the overview lies inside the view";
    Save(widget->grab().toImage(), "scope-zoom-window-low-view");
}

TEST_F(ScopeViewQtTest, ZoomWindowKeepsAUsableSizeThroughViewsAddedAndClosed)
{
    ZoomIntoAFrame();
    ASSERT_TRUE(view->IsZoomShown());
    CZoomWnd* zoom = view->ZoomWindow();
    ASSERT_NE(zoom, nullptr);
    // Resizes the view and alternates widget events with dispatcher messages, since each can cause
    // more of the other.
    const auto settle = [&](int height) {
        widget->resize(720, height);
        for (int i = 0; i < 3; ++i) {
            Pump();
            Kit::MessageDispatcher::Instance().ProcessPending();
        }
    };
    const int fullWidth = CZoomWnd::kOverviewWidth + 4;
    const int fullHeight = CZoomWnd::kOverviewHeight + CZoomWnd::kCaptionHeight + 4;
    settle(400);
    EXPECT_EQ(zoom->GetWindowRect().Height(), fullHeight);
    // A view added squeezes the plot, even below the window's caption row; the view closed
    // again gives the window back its own size.
    for (int low : {150, 60, 20}) {
        SCOPED_TRACE(low);
        settle(low);
        // While squeezed only limits are checked: the caption row always stays, and the width may
        // shrink with the miniature but never exceeds its full size.
        EXPECT_GE(zoom->GetWindowRect().Height(), CZoomWnd::kCaptionHeight);
        EXPECT_LE(zoom->GetWindowRect().Width(), fullWidth);
        settle(400);
        EXPECT_EQ(zoom->GetWindowRect().Width(), fullWidth);
        EXPECT_EQ(zoom->GetWindowRect().Height(), fullHeight);
        const RectF plot = view->PlotRect();
        EXPECT_EQ(zoom->GetWindowRect().right, int(plot.x + plot.w)) << "at the plot's bottom-right corner";
        EXPECT_EQ(zoom->GetWindowRect().bottom, int(plot.y + plot.h));
    }
    // Minimised it stays a caption row through a resize; restored it is whole again.
    Kit::TNotifyUI none;
    zoom->OnBtnMinClicked(none);
    settle(150);
    settle(400);
    EXPECT_EQ(zoom->GetWindowRect().Height(), CZoomWnd::kCaptionHeight);
    zoom->OnBtnRestoreClicked(none);
    settle(400);
    EXPECT_EQ(zoom->GetWindowRect().Height(), fullHeight);
    Save(widget->grab().toImage(), "scope-zoom-window-after-low-view");
}

TEST_F(ScopeViewQtTest, PicturesOfTheViewsStates)
{
    store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{10}, MathChannelSelection{15}});
    ReferenceWave wave;
    wave.name = L"Ref1";
    wave.number = 2;
    wave.colour = 0xFF8040C0;
    wave.timeBaseIndex = 12;
    wave.rangeCode = 14;
    store.ReferenceWaves()[10000] = wave;
    store.SetSelectedReferenceId(10000);
    // Room for 4000 samples; the copy below checks no bounds, so the sine must have the same
    // length.
    WaveBlock ref = WaveBlock::Allocate(4000);
    ref.filled = 4000;
    const auto shape = Sine(4000, 2.5f, 1.5f);
    std::copy(shape.begin(), shape.end(), ref.samples.get());
    store.SelectedReferenceBlock() = ref;
    {
        // The view was created in SetUp, before the math channels and the reference were stored,
        // so its axes are rebuilt here. Layout follows because it depends on which axes exist. The
        // lock covers all three steps, so no drawing meets new axes with an old layout.
        std::lock_guard lock(view->ViewLock());
        view->BuildAxes();
        view->LayoutPlotArea(720, 400);
        view->RebuildFormulaDependencies();
    }
    // The rebuild gives a reference a hidden axis. Taking it away with -1 and choosing 10000 anew
    // brings it back visible.
    view->OnAxisChanged(-1, 1);
    view->OnAxisChanged(10000, 1); // chosen in this view: its axis shows
    PushFrame(0, Sine(5000, 3.0f, 3.0f));
    PushFrame(1, Sine(5000, 1.5f, 5.0f));
    Replay();
    const QImage math = widget->grab().toImage();
    Save(math, "scope-math-reference");
    // The sum asks for a pixel of either trace, math or reference; one of them is enough.
    EXPECT_GT(CountColour(math, ChannelColour(10) | 0xFF000000u) + CountColour(math, 0xFF8040C0u), 0);

    // X-Y display: B against A.
    view->FillXSourceMenu();
    view->OnCommand(CScopeView::kXSourceBase + 1);
    Pump();
    Save(widget->grab().toImage(), "scope-xy");
    view->FillXSourceMenu();
    view->OnCommand(CScopeView::kXSourceBase + 1); // A again: back to time

    // Window-zoom rectangle while dragging.
    store.SetMouseTool(TOOL_WINDOW_ZOOM);
    const RectF plot = view->PlotRect();
    view->OnLButtonDown(Kit::MK_LBUTTON, {int(plot.x + 80), int(plot.y + 40)});
    view->OnMouseMove(Kit::MK_LBUTTON, {int(plot.x + 300), int(plot.y + 200)});
    Pump();
    Save(widget->grab().toImage(), "scope-window-zoom");
    // Released where it was pressed, so the rectangle has no size when the drag ends.
    view->OnLButtonUp(0, {int(plot.x + 80), int(plot.y + 40)});
    Save(QtKit::ToQImage(view->RenderToBitmap()), "scope-export");
}

} // namespace
} // namespace Tessaryn::UI::Testing

namespace Tessaryn::UI::Testing {
namespace {

TEST_F(ScopeViewQtTest, ReadoutShowsForTwoCursorRulerSetsAndHides)
{
    PushFrame(0, Sine(5000, 3.0f, 3.0f));
    Replay();
    view->HandleMessage(WM_VIEW_SHOW_SCALE, 0, 0);
    EXPECT_FALSE(view->IsReadoutShown()) << "no set has two cursors";
    {
        std::lock_guard lock(view->ViewLock());
        auto& set = *view->RulerSets(RULER_TIME).front();
        // The set starts with one cursor; this adds the second, which makes index 1 below valid
        // and meets the readout's condition.
        set.AddCursor(std::make_unique<RulerCursor>(RULER_TIME, 1));
        set.SetPlotRect(view->PlotRect());
        set.cursors[0]->position = 0.3f;
        set.cursors[1]->position = 0.6f;
    }
    view->HandleMessage(WM_VIEW_SHOW_SCALE, 0, 0);
    Pump();
    EXPECT_TRUE(view->IsReadoutShown());
    Replay();
    Save(widget->grab().toImage(), "scope-readout");
    view->HandleMessage(WM_VIEW_HIDE_SCALE, 0, 0);
    EXPECT_FALSE(view->IsReadoutShown());

    // A select-tool press on the plot shows the value tooltip beside the pointer.
    store.SetMouseTool(TOOL_SELECT);
    const RectF plot = view->PlotRect();
    const Kit::POINT at{int(plot.x + plot.w * 0.3f), int(plot.y + plot.h * 0.4f)};
    view->OnLButtonDown(Kit::MK_LBUTTON, at);
    Pump();
    ASSERT_TRUE(view->Tooltip());
    EXPECT_TRUE(view->Tooltip()->IsWindowVisible());
    EXPECT_FALSE(view->Tooltip()->Lines().empty());
    Save(widget->grab().toImage(), "scope-tooltip");
    view->OnLButtonUp(0, at);
    // Checked without a pump: the release itself must hide the tooltip.
    EXPECT_FALSE(view->Tooltip()->IsWindowVisible());
}

} // namespace
} // namespace Tessaryn::UI::Testing
