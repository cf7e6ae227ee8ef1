// The view parts' tour states, each shown on real widgets, grabbed and written as
// <build>/tour/view-part-<name>.png: every state opens its window and yields a picture.
#include "views/ViewPartsTour.h"

#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Tessaryn;

namespace {

// Takes the place of the modal loop: it shows the window, grabs it and closes it at once, so
// ShowState returns without a user.
class GrabbingRunner : public Kit::IDialogRunner {
public:
    void RunModal(Kit::CWindowWnd& window) override
    {
        // Without a widget the picture stays null, which the test reports as a failure for that
        // state.
        QWidget* w = QtKit::QtKitBackend::WidgetOf(window);
        if (w) {
            w->show();
            QApplication::processEvents();
            picture = w->grab().toImage();
        }
        window.Close(Kit::IDCLOSE);
    }
    // Message boxes are answered with OK and file dialogs as cancelled, so neither can hold up the
    // run.
    int MessageBox(Kit::HWND, const std::wstring&, const std::wstring&, Kit::UINT) override { return Kit::IDOK; }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }
    QImage picture;
};

} // namespace

TEST(ViewPartsTour, EveryStateGivesAPicture)
{
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::IWindowBackend* previousBackend = Kit::GetWindowBackend();
    Kit::SetWindowBackend(&backend);
    Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    auto runner = std::make_shared<GrabbingRunner>();
    auto previousRunner = Kit::SetDialogRunner(runner);
    const QString folder = QString(TESSARYN_BINARY_DIR) + "/tour";
    QDir().mkpath(folder);
    for (const std::string& name : ViewParts::StateNames()) {
        // Cleared for each state; otherwise one that opens no window would pass with the picture
        // of the state before it.
        runner->picture = QImage();
        EXPECT_TRUE(ViewParts::ShowState(name)) << name;
        ASSERT_FALSE(runner->picture.isNull()) << name;
        EXPECT_GT(runner->picture.width(), 8) << name;
        runner->picture.save(folder + "/view-part-" + QString::fromStdString(name) + ".png");
    }
    QtKit::ScreenshotTour tour;
    AddViewPartsTourEntries(tour);
    EXPECT_EQ(tour.Entries().size(), ViewParts::StateNames().size());
    Kit::SetDialogRunner(previousRunner);
    // Events left over from the closed windows run while the Qt backend is still in place.
    QApplication::processEvents();
    Kit::SetWindowBackend(previousBackend);
}
