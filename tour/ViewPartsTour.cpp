/*
 * Draws single parts of the scope view, each in a window the screenshot tour can picture.
 * AddViewPartsTourEntries makes one entry for each name in StateNames; its prepare step calls
 * ShowState, which opens a control's own window or passes the image of a Render function to
 * ShowPicture. The window runs modally until the entry's answer closes it, and is destroyed after
 * that. Axes, stores and ruler sets are locals of one scene, so no state passes through them from
 * one picture to the next.
 */
#include "tour/ViewPartsTour.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "platform/qt/RasterCanvas.h"
#include "views/Axis.h"
#include "views/OscTipCtrl.h"
#include "views/OverRange.h"
#include "views/RulerCursor.h"
#include "views/RulerEdit.h"
#include "views/ScaleWnd.h"
#include "views/TriggerMarker.h"
#include "views/WaveTabCtrl.h"

#include <cmath>

namespace Tessaryn {

namespace ViewParts {

using namespace UI;

namespace {

using QtKit::RasterCanvas;

constexpr ArgbColor kPlotBack = 0xFFFFFFFF;

// A window that shows one finished picture.
class PictureWindow : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"ViewPartPicture"; }
};

// A view's parts at fixed places: the plot, the time axis under it, channel A's axis on the
// left and B's on the right.
struct PlotScene {
    // The member initialisers run before this body, so the label strips can be derived from the
    // plot. The time strip starts at 12 + 400 + 6 = 418 and ends at 452, inside the 456 px canvas;
    // B's strip runs from 668 to 724, inside its 736 px width.
    PlotScene()
    {
        ChannelSettings ch = store.GetSection<STORE_CHANNELS>();
        ch[0].rangeCode = 14;
        ch[0].timeBaseIndex = 14;
        ch[1].rangeCode = 13;
        store.SetSection<STORE_CHANNELS>(ch);
        // The same index as channel A's timeBaseIndex in the store, so the axis and the settings
        // agree.
        x.SetTimeBase(14);
        x.labelStrip = {plot.x, plot.y + plot.h + 6, plot.w, 34};
        a.rangeMin = -4;
        a.rangeMax = 4;
        a.unit = L"V";
        // Axis colours are written blue, green, red from the high byte down, so 0x0000A5FF has red
        // FF and green A5. The canvas colours in this file have alpha first, then red; Argb()
        // gives the axis colour in that form for a Pen.
        a.colour = 0x0000A5FF; // orange
        a.labelStrip = {0, plot.y, plot.x - 4, plot.h};
        b.rangeMin = -2;
        b.rangeMax = 2;
        b.unit = L"V";
        b.colour = 0x00D08020; // blue
        b.labelStrip = {plot.x + plot.w + 4, plot.y, 56, plot.h};
        a.windowTop = 0.1f;
    }
    RectF plot{64, 12, 600, 400};
    // A store of the scene's own, so the settings made above don't go into the program's store.
    ScopeStateStore store;
    CXAxis x;
    CYAxis a{CH_A};
    CYAxis b{CH_B};
};

// The grid and a curve of the axis, drawn in plot coordinates and placed on the canvas.
void DrawPlot(ICanvas& canvas, PlotScene& s, bool curves)
{
    // The layer has the plot's size, so curve points start at 0,0 and anything outside the plot is
    // cut off before the image is placed at s.plot.
    RasterCanvas layer(static_cast<int>(s.plot.w), static_cast<int>(s.plot.h), kPlotBack);
    // A tenth of the plot each way: cells 40 px high and 60 px wide for the 600 by 400 plot.
    DrawGraticule(&layer, GridGeometry{s.plot.h / 10, s.plot.w / 10, s.plot}, true);
    if (curves) {
        for (CYAxis* y : {&s.a, &s.b}) {
            std::vector<PointF> pts;
            // The amplitudes stay inside the ranges of the axes, 2.5 of 4 for A and 1.2 of 2 for
            // B.
            const float amp = y == &s.a ? 2.5f : 1.2f;
            // 301 points, both ends included, lie 2 px apart on the 600 px plot. The last angle is
            // 24 radians, a little under four periods; B runs one radian ahead so that the curves
            // don't cover each other.
            for (int i = 0; i <= 300; ++i) {
                const float v = amp * std::sin(static_cast<float>(i) * 0.08f + (y == &s.a ? 0 : 1.0f));
                pts.push_back({static_cast<float>(i) * s.plot.w / 300, y->ValueToPixel(v, s.plot.h)});
            }
            layer.SetAntiAlias(true);
            layer.DrawLines(Pen{y->Argb(), 1.5f}, pts);
        }
    }
    canvas.DrawImage(layer.ToArgbImage(), s.plot);
}

// Draws the time strip over the full canvas width first, then A's labels straight on the canvas,
// then B's layer. B's layer is opaque, so it must stop at strip.y or it would cover the end of the
// time strip.
void DrawAxes(ICanvas& canvas, PlotScene& s)
{
    // The time labels have a layer of their own under the plot, as in a view.
    const RectF strip = s.x.labelStrip;
    RasterCanvas bottom(canvas.Width(), static_cast<int>(strip.h), 0xFFF7F8FA);
    s.x.Draw(&bottom);
    canvas.DrawImage(bottom.ToArgbImage(), {0, strip.y, static_cast<float>(canvas.Width()), strip.h});
    s.a.Draw(&canvas);
    // The right axis's layer ends above the time labels, as in a view, so the last time label
    // (pushed in only as far as the picture's edge) stays whole.
    const RectF rightStrip{s.b.labelStrip.x, 0, s.b.labelStrip.w, strip.y};
    RasterCanvas right(static_cast<int>(rightStrip.w), static_cast<int>(rightStrip.h), 0xFFF7F8FA);
    DrawYAxisLabels(s.b, &right, rightStrip);
    canvas.DrawImage(right.ToArgbImage(), rightStrip);
}

// Makes a ruler set with one or two cursors at the given positions. A negative p1 means one
// cursor, as for the parked ruler. The first cursor is expected to be in the set that MakeRulerSet
// returns; only the second is added here, so each use of cursors[1] repeats the p1 test.
std::unique_ptr<CRulerSet> MakeSet(CAxis* axis, int kind, RectF plot, float p0, float p1)
{
    auto set = MakeRulerSet(axis, kind);
    if (p1 >= 0) set->AddCursor(std::make_unique<RulerCursor>(kind, 1));
    set->SetPlotRect(plot);
    set->cursors[0]->position = p0;
    if (p1 >= 0) set->cursors[1]->position = p1;
    // The second phase cursor stands for the end of the cycle, 360 degrees.
    if (kind == RULER_PHASE && p1 >= 0) set->cursors[1]->number = 360;
    return set;
}

} // namespace

