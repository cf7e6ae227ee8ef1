// TessarynTour: the program's real start-up with the simulated instrument, then every entry of
// the screenshot tour as DIR/NNN-name.png (further pictures of an entry as NNN-name-K.png).
//   TessarynTour [DIR [NAME...]]  the tour (DIR: tour-pictures); exits non-zero when an entry has
//                                 no picture (with names: only the entries whose names begin
//                                 with one of them); says so when the main window outgrows the
//                                 screen
//   TessarynTour --live-check     starts a run as a user would and checks that channel A's
//                                 trace is in two differing pictures of the wave area
#include "app/ProgramPanels.h"
#include "tour/TourDialogs.h"
#include "tour/TourProgram.h"
#include "tour/TourScopePanels.h"
#include "app/TrivexApp.h"
#include "core/ResourceConfig.h"
#include "tour/LibraryDialogsTour.h"
#include "mainwindow/DuiView.h"
#include "tour/CommandsTour.h"
#include "tour/FileOpsTour.h"
#include "tour/MainWindowTour.h"
#include "tour/PanelsTour.h"
#include "tour/TriggerDialogTour.h"
#include "tour/MathTour.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "tour/ScreenshotTour.h"
#include "simulator/SimulatedInstrument.h"
#include "tour/UpdateDialogTour.h"
#include "tour/ScopeViewTour.h"
#include "tour/SpectrumViewTour.h"
#include "views/ViewExports.h"
#include "tour/DigitalWaveViewTour.h"
#include "tour/ViewExportsTour.h"
#include "tour/ViewPartsTour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace Tessaryn {
namespace {

namespace fs = std::filesystem;

// The entries' waits are sized for an optimised build; a sanitizer build runs several times
// slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowBuild = 4;
#else
constexpr int kSlowBuild = 1;
#endif

void Flush()
{
    QtKit::QtKitBackend::Install().FlushAll();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage GrabWindow(Kit::CWindowWnd& window)
{
    Flush();
    QWidget* widget = QtKit::QtKitBackend::WidgetOf(window);
    if (!widget)
        return {};
    return widget->grab().toImage();
}

class Tour : public QtKit::TourContext, public Kit::IDialogRunner {
public:
    Tour(fs::path folder, Kit::CWindowWnd& main) : folder_(std::move(folder)), main_(main) {}

    Kit::CWindowWnd& MainWindow() override { return main_; }

    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) override
    {
        timeout *= kSlowBuild;
        QElapsedTimer timer;
        timer.start();
        while (!pred()) {
            if (timer.elapsed() > timeout.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            Kit::MessageDispatcher::Instance().ProcessPending();
        }
        return true;
    }

    bool Grab(Kit::CWindowWnd& window) override
    {
        const QImage image = GrabWindow(window);
        if (&window == &main_ && (image.width() > TourProgram::kScreenWidth || image.height() > TourProgram::kScreenHeight))
            std::cerr << "tour: " << Name() << ": the main window (" << image.width() << "x" << image.height()
                      << ") is larger than the screen\n";
        return Save(image);
    }

    // Modal dialogs: shown for real, grabbed once painted, then answered.
    void RunModal(Kit::CWindowWnd& window) override
    {
        const int depth = depth_++;
        QTimer::singleShot(0, [this, &window, depth] { Answer(window, depth); });
        QtKit::QtDialogRunner().RunModal(window);
        --depth_;
    }
    int Pictures() const override { return pictures_; }

    // Message boxes, popup menus and the toolkit's own dialogs are shown as the program shows
    // them, grabbed once painted, then dismissed (a box with its escape button, a menu and a
    // dialog without a choice).
    int MessageBox(Kit::HWND owner, const std::wstring& text, const std::wstring& caption, Kit::UINT type) override
    {
        std::wcout << L"tour: message \"" << text << L"\"\n";
        // The box is a dialog of the kit: the modal window with the box's text label.
        WhenShown([]() -> QWidget* {
                      QWidget* modal = QApplication::activeModalWidget();
                      return modal && modal->findChild<QWidget*>(QStringLiteral("LabelBoxText")) ? modal : nullptr;
                  },
                  [this](QWidget* box) {
                      Save(box->grab().toImage());
                      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                      QApplication::sendEvent(box, &escape);
                  });
        return QtKit::QtDialogRunner().MessageBox(owner, text, caption, type);
    }
    Kit::UINT TrackPopupMenu(const Kit::CMenu& menu, Kit::POINT screenPoint, Kit::HWND owner) override
    {
        WhenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                  [this](QMenu* popup) {
                      Save(OverMainWindow(popup));
                      popup->close();
                  });
        QtKit::QtDialogRunner().TrackPopupMenu(menu, screenPoint, owner);
        return 0;
    }
    int RunToolkitDialog(ToolkitDialog kind, void* dialog) override
    {
        auto* shown = static_cast<QDialog*>(dialog);
        if (!shown)
            return 0;
        // The preview grabbed once it has painted its pages.
        auto painted = std::make_shared<bool>(kind != ToolkitDialog::PrintPreview);
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(shown))
            QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [painted] { *painted = true; });
        WhenShown([shown, painted]() -> QDialog* { return *painted && shown->isVisible() ? shown : nullptr; },
                  [this](QDialog* d) {
                      Save(d->grab().toImage());
                      d->reject();
                  });
        shown->exec();
        return 0;
    }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }

    // Only entries whose names begin with one of `only` run (all when it is empty); the
    // numbering stays that of the whole tour.
    int Run(const QtKit::ScreenshotTour& tour, const std::vector<std::string>& only)
    {
        int failures = 0;
        for (const QtKit::TourEntry& entry : tour.Entries()) {
            ++index_;
            if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& prefix) {
                    return entry.name.rfind(prefix, 0) == 0;
                }))
                continue;
            current_ = &entry;
            pictures_ = 0;
            QElapsedTimer took;
            took.start();
            // Every entry starts from the state after start-up, whatever the one before left.
            resetting_ = true;
            if (!TourProgram::ResetToStartState(*this))
                std::cerr << "tour: the program did not come back to its start state before " << entry.name << "\n";
            resetting_ = false;
            const bool ready = !entry.prepare || entry.prepare(*this);
            if (entry.grabMainWindow)
                Grab(main_);
            if (entry.finish) {
                finishing_ = true;
                entry.finish(*this);
                finishing_ = false;
            }
            const fs::path first = folder_ / (Name() + ".png");
            std::error_code ec;
            if (!ready || !fs::exists(first) || fs::file_size(first, ec) == 0) {
                std::cerr << "tour: entry " << entry.name << " gave no picture" << (ready ? "" : " (not ready)") << "\n";
                ++failures;
            }
            if (took.elapsed() > 2000)
                std::cout << "tour: entry " << entry.name << " took " << took.elapsed() << " ms\n";
        }
        current_ = nullptr;
        return failures;
    }

