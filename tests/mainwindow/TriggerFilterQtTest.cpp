// The trigger and filter dialogs on real widgets (offscreen), run through the Qt dialog runner.
#include "device/DlgFilter.h"
#include "mainwindow/TriggerDialog.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace Tessaryn {
namespace {

using QtKit::QtKitBackend;

// Each test runs with the Qt backend and the Qt dialog runner in place; the ones found before are
// kept and put back afterwards, so later tests in the same process do not inherit them.
class DialogsOnWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend_ = &QtKitBackend::Install();
        previousBackend_ = Kit::GetWindowBackend();
        Kit::SetWindowBackend(backend_);
        previousRunner_ = Kit::SetDialogRunner(std::make_shared<QtKit::QtDialogRunner>());
        Kit::SetResourcePath(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin");
    }
    void TearDown() override
    {
        Kit::SetDialogRunner(previousRunner_);
        Kit::SetWindowBackend(previousBackend_);
        QCoreApplication::processEvents();
    }
    // Handling an event can leave work to flush, and a flush can queue new events, so both are
    // repeated. The count is fixed, so a widget that keeps queueing events cannot hold up the
    // test.
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            backend_->FlushAll();
        }
    }
    // qobject_cast gives null when the widget is not a W, so a null result can also mean a control
    // backed by another widget class.
    template <class W>
    static W* Widget(Kit::WindowImplBase& dialog, const wchar_t* name)
    {
        return qobject_cast<W*>(QtKitBackend::WidgetOf(dialog, dialog.FindControl(name)));
    }

    QtKitBackend* backend_ = nullptr;
    Kit::IWindowBackend* previousBackend_ = nullptr;
    std::shared_ptr<Kit::IDialogRunner> previousRunner_;
};

TEST_F(DialogsOnWidgets, TriggerDialogTakesATypedLevelAndOkReturnsOne)
{
    CTriggerDialog dialog;
    dialog.model.channels[0].rangeCode = 15;
    dialog.model.trigger.kind = TRIG_EDGE;
    dialog.model.trigger.direction = 0;
    dialog.PrepareRecord();
    dialog.Create(nullptr, L"TriggerKindSelect", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    bool answered = false;
    // Queued before ShowModal, which returns only once the dialog has ended; the timer fires when
    // the dialog's event loop runs. The locals captured by reference stay in scope until then.
    QTimer::singleShot(0, [&] {
        Settle();
        auto* level = Widget<QLineEdit>(dialog, L"EditValue");
        auto* ok = Widget<QAbstractButton>(dialog, L"bOK");
        ASSERT_TRUE(level && ok);
        EXPECT_EQ(level->text(), QStringLiteral("0.00 V"));
        level->setFocus();
        // With everything selected, the typed 3.5 replaces 0.00 V instead of being inserted into
        // it.
        level->selectAll();
        QTest::keyClicks(level, "3.5");
        Settle();
        QTest::mouseClick(ok, Qt::LeftButton);
        // Set last, so it also shows that the assertion above did not leave the lambda early.
        answered = true;
    });
    EXPECT_EQ(dialog.ShowModal(), Kit::IDOK);
    EXPECT_TRUE(answered);
    EXPECT_FLOAT_EQ(dialog.model.trigger.level, 3.5f);
    dialog.DestroyWindow();
    Settle();
}

TEST_F(DialogsOnWidgets, FilterDialogStepButtonShowsInTheRealEdit)
{
    CDlgFilter dialog;
    // Index 2 is channel C. Only this channel is enabled here, so its step button works while
    // channel A's must be disabled.
    dialog.Settings().channels[2].enabled = 1;
    TimeBaseRecord row{};
    row.effectiveRate = 80000000;
    dialog.SetFrequencyLimits(row);
    dialog.Create(nullptr, L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    QTimer::singleShot(0, [&] {
        Settle();
        auto* up = Widget<QAbstractButton>(dialog, L"BtnChannelCUp");
        auto* disabled = Widget<QAbstractButton>(dialog, L"BtnChannelAUp");
        auto* edit = Widget<QLineEdit>(dialog, L"EditChannelCFreq");
        ASSERT_TRUE(up && disabled && edit);
        EXPECT_FALSE(disabled->isEnabled());
        QTest::mouseClick(up, Qt::LeftButton);
        Settle();
        // One step shows 2.000 kHz and stores 2000.0f, which a float holds exactly, so the plain
        // comparison after OK is sound.
        EXPECT_EQ(edit->text(), QStringLiteral("2.000 kHz"));
        QTest::mouseClick(Widget<QAbstractButton>(dialog, L"btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ShowModal(), Kit::IDOK);
    EXPECT_EQ(dialog.Settings().channels[2].cutoff, 2000.0f);
    dialog.DestroyWindow();
    Settle();
}

}  // namespace
}  // namespace Tessaryn