ArgbImage RenderPlotWithRulers()
{
    PlotScene s;
    RasterCanvas canvas(736, 456, 0xFFF7F8FA);
    DrawPlot(canvas, s, true);
    DrawAxes(canvas, s);
    // The sets are declared after the scene and so destroyed before the axes they were made for.
    auto time = MakeSet(&s.x, RULER_TIME, s.plot, 0.2f, 0.55f);
    auto phase = MakeSet(&s.x, RULER_PHASE, s.plot, 0.7f, 0.3f);
    phase->SetSubMarkerCount(4);
    auto value = MakeSet(&s.a, RULER_VALUE, s.plot, 0.7f, 0.3f);
    auto parked = MakeSet(&s.b, RULER_VALUE, s.plot, 1.0f, -1);
    for (CRulerSet* set : {time.get(), phase.get(), value.get(), parked.get()}) set->Draw(&canvas);
    return canvas.ToArgbImage();
}

// The trigger kinds' names are the texts of the trigger combo (2300 for the first kind).
constexpr int kTriggerKindTexts = 2300;

ArgbImage RenderTriggerKinds()
{
    // Nine small plots, trigger kinds 0 to 8; the markers of the odd kinds are being dragged
    // (the drag outline away from the marker, which keeps its place until the release).
    const int cell = 240, rows = 3;
    RasterCanvas canvas(cell * 3, cell * rows, 0xFFF7F8FA);
    Font font;
    font.pixelSize = 12;
    // Scene and marker are new for each kind, so a drag in one cell can't carry over to the next.
    for (int kind = 0; kind <= 8; ++kind) {
        PlotScene s;
        // Replaces the default plot after the constructor has placed the label strips for it. That
        // does no harm here, as no axis labels are drawn. The 220 by 200 plot leaves 20 px across
        // and 40 px down in the cell for margins and the title.
        s.plot = {0, 0, static_cast<float>(cell - 20), static_cast<float>(cell - 40)};
        s.a.windowTop = 0;
        TriggerRecord rec;
        rec.kind = kind;
        rec.sweepMode = SWEEP_AUTO;
        rec.source = 0;
        rec.level = 1.0f;
        rec.hysteresis = 0.08f;
        rec.windowLevel1 = 2.2f;
        rec.windowLevel2 = -0.8f;
        rec.direction = kind == TRIG_PULSE_WIDTH ? 6 : (kind == TRIG_INTERVAL ? 0 : 2); // a half each
        rec.position = 0.4f;
        // Must come before UpdateGeometry, which is given this store to place the markers.
        s.store.SetSection<STORE_TRIGGER>(rec);
        CTrig trig;
        CXAxis* xs[] = {&s.x};
        CYAxis* ys[] = {&s.a};
        trig.UpdateGeometry(s.plot, xs, ys, s.store);
        if (kind % 2 == 1 && trig.Marker()) {
            const int x = static_cast<int>(trig.Marker()->markerX), y = static_cast<int>(trig.Marker()->markerY);
            // Drags only when the marker's own point is hit; a kind whose marker can't be grabbed
            // there is drawn at rest.
            if (trig.HitTest(x, y) != CursorShape::None) trig.Drag(x + 50, y - 30);
        }
        RasterCanvas layer(static_cast<int>(s.plot.w), static_cast<int>(s.plot.h), kPlotBack);
        DrawGraticule(&layer, GridGeometry{s.plot.h / 10, s.plot.w / 10, s.plot}, false);
        layer.SetAntiAlias(true);
        trig.Draw(&layer);
        // Kinds fill the grid row by row. Kind 5 is in column 2, row 1: its plot starts at 490,
        // 266 and its title 18 px higher, at 248, still inside the cell that starts at 240.
        const float ox = static_cast<float>((kind % 3) * cell + 10), oy = static_cast<float>((kind / 3) * cell + 26);
        canvas.DrawImage(layer.ToArgbImage(), {ox, oy, s.plot.w, s.plot.h});
        canvas.DrawText(GetResourceConfig().GetPromptText(kTriggerKindTexts + kind), font, 0xFF1F2933, {ox, oy - 18, s.plot.w, 16});
    }
    return canvas.ToArgbImage();
}