private:
    // Saves the entry's next picture.
    bool Save(const QImage& image)
    {
        const std::string base = Name();
        const std::string file = pictures_ == 0 ? base + ".png" : base + "-" + std::to_string(pictures_ + 1) + ".png";
        if (image.isNull() || !image.save(QString::fromStdString((folder_ / file).string())))
            return false;
        ++pictures_;
        std::cout << "tour: " << file << "\n";
        return true;
    }

    // Calls act with the widget find() gives once it is shown and painted (looked for from the
    // event loop of the box, menu or dialog being shown).
    template <class Find, class Act>
    void WhenShown(Find find, Act act, int tries = 250)
    {
        QTimer::singleShot(20, [this, find, act, tries] {
            auto* widget = find();
            if (widget && widget->isVisible()) {
                Flush();
                act(widget);
            } else if (tries > 0) {
                WhenShown(find, act, tries - 1);
            }
        });
    }

    // A popup as the user sees it: over the main window, where it opened.
    QImage OverMainWindow(QWidget* popup)
    {
        QImage image = GrabWindow(main_);
        QWidget* mainWidget = QtKit::QtKitBackend::WidgetOf(main_);
        const QImage menu = popup->grab().toImage();
        if (image.isNull() || !mainWidget)
            return menu;
        QPainter painter(&image);
        painter.drawImage(popup->mapToGlobal(QPoint(0, 0)) - mainWidget->mapToGlobal(QPoint(0, 0)), menu);
        return image;
    }

    std::string Name() const
    {
        char number[8];
        std::snprintf(number, sizeof number, "%03d-", index_);
        return number + (current_ ? current_->name : std::string("start"));
    }

    void Answer(Kit::CWindowWnd& window, int depth)
    {
        QWidget* widget = QtKit::QtKitBackend::WidgetOf(window);
        if (widget && !widget->isVisible() && !window.IsClosed()) {
            QTimer::singleShot(20, [this, &window, depth] { Answer(window, depth); });
            return;
        }
        Flush();
        // The start state's own dialogs (the connect dialog of a start) are no entry's subject,
        // nor those an entry's clean-up meets (the connect dialog of its restart).
        if (!resetting_ && !finishing_)
            Grab(window);
        if (resetting_)
            TourProgram::AnswerConnect(window, depth);
        else if (current_ && current_->answer)
            current_->answer(window, depth);
        if (!window.IsClosed())
            window.Close(Kit::IDCANCEL);
    }

    fs::path folder_;
    Kit::CWindowWnd& main_;
    const QtKit::TourEntry* current_ = nullptr;
    int index_ = 0;
    int pictures_ = 0;
    int depth_ = 0;
    bool resetting_ = false;
    bool finishing_ = false;
};

