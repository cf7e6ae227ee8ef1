// Context menus with command ids: the pick reaches the owner as WM_COMMAND or comes back.
#include "platform/kit/PopupMenu.h"
#include "platform/kit/Window.h"
#include "platform/qt/QtDialogRunner.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Kit;

namespace {

// Checks both halves of a command menu: what the kit's TrackPopupMenu does with the id a dialog
// runner gives it, and how the Qt runner shows a menu and finds that id. The first test uses a
// runner with a preset answer and no window backend, so nothing is drawn; the second clicks an
// entry of a real QMenu from a timer. Both use the menu built here, with a submenu, a separator, a
// checked entry and a grayed one.
CMenu ViewMenu()
{
    CMenu newView;
    newView.AppendMenu(MF_STRING, 321, L"Scope");
    newView.AppendMenu(MF_STRING, 322, L"Spectrum");
    CMenu menu;
    menu.AppendSubMenu(std::move(newView), L"New view");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_CHECKED, 256, L"Time");
    menu.AppendMenu(MF_GRAYED, 325, L"Close this view");
    return menu;
}

// Answers a menu with the preset id without looking at the menu, so checking the id and sending
// the command are left to the kit function under test.
class Picker : public IDialogRunner {
public:
    UINT pick = 0;
    void RunModal(CWindowWnd&) override {}
    int MessageBox(HWND, const std::wstring&, const std::wstring&, UINT) override { return IDOK; }
    std::optional<std::wstring> FileDialog(const FileDialogRequest&) override { return std::nullopt; }
    UINT TrackPopupMenu(const CMenu&, POINT, HWND) override { return pick; }
};

class Owner : public CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"View"; }
    // Holds the command id of each WM_COMMAND in order of arrival; the message still goes on to
    // the base class.
    std::vector<WPARAM> commands;
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(w);
        return CWindowWnd::HandleMessage(msg, w, l);
    }
};

TEST(PopupCommandMenu, PicksReachTheOwnerOrComeBack)
{
    // The test keeps its own pointer to the runner so that it can change the pick between cases
    // while the runner is installed.
    auto picker = std::make_shared<Picker>();
    auto previous = SetDialogRunner(picker);
    IWindowBackend* backend = GetWindowBackend();
    SetWindowBackend(nullptr);
    Owner owner;
    owner.Create(nullptr, L"", 0, 0);
    const CMenu menu = ViewMenu();
    struct Case {
        UINT pick;
        UINT flags;
        UINT result;
        // A running total, not a count per case: the first case sends 322 and makes it 1, and it
        // stays 1 because no later case sends anything. The order of the cases therefore matters.
        std::size_t commands;
    } cases[] = {
        {322, 0, 1, 1},              // from the submenu, sent as WM_COMMAND
        {256, TPM_RETURNCMD, 256, 1},  // returned, not sent
        {325, 0, 0, 1},              // grayed: nothing
        {999, TPM_RETURNCMD, 0, 1},  // not in the menu
        {0, 0, 0, 1},                // dismissed
    };
    for (const Case& c : cases) {
        picker->pick = c.pick;
        EXPECT_EQ(TrackPopupMenu(menu, c.flags, POINT{}, owner.GetHWND()), c.result) << c.pick;
        EXPECT_EQ(owner.commands.size(), c.commands) << c.pick;
    }
    EXPECT_EQ(owner.commands[0], 322u);
    ASSERT_NE(menu.Find(256), nullptr);
    EXPECT_TRUE(menu.Find(256)->flags & MF_CHECKED);
    SetWindowBackend(backend);
    SetDialogRunner(previous);
}

TEST(PopupCommandMenu, QtShowsTheMenuAndReturnsThePick)
{
    Tessaryn::QtKit::QtDialogRunner runner;
    QStringList seen;
    // Answer the menu once it is up: pick "Time" (or close it, so the test never hangs).
    std::function<void(int)> answer = [&](int triesLeft) {
        QMenu* popup = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                popup = m;
        if (!popup) {
            if (triesLeft > 0)
                QTimer::singleShot(10, [&, triesLeft] { answer(triesLeft - 1); });
            return;
        }
        QAction* time = nullptr;
        for (QAction* a : popup->actions()) {
            // Writes text and state into one string, so the checked entry becomes "Time(on)" and
            // the separator an empty string. The submenu counts as one entry under its title.
            seen << a->text() + (a->isEnabled() ? "" : "(off)") + (a->isChecked() ? "(on)" : "");
            if (a->text() == "Time")
                time = a;
        }
        if (time)
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(time).center());
        else
            popup->close();
    };
    // Must be queued before the call below, which blocks until the menu closes; the timer then
    // fires inside the menu's own event loop.
    QTimer::singleShot(0, [&] { answer(500); });
    EXPECT_EQ(runner.TrackPopupMenu(ViewMenu(), POINT{10, 10}, nullptr), 256u);
    EXPECT_EQ(seen, (QStringList{"New view", "", "Time(on)", "Close this view(off)"}));
}

}  // namespace