ArgbImage RenderTooltip()
{
    PlotScene s;
    // This small canvas is never shown. Only what Draw leaves in the axes can matter, and
    // BuildLines gets those same axes afterwards.
    RasterCanvas draw(10, 10);
    s.x.Draw(&draw);
    s.a.Draw(&draw);
    s.b.Draw(&draw);
    COSCTipCtrl tip;
    CXAxis* xs[] = {&s.x};
    CYAxis* ys[] = {&s.a, &s.b};
    RasterCanvas measure(10, 10);
    // The lines must be built before WantedSize is asked, since the canvas for the picture is made
    // to that size. Building needs a canvas to measure with, but not one of the final size.
    tip.BuildLines(xs, ys, s.plot, 250, 150, measure);
    const Kit::POINT size = tip.WantedSize();
    // At least 1 px each way, so an empty tip still gives a valid canvas.
    RasterCanvas canvas(std::max(size.x, 1), std::max(size.y, 1), COSCTipCtrl::kBackground);
    tip.Render(canvas);
    return canvas.ToArgbImage();
}

ArgbImage RenderTabStrip()
{
    // A strip of 340 px with eight pages, one scrolled off to the left and two to the right,
    // and the frame of the strip that holds the selected view.
    ScopeStateStore store;
    // The record, SelectPage and Render all name 4; change them together, or the frame and the
    // selected tab may disagree.
    ViewStateRecord rec;
    rec.viewId = 4;
    store.SetSection<STORE_VIEW_RECORD>(rec);
    PictureWindow parent;
    parent.Create(nullptr, L"strip parent", 0, 0);
    std::vector<std::unique_ptr<PictureWindow>> pages;
    CWaveTabCtrl strip;
    strip.SetStore(&store);
    strip.Create(parent.GetHWND(), Kit::RECT{0, 0, 340, 160});
    for (int id = 1; id <= 8; ++id) {
        pages.push_back(std::make_unique<PictureWindow>());
        pages.back()->Create(strip.GetHWND(), L"page", Kit::WS_CHILD, 0);
        strip.AddPage(pages.back().get(), L"Scope " + std::to_wstring(id), id);
        strip.UpdateTabs();
    }
    strip.Scroll(CWaveTabCtrl::SB_LINELEFT);
    strip.Scroll(CWaveTabCtrl::SB_LINELEFT);
    strip.SelectPage(4);
    RasterCanvas canvas(340, 160, CWaveTabCtrl::kFace);
    strip.Render(canvas, 4);
    const Kit::RECT area = strip.PageArea();
    // Render gets only the strip's canvas, so the page area is filled white here in place of a
    // page's content.
    canvas.FillRectangle(0xFFFFFFFF, {static_cast<float>(area.left), static_cast<float>(area.top),
                                      static_cast<float>(area.Width()), static_cast<float>(area.Height())});
    // Children go first: the pages belong to the strip and the strip to the parent.
    for (auto& p : pages) p->DestroyWindow();
    strip.DestroyWindow();
    parent.DestroyWindow();
    return canvas.ToArgbImage();
}

