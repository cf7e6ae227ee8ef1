// The spectrum view and the spectrum options dialog on offscreen Qt: the presented picture,
// the exported picture's curve pixels, the dialog's window.
#include "analysis/FFTOptionsDialog.h"
#include "analysis/MeasureResultCtrl.h"
#include "views/SpectrumView.h"
#include "tour/SpectrumViewTour.h"
#include "tests/views/ScopeViewTestSupport.h"
#include "views/OscTipCtrl.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include "platform/kit/MessageDispatcher.h"
#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace Tessaryn::UI {
namespace {

// Opaque orange, bytes in alpha, red, green, blue order. CountColour matches it exactly, so it
// must equal the colour the view paints channel A's curve with; a changed palette means changing
// it here too.
constexpr ArgbColor kChannelA = 0xFFF25C01;

// Compares blue, green and red byte by byte and ignores alpha. A difference of exactly 0x30 still
// passes: against kChannelA's red of 0xF2, 0xC2 is near and 0xC1 is not.
bool Near(ArgbColor a, ArgbColor b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 0x30)
            return false;
    return true;
}

// Counts exact matches, alpha included, over the full height of the columns x0 up to but not
// including x1. The column range is cut to the image, so callers may pass bounds outside it;
// blended edge pixels do not count.
int CountColour(const ArgbImage& image, ArgbColor colour, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = std::max(0, x0); x < std::min(image.Width(), x1); ++x)
            n += image.Pixel(x, y) == colour ? 1 : 0;
    return n;
}

TEST(SpectrumViewQt, PresentsAndExportsTheCurveWhereItsPeakIs)
{
    Kit::MessageDispatcher::Instance().BindGuiThread();
    ScopeStateStore store;
    store.SetSection<STORE_DISPLAY_MODE>(MODE_FREQUENCY);
    SpectrumTour::StoreDemoSpectra(store);
    store.SetSection<STORE_MATH_CHANNELS>({});  // nothing drawn over A
    auto view = SpectrumTour::MakeDemoView(store, MODE_FREQUENCY, 900, 520);
    EXPECT_EQ(view->AxisSources(), (std::vector<int>{CH_A, CH_B}));
    const ArgbImage presented = view->GetFrontBuffer().Copy();
    ASSERT_EQ(presented.Width(), 900);
    {
        // This copy only serves the saved picture and no check reads it. The folder is made first
        // because QImage::save does not create missing directories.
        QImage q(presented.Width(), presented.Height(), QImage::Format_ARGB32);
        for (int y = 0; y < presented.Height(); ++y)
            for (int x = 0; x < presented.Width(); ++x)
                q.setPixel(x, y, presented.Pixel(x, y));
        const std::filesystem::path folder = std::filesystem::path(TESSARYN_BINARY_DIR) / "tour" / "views";
        std::filesystem::create_directories(folder);
        q.save(QString::fromStdString((folder / "spectrum-view.png").string()));
    }
    const RectF plot = view->Layout().plot;
    // A's peak (bin 16 of 128) lies in a narrow column of the plot: A's colour is there.
    const int peakX = int(plot.x + plot.w * 16.0f / 127.0f);
    // Five columns are searched. A flat line one pixel thick would give only five matches there,
    // so more than ten needs a steep or thick piece of curve, as at a peak.
    EXPECT_GT(CountColour(presented, kChannelA, peakX - 2, peakX + 3), 10);

    const ArgbImage exported = view->RenderToBitmap();
    ASSERT_EQ(exported.Width(), 900);
    // The exported form spaces bins by width / count, the live one by width / (count - 1). On a
    // plot 800 wide, bin 16 of 128 lies at 100 here and at 100.8 in the presented picture.
    const int exportX = int(plot.x + plot.w * 16.0f / 128.0f);
    // The image height stands for "not found". The outer loop stops after the first row with a
    // match, so top is the curve's highest pixel near the peak; without a match it stays at the
    // height and the check below fails.
    int top = exported.Height();
    for (int y = 0; y < exported.Height() && top == exported.Height(); ++y)
        for (int x = exportX - 2; x <= exportX + 2; ++x)
            if (Near(exported.Pixel(x, y), kChannelA))
                top = y;  // a pixel of A's curve (anti-aliased)
    EXPECT_LT(top, int(plot.y + plot.h * 0.2f));
    // Messages still pending after the window is destroyed run here, while the view and the store
    // exist, instead of staying in the shared dispatcher for a later test.
    view->DestroyWindow();
    Kit::MessageDispatcher::Instance().ProcessPending();
}

