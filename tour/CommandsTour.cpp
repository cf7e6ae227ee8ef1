#include "tour/CommandsTour.h"

#include "mainwindow/CommandMenus.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/WindowPicture.h"
#include "tour/TourProgram.h"
#include "views/SpectrumView.h"

#include <QWidget>

#include <cstring>
#include <memory>

namespace Tessaryn {

namespace {

using QtKit::TourContext;

using TourProgram::Main;
using TourProgram::StopRun;

// Opens the button's menu and grabs it. Windows created just before (a view added for the
// entry) may still close it while they settle: it is then opened once more.
bool GrabMenu(TourContext& ctx, const wchar_t* button)
{
    CDuiView& main = Main(ctx);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!main.ClickControl(button))
            return false;
        CDuiLib_MenuWnd* menu = main.OpenMenu();
        if (!menu || !TourProgram::WaitOnScreen(ctx, [menu] { return menu; }))
            return false;
        // The items' enabled states reach their widgets through the event loop.
        ctx.PumpUntil([&] {
            if (menu->IsClosed())
                return true;
            const auto* items = MenuItemsOfLayout(MenuLayoutOfButton(button));
            for (const MenuItemText& item : items ? *items : std::vector<MenuItemText>{}) {
                const Kit::CControlUI* control = menu->FindControl(item.name);
                const QWidget* w = control ? QtKit::QtKitBackend::WidgetOf(*menu, control) : nullptr;
                if (w && w->isEnabled() != control->IsEnabled())
                    return false;
            }
            return true;
        }, std::chrono::seconds(2));
        if (!menu->IsClosed())
            return ctx.Grab(*menu);
    }
    return false;
}

void CloseMenu(TourContext& ctx)
{
    if (CDuiLib_MenuWnd* menu = Main(ctx).OpenMenu(); menu && !menu->IsClosed())
        menu->Close(Kit::IDCANCEL);
}

// A window that shows one picture: the main window with other windows over it, as one shot.
class PictureWindow : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"Picture"; }
    bool Show(TourContext& ctx, const QImage& image)
    {
        if (image.isNull())
            return false;
        Create(nullptr, L"Picture", 0, 0, 0, 0, image.width(), image.height());
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        Tessaryn::ArgbImage copy(argb.width(), argb.height(), 0);
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(copy.Data() + std::size_t(y) * std::size_t(argb.width()), argb.constScanLine(y),
                        std::size_t(argb.width()) * 4);
        Present(std::move(copy));
        const bool grabbed = ctx.Grab(*this);
        DestroyWindow();
        return grabbed;
    }
};

// The main window with the File menu open right under its button, and with the About box over
// it: every window has one title bar, its own caption row.
bool GrabMenuUnderItsButton(TourContext& ctx)
{
    CDuiView& main = Main(ctx);
    // The window under the menu shows the run's frames (an entry before may have restarted it).
    if (!TourProgram::RunFrames(ctx, 1) || !main.ClickControl(L"btnFile"))
        return false;
    CDuiLib_MenuWnd* menu = main.OpenMenu();
    if (!menu || !TourProgram::WaitOnScreen(ctx, [menu] { return menu; }))
        return false;
    PictureWindow picture;
    const bool grabbed = picture.Show(ctx, QtKit::GrabWindowWithOthers(main, {menu}));
    CloseMenu(ctx);
    return grabbed;
}

bool GrabDialogOverTheMainWindow(TourContext& ctx)
{
    CDuiView& main = Main(ctx);
    if (!TourProgram::RunFrames(ctx, 1))
        return false;
    CDlgAbout about;
    about.Create(main.GetHWND(), L"DUIDiaalogpAbout", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    about.CenterWindow();
    if (!TourProgram::WaitOnScreen(ctx, [&about] { return &about; })) {
        about.DestroyWindow();
        return false;
    }
    PictureWindow picture;
    const bool grabbed = picture.Show(ctx, QtKit::GrabWindowWithOthers(main, {&about}));
    about.DestroyWindow();
    return grabbed;
}

}  // namespace

void AddCommandsTourEntries(QtKit::ScreenshotTour& tour)
{
    const std::pair<const char*, const wchar_t*> menus[] = {
        {"menu-file", L"btnFile"}, {"menu-edit", L"btnEdit"}, {"menu-measure", L"btnMeasure"},
        {"menu-tool-time-domain", L"btnTool"}, {"menu-help", L"btnHelp"}, {"menu-mode", L"btnMode"},
    };
    for (const auto& [name, button] : menus)
        tour.Add({name, [button](TourContext& ctx) { return GrabMenu(ctx, button); }, {}, {}, false});
    tour.Add({"menu-file-under-its-button", GrabMenuUnderItsButton, {}, {}, false});
    tour.Add({"about-over-the-main-window", GrabDialogOverTheMainWindow, {}, {}, false});

    // The Tool menu with a spectrum view selected: its spectrum options on, decoding and the
    // reference waves off.
    auto saved = std::make_shared<ViewStateRecord>();
    tour.Add({"menu-tool-spectrum",
              [saved](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  *saved = main.SelectedViewRecord();
                  ModeViewSet& set = main.CurrentViews();
                  if (set.CountViews(VIEW_KIND_SPECTRUM) == 0) {
                      // Views join and leave only while the run is stopped, as the program's
                      // own view requests do.
                      StopRun(ctx);
                      main.AddWaveView(VIEW_KIND_SPECTRUM);
                  }
                  for (const auto& view : set.views)
                      if (view->GetViewKind() == VIEW_KIND_SPECTRUM) {
                          set.selected.viewKind = VIEW_KIND_SPECTRUM;
                          set.selected.viewId = view->GetViewId();
                      }
                  return GrabMenu(ctx, L"btnTool");
              },
              {},
              [saved](TourContext& ctx) { Main(ctx).CurrentViews().selected = *saved; },
              false});

    // The spectrum view's context menu, over the view added for it.
    tour.Add({"spectrum-view-context-menu",
              [](TourContext& ctx) {
                  CDuiView& main = Main(ctx);
                  StopRun(ctx);
                  main.AddWaveView(VIEW_KIND_SPECTRUM);
                  main.ClickControl(L"btnStart");
                  const int seen = main.FramesSeen();
                  ctx.PumpUntil([&] { return main.FramesSeen() >= seen + 3; });
                  for (UI::CSpectrumView* view : UI::CMyView::LiveViews<UI::CSpectrumView>())
                      if (view->GetHWND() && view->IsWindowVisible()) {
                          const RectF plot = view->PlotRect();
                          view->ShowContextMenu({int(plot.x + plot.w * 0.5f), int(plot.y + plot.h * 0.3f)});
                          break;
                      }
                  return ctx.Pictures() > 0;
              },
              {}, {}, false});
}

}  // namespace Tessaryn