namespace {

// The readout's owner in the tour: holds the sets and answers the accessor.
struct ReadoutScene : IRulerSetOwner {
    ReadoutScene()
    {
        x.SetTimeBase(14);
        // No axis is drawn in this scene, so the scaled range and display units are given by hand.
        x.scaledLow = 0;
        x.scaledHigh = 50;
        x.displayUnit = L"ms";
        a.rangeMin = -4;
        a.rangeMax = 4;
        a.unit = a.displayUnit = L"V";
        const RectF plot{0, 0, 600, 400};
        first.push_back(MakeSet(&x, RULER_TIME, plot, 0.2f, 0.55f));
        second.push_back(MakeSet(&x, RULER_PHASE, plot, 0.8f, 0.45f));
        y.push_back(MakeSet(&a, RULER_VALUE, plot, 0.7f, 0.3f));
        y.back()->locked = true;
    }
    // The order is time, value, phase; ShowState passes the same order to UpdateValues.
    void WithRulerSets(const std::function<void(const RulerSetLists&)>& f) override { f({&first, &y, &second}); }
    CXAxis x;
    CYAxis a{CH_A};
    // Declared after the axes, so the sets are destroyed while their axes still exist.
    RulerSetList first, y, second;
};

// Shows the image in a window of its size and blocks until the entry's answer closes it. The
// result is always true; the image need only live until the call returns, so callers pass
// temporaries.
bool ShowPicture(const ArgbImage& image, const std::wstring& title)
{
    PictureWindow w;
    w.Create(nullptr, title, 0, 0, 40, 40, image.Width(), image.Height());
    w.Present(image);
    w.ShowModal();
    w.DestroyWindow();
    return true;
}

} // namespace

// Each name needs a branch in ShowState and becomes the end of an entry name, such as
// "view-part-tooltip".
const std::vector<std::string>& StateNames()
{
    static const std::vector<std::string> names = {"readout", "readout-minimised", "ruler-edit", "over-range",
                                                   "tooltip", "tab-strip",         "plot-rulers", "trigger-kinds"};
    return names;
}