TEST(SpectrumViewQt, OptionsDialogBuildsItsWindow)
{
    // The backend in force before (installing Qt's makes it the current one).
    Kit::IWindowBackend* previous = Kit::GetWindowBackend();
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::SetWindowBackend(&backend);
    Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    CFFTOptionsDialog dialog;
    // Set before Create so that the controls come up in the state belonging to this unit:
    // editYRest enabled, editYVolt disabled.
    dialog.settings.yUnit = 2;
    dialog.Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    ASSERT_TRUE(dialog.IsLayoutLoaded());
    EXPECT_TRUE(dialog.FindControl(L"editYRest")->IsEnabled());
    EXPECT_FALSE(dialog.FindControl(L"editYVolt")->IsEnabled());
    ASSERT_TRUE(dialog.ClickControl(L"btnOK"));
    EXPECT_EQ(dialog.GetResult(), Kit::IDOK);
    dialog.DestroyWindow();
    Kit::MessageDispatcher::Instance().ProcessPending();
    // Restored last, so that destroying the window and running its pending messages still happen
    // under the Qt backend.
    Kit::SetWindowBackend(previous);
}

// Real windows: the zoom window in the plot's corner with the spectra in its overview, the
// cursor readout over the plot, the value tooltip; each state saved as a picture to look at.
TEST(SpectrumViewQt, ZoomWindowReadoutAndTooltipOnRealWindows)
{
    Kit::IWindowBackend* previous = Kit::GetWindowBackend();
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::SetWindowBackend(&backend);
    Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    Kit::MessageDispatcher::Instance().BindGuiThread();
    ScopeStateStore store;
    store.SetSection<STORE_DISPLAY_MODE>(MODE_FREQUENCY);
    SpectrumTour::StoreDemoSpectra(store);
    auto view = SpectrumTour::MakeDemoView(store, MODE_FREQUENCY, 900, 520);
    QWidget* widget = QtKit::QtKitBackend::WidgetOf(*view);
    ASSERT_TRUE(widget);
    widget->show();
    // Lets Qt events, backend updates and dispatcher messages settle. Each of the three can cause
    // work for the others, hence several rounds; call it after an action before checking what it
    // left on screen.
    auto pump = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            backend.FlushAll();
            Kit::MessageDispatcher::Instance().ProcessPending();
        }
    };
    const std::filesystem::path folder = std::filesystem::path(TESSARYN_BINARY_DIR) / "tour" / "views";
    std::filesystem::create_directories(folder);
    auto save = [&](const char* name) { widget->grab().toImage().save(QString::fromStdString((folder / name).string())); };
    pump();
    // A copy taken before any zoom or panel. The mouse points and expected window positions below
    // all derive from it.
    const RectF plot = view->Layout().plot;

    store.SetMouseTool(TOOL_ZOOM_IN);
    const Kit::POINT centre{int(plot.x + plot.w * 0.2f), int(plot.y + plot.h / 2)};
    // Press and release at the same point make a click, not a drag.
    view->OnLButtonDown(centre);
    view->OnLButtonUp(centre);
    pump();
    ASSERT_TRUE(view->ZoomWindow());
    EXPECT_TRUE(view->ZoomWindow()->IsVisible());
    EXPECT_EQ(view->ZoomWindow()->GetWindowRect(), ZoomWindowRect(plot));
    const ArgbImage overview = view->Overview().Composite();
    EXPECT_GT(CountColour(overview, kChannelA, 0, overview.Width()), 5);
    save("spectrum-zoom.png");
    view->SendMessage(WM_VIEW_CLOSE_ZOOM, 0, 0);
    pump();
    // Closing only hides the zoom window: the pointer is used again here, so the object must
    // outlive the message.
    EXPECT_FALSE(view->ZoomWindow()->IsVisible());

    store.SetMouseTool(TOOL_SELECT);
    const int y = int(plot.y + plot.h / 2);
    // Drags from the plot's right edge to a third of its width, which leaves one cursor pair and
    // so one readout row. The edge is rounded because truncating 874.6 would press at 874 instead
    // of 875.
    view->OnLButtonDown({int(std::lround(plot.x + plot.w)), y});
    view->OnMouseMove(Kit::MK_LBUTTON, {int(plot.x + plot.w / 3), y});
    view->OnLButtonUp({int(plot.x + plot.w / 3), y});
    pump();
    ASSERT_TRUE(view->IsReadoutShown());
    EXPECT_EQ(view->Readout()->GetWindowRect(), ReadoutRect(plot, 1));
    // The headings and the row stand under the title row, inside the window sized to them.
    QWidget* readout = QtKit::QtKitBackend::WidgetOf(*view->Readout());
    // Rows are 20 high and stacked without gaps, so their tops are 0, 20 and 40 and a readout with
    // one pair is 60 high. mapTo gives positions relative to the readout window however deeply the
    // row is nested.
    for (const auto& [name, top] : {std::pair{L"titleRow", 0}, {L"headingRow", 20}, {L"RowScaleA", 40}}) {
        const QWidget* row = QtKit::QtKitBackend::WidgetOf(*view->Readout(), view->Readout()->FindControl(name));
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->mapTo(readout, QPoint(0, 0)).y(), top) << QString::fromWCharArray(name).toStdString();
        EXPECT_EQ(row->height(), 20);
    }
    EXPECT_EQ(readout->height(), ReadoutHeight(1));
    save("spectrum-readout.png");
    // A zoom gives the cursors the values of the new span at once.
    Kit::CControlUI* second = view->Readout()->FindControl(L"LabelScale2A");
    ASSERT_TRUE(second);
    // Copied as the reference for the whole span. The cursor keeps its place while the zoom
    // changes the span under it, so the text must differ when zoomed and return to this once the
    // zoom is closed.
    const std::wstring whole = second->GetText();
    store.SetMouseTool(TOOL_ZOOM_IN);
    view->OnLButtonDown(centre);
    view->OnLButtonUp(centre);
    pump();
    EXPECT_NE(second->GetText(), whole);
    view->SendMessage(WM_VIEW_CLOSE_ZOOM, 0, 0);
    pump();
    EXPECT_EQ(second->GetText(), whole);
    // Without this the next press would still act as a zoom click and not bring up the tooltip.
    store.SetMouseTool(TOOL_SELECT);

    const Kit::POINT at{int(plot.x + plot.w * 0.6f), int(plot.y + plot.h * 0.3f)};
    view->OnLButtonDown(at);
    pump();
    ASSERT_TRUE(view->Tooltip());
    EXPECT_TRUE(view->Tooltip()->IsWindowVisible());
    save("spectrum-tooltip.png");
    view->OnLButtonUp(at);
    // Checked without pumping, so the release itself has to hide the tooltip.
    EXPECT_FALSE(view->Tooltip()->IsWindowVisible());

    // The result panel below the plot with a measurement row (the real panel, a dialog that
    // answers OK).
    CSpectrumView::SetPanelFactory(SpectrumPanelFactory{
        nullptr, [](const std::wstring&, const std::wstring&, const std::wstring&, MeasureType) {
            return std::make_unique<Testing::MeasureDialogDouble>();
        }});
    view->AddMeasurement();
    pump();
    ASSERT_TRUE(view->MeasurePanel());
    EXPECT_TRUE(view->MeasurePanel()->IsShown());
    // One title row plus the new measurement, which is therefore row 1 in the checks below.
    EXPECT_EQ(view->MeasurePanel()->GetCount(), 2);
    save("spectrum-panel.png");
    // Every column of the title row and of the measurement row shows its whole text.
    auto* panel = dynamic_cast<CMeasureResultCtrl*>(view->MeasurePanel());
    ASSERT_TRUE(panel);
    auto* tree = qobject_cast<QTreeWidget*>(QtKit::QtKitBackend::WidgetOf(*panel, panel->FindControl(L"listMeasure")));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(tree->columnCount(), 9);  // channel, type, part, value, min, max, mean, deviation, count
    const QFontMetrics metrics(tree->font());
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < tree->columnCount(); ++k) {
            const QString text = tree->topLevelItem(row)->text(k);
            EXPECT_FALSE(text.isEmpty()) << "row " << row << " column " << k;
            if (row == 1) {
                EXPECT_EQ(text.toStdWString(), panel->GetCellText(1, k)) << k;
            }
            const QRect cell = tree->visualItemRect(tree->topLevelItem(row));
            const int left = tree->header()->sectionPosition(k);
            const int width = tree->columnWidth(k);
            EXPECT_FALSE(tree->isColumnHidden(k)) << k;
            // The column's right end must lie within the viewport, so nothing needs scrolling
            // sideways to be read.
            EXPECT_LE(left + width, tree->viewport()->width()) << "column " << k << " outside the panel";
            // Keeps 4 pixels for the cell's margins: in a column 60 wide the text may take at most
            // 55.
            EXPECT_LT(metrics.horizontalAdvance(text), width - 4) << "row " << row << " column " << k << " cut";
            EXPECT_GT(cell.height(), 0);
        }
    }
    CSpectrumView::SetPanelFactory({});

    view->DestroyWindow();
    // The view goes before the last pump, and the backend is switched back only after it. The
    // widget pointer belongs to the view's window, so save must not be called from here on.
    view.reset();
    pump();
    Kit::SetWindowBackend(previous);
}

}  // namespace
}  // namespace Tessaryn::UI
