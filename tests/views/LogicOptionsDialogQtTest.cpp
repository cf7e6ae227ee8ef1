// The logic options dialog on real widgets (offscreen): the tour entry opens it with two
// channels off; its picture is written as <build>/tour/logic-options-two-off.png.
#include "platform/qt/QtKitBackend.h"
#include "views/ViewExportsTour.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Tessaryn;

namespace {

class GrabbingRunner : public Kit::IDialogRunner {
public:
    void RunModal(Kit::CWindowWnd& window) override
    {
        if (QWidget* w = QtKit::QtKitBackend::WidgetOf(window)) {
            w->show();
            QApplication::processEvents();
            picture = w->grab().toImage();
        }
        window.Close(Kit::IDCANCEL);
    }
    int MessageBox(Kit::HWND, const std::wstring&, const std::wstring&, Kit::UINT) override { return Kit::IDOK; }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }
    QImage picture;
};

class NoContext : public QtKit::TourContext {
public:
    Kit::CWindowWnd& MainWindow() override { std::abort(); }
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds) override { return pred(); }
    bool Grab(Kit::CWindowWnd&) override { return false; }
};

} // namespace

TEST(LogicOptionsDialogQt, TourEntryShowsTheDialog)
{
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::IWindowBackend* previousBackend = Kit::GetWindowBackend();
    Kit::SetWindowBackend(&backend);
    Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    auto runner = std::make_shared<GrabbingRunner>();
    auto previousRunner = Kit::SetDialogRunner(runner);
    QtKit::ScreenshotTour tour;
    UI::AddExportTourEntries(tour);
    ASSERT_EQ(tour.Entries().size(), 1u);
    NoContext context;
    EXPECT_TRUE(tour.Entries()[0].prepare(context));
    ASSERT_FALSE(runner->picture.isNull());
    EXPECT_GT(runner->picture.width(), 200);
    const QString folder = QString(TESSARYN_BINARY_DIR) + "/tour";
    QDir().mkpath(folder);
    runner->picture.save(folder + "/" + QString::fromStdString(tour.Entries()[0].name) + ".png");
    Kit::SetDialogRunner(previousRunner);
    QApplication::processEvents();
    Kit::SetWindowBackend(previousBackend);
}