// Blocks while the state is on show and returns true once its window is closed. An unknown name
// opens nothing and returns false, which becomes the result of the entry's prepare step.
bool ShowState(const std::string& name)
{
    if (name == "readout") {
        // Declared before the window, which holds a pointer to it as its owner.
        ReadoutScene scene;
        UI::CScaleWnd wnd;
        wnd.Create(nullptr, L"DUIScaleWindow", 0, 0);
        wnd.SetOwner(&scene, nullptr);
        wnd.UpdateValues({&scene.first, &scene.y, &scene.second});
        // The height is asked for 3, the number of ruler sets in the scene.
        wnd.MoveWindow(Kit::RECT{0, 0, UI::kReadoutWidth, UI::ReadoutHeight(3)});
        wnd.ShowModal();
        wnd.DestroyWindow();
        return true;
    }
    if (name == "readout-minimised") {
        // Minimised, the readout keeps only its title row: a child window of its view, which
        // shrinks it to that row. The picture is the strip of the view's top that holds it.
        constexpr int kStripHeight = 2 * UI::kReadoutMinimisedHeight;
        ReadoutScene scene;
        PictureWindow view;
        // 40 px wider than the readout, which is placed at x = 20 and so has 20 px of plot
        // background on each side.
        view.Create(nullptr, L"Cursor readout, minimised", 0, 0, 40, 40, UI::kReadoutWidth + 40, kStripHeight);
        view.Present(ArgbImage(UI::kReadoutWidth + 40, kStripHeight, kPlotBack));
        UI::CScaleWnd wnd;
        wnd.Create(view.GetHWND(), L"DUIScaleWindow", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE);
        wnd.SetOwner(&scene, nullptr);
        wnd.UpdateValues({&scene.first, &scene.y, &scene.second});
        // Full size first, so that the button is clicked on a readout laid out as in normal use.
        wnd.MoveWindow(Kit::RECT{20, 0, 20 + UI::kReadoutWidth, UI::ReadoutHeight(3)});
        wnd.ClickControl(L"btnMin");
        wnd.MoveWindow(Kit::RECT{20, 0, 20 + UI::kReadoutWidth, UI::kReadoutMinimisedHeight});
        wnd.ShowWindow(true, false);
        // The view is the modal window here, as the readout is only its child; the child is
        // destroyed before it.
        view.ShowModal();
        wnd.DestroyWindow();
        view.DestroyWindow();
        return true;
    }
    if (name == "ruler-edit") {
        UI::CRulerEdit box;
        box.Create(nullptr, L"DUIRulerEdit", 0, 0);
        box.SetNumber(90);
        box.ShowModal();
        box.DestroyWindow();
        return true;
    }
    if (name == "over-range") {
        UI::COverRange flag;
        flag.Create(nullptr, L"DUIOverRange", 0, 0);
        flag.ShowModal();
        flag.DestroyWindow();
        return true;
    }
    if (name == "tooltip") return ShowPicture(RenderTooltip(), L"OSCTipWnd");
    if (name == "tab-strip") return ShowPicture(RenderTabStrip(), L"Tab strip");
    if (name == "plot-rulers") return ShowPicture(RenderPlotWithRulers(), L"Axes, graticule and rulers");
    if (name == "trigger-kinds") return ShowPicture(RenderTriggerKinds(), L"Trigger markers");
    return false;
}

} // namespace ViewParts

void AddViewPartsTourEntries(QtKit::ScreenshotTour& tour)
{
    for (const std::string& name : ViewParts::StateNames()) {
        QtKit::TourEntry entry;
        entry.name = "view-part-" + name;
        // The name is captured by value, so the step has its own copy when the tour runs it later.
        entry.prepare = [name](QtKit::TourContext&) { return ViewParts::ShowState(name); };
        // Without this close, ShowModal in ShowState would not return and the tour would stay at
        // this entry.
        entry.answer = [](Kit::CWindowWnd& dialog, int) { dialog.Close(Kit::IDCLOSE); };
        entry.grabMainWindow = false;
        tour.Add(std::move(entry));
    }
}

} // namespace Tessaryn
