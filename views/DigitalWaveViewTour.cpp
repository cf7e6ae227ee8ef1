#include "views/DigitalWaveViewTour.h"

#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "platform/qt/RasterCanvas.h"
#include "views/DigitalWaveView.h"
#include "views/ScopeView.h"
#include "views/ScopeViewTour.h"
#include "views/ViewExports.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cstdio>

namespace Tessaryn::UI {

namespace {

using QtKit::TourContext;

Kit::WindowImplBase* Main(TourContext& ctx) { return dynamic_cast<Kit::WindowImplBase*>(&ctx.MainWindow()); }

bool Running() { return !COscControl::Instance()->IsStopped(); }

// The newest logic view on screen.
CDigitalWaveView* ShownLogicView()
{
    const std::vector<CDigitalWaveView*> views = LiveDigitalWaveViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->GetHWND() && (*it)->IsWindowVisible() && (*it)->IsShown()) {
            return *it;
        }
    }
    return nullptr;
}

CScopeView* ShownScopeView()
{
    for (CScopeView* view : LiveScopeViews()) {
        if (view->GetHWND() && view->IsWindowVisible()) {
            return view;
        }
    }
    return nullptr;
}

bool StopRun(TourContext& ctx)
{
    if (Running() && Main(ctx)) {
        Main(ctx)->ClickControl(L"btnStop");
    }
    return ctx.PumpUntil([] { return !Running(); });
}

// A window that shows one picture, so that the tour can take it like any other window.
class PictureWindow : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"TourPicture"; }
};

// The print preview of a picture as the user sees it (one landscape page, the picture fitted
// keeping its aspect), taken as a picture of its own.
bool GrabPrintPreview(TourContext& ctx, const ArgbImage& picture)
{
    if (picture.IsNull()) {
        return false;
    }
    const QImage image = QtKit::ToQImage(picture);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(QString::fromStdWString(GetResourceConfig().GetPromptText(kTextPrintPreviewTitle)));
    bool painted = false;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
        QPainter painter(p);
        const QRect page = painter.viewport();
        const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), fitted), image);
        painted = true;
    });
    dialog.resize(900, 640);
    dialog.show();
    if (!ctx.PumpUntil([&] { return painted && dialog.isVisible(); }, std::chrono::seconds(5))) {
        return false;
    }
    const QImage shot = dialog.grab().toImage();
    dialog.close();
    PictureWindow window;
    window.Create(nullptr, L"Print preview", 0, 0, 0, 0, shot.width(), shot.height());
    window.Present(QtKit::FromQImage(shot));
    window.ShowWindow(true, false);
    const bool grabbed = ctx.Grab(window);
    window.DestroyWindow();
    return grabbed;
}

// A dialog the entry did not ask for (the instrument's connection) is confirmed.
void Confirm(Kit::CWindowWnd& dialog, int)
{
    if (auto* window = dynamic_cast<Kit::WindowImplBase*>(&dialog); window && window->ClickControl(L"btnOK")) {
        return;
    }
    dialog.Close(Kit::IDCANCEL);
}

} // namespace

void AddLogicViewTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add({"print-preview-scope",
              [](TourContext& ctx) {
                  CScopeView* view = ShownScopeView();
                  return view && GrabPrintPreview(ctx, view->RenderToBitmap());
              },
              Confirm, {}, false});

    tour.Add({"logic-view",
              [](TourContext& ctx) {
                  if (!Main(ctx) || !Main(ctx)->ClickControl(L"btnDigitalMode")) return false;
                  return ctx.PumpUntil(
                      [] {
                          CDigitalWaveView* view = ShownLogicView();
                          return view && !view->DisplayString(0).empty();
                      },
                      std::chrono::seconds(20));
              },
              Confirm, {}, true});

    tour.Add({"logic-view-rulers-readout",
              [](TourContext& ctx) {
                  CDigitalWaveView* view = ShownLogicView();
                  if (!view || !StopRun(ctx)) return false;
                  if (!ctx.PumpUntil([view] { return !view->Started(); })) return false;
                  GetScopeStateStore().SetMouseTool(TOOL_SELECT);
                  const RectF plot = view->PlotRect();
                  const int y = int(plot.y + plot.h * 0.5f);
                  view->OnLButtonDown(Kit::MK_LBUTTON, {int(plot.x + plot.w), y});
                  view->OnMouseMove(Kit::MK_LBUTTON, {int(plot.x + plot.w * 0.3f), y});
                  view->OnLButtonUp(0, {int(plot.x + plot.w * 0.3f), y});
                  view->OnLButtonDown(Kit::MK_LBUTTON, {int(plot.x + plot.w), y});
                  view->OnMouseMove(Kit::MK_LBUTTON, {int(plot.x + plot.w * 0.55f), y});
                  view->OnLButtonUp(0, {int(plot.x + plot.w * 0.55f), y});
                  std::fprintf(stderr, "tour: %zu logic views, readout %d\n", LiveDigitalWaveViews().size(),
                               int(view->IsReadoutShown()));
                  return view->IsReadoutShown();
              },
              Confirm, {}, true});

    tour.Add({"logic-view-zoom-window",
              [](TourContext& ctx) {
                  CDigitalWaveView* view = ShownLogicView();
                  if (!view) return false;
                  view->Zoom().ZoomInAt(0.4f, 0.5f);
                  return ctx.PumpUntil([view] { return view->IsZoomShown(); });
              },
              Confirm, {}, true});

    tour.Add({"print-preview-logic",
              [](TourContext& ctx) {
                  CDigitalWaveView* view = ShownLogicView();
                  return view && GrabPrintPreview(ctx, view->RenderToBitmap());
              },
              Confirm,
              [](TourContext& ctx) {
                  if (CDigitalWaveView* view = ShownLogicView()) {
                      view->ZoomFull();
                      ctx.PumpUntil([view] { return !view->IsZoomShown(); });
                      view->OnHideScale();
                  }
                  if (Main(ctx)) Main(ctx)->ClickControl(L"btnScopeMode");
                  ctx.PumpUntil([] { return ShownScopeView() != nullptr; });
              },
              false});
}

} // namespace Tessaryn::UI