// Pixels close to channel A's trace colour (0x015CF2 as red, green, blue F2, 5C, 01).
int ChannelAPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - 0xF2) < 40 && std::abs(qGreen(p) - 0x5C) < 40 && std::abs(qBlue(p) - 0x01) < 40;
        }
    return n;
}

// Starts a run as a user would: a click on the real start button, OK in the real connect
// dialog; then two pictures of the wave area a few frames apart.
int LiveCheck(CDuiView& main)
{
    auto until = [](const std::function<bool()>& pred, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return pred();
    };
    Flush();
    auto* start = qobject_cast<QAbstractButton*>(QtKit::QtKitBackend::WidgetOf(main, main.FindControl(L"btnStart")));
    if (!start) {
        std::cerr << "live check: no start button\n";
        return 1;
    }
    // The connect dialog is answered with its own OK button once it shows.
    std::function<void()> pressOk = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QWidget*>("listDevice"))  // the connect dialog
                if (auto* ok = w->findChild<QAbstractButton*>("btnOK"); ok && ok->isEnabled()) {
                    ok->click();
                    return;
                }
        QTimer::singleShot(20, pressOk);
    };
    QTimer::singleShot(20, pressOk);
    start->click();
    if (!until([&] { return main.FramesSeen() >= 3; }, 10000)) {
        std::cerr << "live check: no frames after Start\n";
        return 1;
    }
    const QImage whole = GrabWindow(main);
    const QRect wave(1, 148, whole.width() - 281, whole.height() - 149);
    const QImage first = whole.copy(wave);
    const int seen = main.FramesSeen();
    until([&] { return main.FramesSeen() >= seen + 3; }, 10000);
    until([&] { return false; }, 200);  // let the views present
    const QImage second = GrabWindow(main).copy(wave);
    const int a = ChannelAPixels(first), b = ChannelAPixels(second);
    std::cout << "live check: channel A pixels " << a << " and " << b << ", pictures "
              << (first == second ? "equal" : "differ") << "\n";
    return a > 50 && b > 50 && first != second ? 0 : 1;
}

}  // namespace
}  // namespace Tessaryn

int main(int argc, char** argv)
{
    using namespace Tessaryn;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool live = !arguments.empty() && arguments[0] == "--live-check";
    const std::filesystem::path folder = !live && !arguments.empty() ? arguments[0] : "tour-pictures";
    std::filesystem::create_directories(folder);
    GetResourceConfig();
    QApplication qtApp(argc, argv);
    Simulator::RegisterSimulatedInstrument();
    RegisterProgramViews(ProgramViewFactory());
    InstallProgramPanels();
    UI::InstallViewExports();
    CTRIVEXApp app;
    CDuiView* main = nullptr;
    app.SetMainWindowFactory([&main](Kit::HWND frame) {
        auto window = std::make_unique<CDuiView>(frame);
        window->SetArguments({"--simulator"});
        main = window.get();
        return window;
    });
    int result = 1;
    QTimer::singleShot(0, [&] {
        if (!main) {
            QApplication::exit(1);
            return;
        }
        if (live) {
            result = LiveCheck(*main);
        } else {
            QtKit::ScreenshotTour tour;
            // One function per library that owns windows.
            AddMainWindowTourEntries(tour);
            AddPanelsTourEntries(tour);
            UI::AddScopeViewTourEntries(tour);
            AddViewPartsTourEntries(tour);
            AddSpectrumTourEntries(tour);
            UI::AddExportTourEntries(tour);
            UI::AddLogicViewTourEntries(tour);
            AddDialogTourEntries(tour);
            AddScopePanelTourEntries(tour);
            AddFileOpTourEntries(tour);
            AddTriggerDialogTourEntries(tour);
            AddCommandsTourEntries(tour);
            AddMathTourEntries(tour);
            AddLibraryDialogTourEntries(tour);
            Update::AddUpdateDialogTourEntries(tour);
            auto runner = std::make_shared<Tour>(folder, *main);
            auto old = Kit::SetDialogRunner(runner);
            const std::vector<std::string> only(arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(),
                                                arguments.end());
            result = runner->Run(tour, only) == 0 ? 0 : 1;
            EndScopePanelTour(*runner);
            Kit::SetDialogRunner(old);
        }
        Kit::TNotifyUI none;
        main->OnMenuExitClicked(none);
    });
    // Beside a running program too: the tour is a restart for the single-instance rule.
    app.InitInstance({"--simulator", "ExeReboot"});
    return result;
}
