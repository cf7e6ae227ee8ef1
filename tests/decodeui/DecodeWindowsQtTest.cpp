// The decoding windows on the Qt binding, offscreen: real presses in the settings dialog's row
// bands, real clicks on result rows, a million packets in a result list, and pictures of the
// windows' states under the build folder's "tour".
#include "core/ResourceConfig.h"
#include "decode/DecodeRowTable.h"
#include "tour/DecodeTourStates.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace Kit;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// Opens the decoding windows on the Qt backend, presses their real widgets with QTest and reads
// the outcome back from the dialog, the panel or the Qt item model. The fixture installs the Qt
// backend and dialog runner before each test and restores the previous ones afterwards. Windows go
// through Shown, which flushes the backend and runs the event loop once, so that geometry and
// contents are up to date before a click or a picture. Each test destroys its own windows before
// the fixture is torn down.
class DecodeWindowsQt : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend_ = &QtKitBackend::Install();
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(backend_);
        previousRunner_ = SetDialogRunner(std::make_shared<QtKit::QtDialogRunner>());
        SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    }
    void TearDown() override
    {
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
        // Lets Qt handle events still queued from the closed windows, so they do not run into the
        // next test.
        QCoreApplication::processEvents();
    }
    QWidget* Shown(CWindowWnd& window)
    {
        QWidget* w = QtKitBackend::WidgetOf(window);
        w->show();
        backend_->FlushAll();
        QCoreApplication::processEvents();
        return w;
    }
    void Picture(CWindowWnd& window, const char* name)
    {
        QWidget* w = Shown(window);
        QDir().mkpath(TESSARYN_BINARY_DIR "/tour");
        // EXPECT lets the remaining pictures be taken when one cannot be saved, and the name tells
        // which one failed.
        EXPECT_TRUE(w->grab().save(QString(TESSARYN_BINARY_DIR "/tour/") + name + ".png")) << name;
    }

    // GoogleTest builds a new fixture object for each test, so changes to the store do not carry
    // over.
    CResourceConfig texts_{TESSARYN_SOURCE_DIR "/skin"};
    ScopeStateStore store_;
    QtKitBackend* backend_ = nullptr;
    IWindowBackend* previousBackend_ = nullptr;
    std::shared_ptr<IDialogRunner> previousRunner_;
};

}  // namespace

TEST_F(DecodeWindowsQt, PressInRowBandSelectsTheRowOverItsControlsAndWhenDisabled)
{
    SetUpTourDecodeStore(store_, SERIAL_PROTOCOL_UART);
    ChannelSettings channels = store_.GetSection<STORE_CHANNELS>();
    channels[1].rangeCode = 0;  // channel B off: its row is disabled
    store_.SetSection<STORE_CHANNELS>(channels);
    CSerialDecodeDlg dlg(&store_, &texts_);
    // The ranges are handed over before Create, so row B is already disabled when the window is
    // first shown.
    dlg.SetChannelRanges(channels, store_.GetSection<STORE_AUTO_RANGE>());
    dlg.Create(nullptr, L"DUISerialDecode", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
    QWidget* window = Shown(dlg);
    for (int row = 0; row < 4; ++row) {
        // Each row's controls lie inside its band.
        QWidget* combo = QtKitBackend::WidgetOf(dlg, dlg.FindControl(std::wstring(L"comboSelectProtocol") + wchar_t(L'A' + row)));
        // The combo's corner is mapped into window coordinates, the ones RowAtPoint is given.
        // QRect's right() and bottom() are the last pixels inside: a left edge of 10 and a width
        // of 20 give 29, so both corners tested belong to the combo.
        const QRect r(combo->mapTo(window, QPoint(0, 0)), combo->size());
        EXPECT_EQ(CSerialDecodeDlg::RowAtPoint(r.left(), r.top()), row);
        EXPECT_EQ(CSerialDecodeDlg::RowAtPoint(r.right(), r.bottom()), row);
    }
    QWidget* comboB = QtKitBackend::WidgetOf(dlg, dlg.FindControl(L"comboSelectProtocolB"));
    // The press below only proves something if the combo is disabled: Qt gives such a widget no
    // mouse events, yet the row must still be selected.
    ASSERT_FALSE(comboB->isEnabled());
    QTest::mouseClick(comboB, Qt::LeftButton, {}, QPoint(20, comboB->height() / 2));
    EXPECT_EQ(dlg.CurrentChannel(), 1);
    EXPECT_EQ(dlg.FindControl(L"LabelChannelB")->GetAttribute(L"bkcolor"), L"#FFB0C4DE");
    QWidget* labelC = QtKitBackend::WidgetOf(dlg, dlg.FindControl(L"LabelChannelC"));
    // Pressing a plain label in another row shows that the selection moves on and does not depend
    // on a combo being hit.
    QTest::mouseClick(labelC, Qt::LeftButton, {}, QPoint(5, labelC->height() / 2));
    EXPECT_EQ(dlg.CurrentChannel(), 2);
    dlg.DestroyWindow();
}

TEST_F(DecodeWindowsQt, ClickOnAResultRowSendsItsPacketNumber)
{
    CSerialDecodeCtrl* ctrl = OpenTourDecodeResults(nullptr, SERIAL_PROTOCOL_I2C, TourI2cResults(), &texts_);
    QWidget* window = Shown(*ctrl);
    window->resize(900, 200);
    auto* view = qobject_cast<QTreeView*>(QtKitBackend::WidgetOf(*ctrl, ctrl->ListOfProtocol(SERIAL_PROTOCOL_I2C)));
    ASSERT_NE(view, nullptr);
    // The rows need not be there at once, so the test waits up to five seconds for all nine before
    // it asks for a row's position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount() == 9; }, 5000));
    QCoreApplication::processEvents();
    const QModelIndex third = view->model()->index(2, 2);  // the repeated START of packet 1
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the view
    // itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    // Row 2 belongs to packet 1: a packet can fill several rows, so the row index must not be
    // taken for the packet number.
    EXPECT_EQ(ctrl->GetSelectedPacket(), 1);
    EXPECT_EQ(view->model()->data(view->model()->index(2, 1)).toString(), "Sr");
    ctrl->DestroyWindow();
}

// A quarter of a million packets keeps the test quick; a million rows through the model are
// the binding's own test, and a million packets are the benchmark's.
TEST_F(DecodeWindowsQt, ManyPacketsMakeNoRowControls)
{
    constexpr int kPackets = 250000;
    DecodeResults results;
    // Packet i carries the number i and a single field, so each packet makes one row and its row
    // index equals its number.
    for (int i = 0; i < kPackets; ++i)
        results[0].Add(i, {MakeDecodedField("41", "01000001", "data", "")});
    CSerialDecodeCtrl* ctrl =
        OpenTourDecodeResults(nullptr, SERIAL_PROTOCOL_SPI, std::make_shared<const DecodeResults>(std::move(results)), &texts_);
    CListUI* list = ctrl->ListOfProtocol(SERIAL_PROTOCOL_SPI);
    // No child controls exist in the list although it reports 250000 rows, so its cost does not
    // grow by a control per packet.
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetRowCount(), kPackets);
    Shown(*ctrl);
    auto* view = qobject_cast<QTreeView*>(QtKitBackend::WidgetOf(*ctrl, list));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), kPackets);
    // The last row, index 249999, must show packet number 249999, which proves that the model
    // reaches the far end.
    EXPECT_EQ(view->model()->data(view->model()->index(kPackets - 1, 0)).toString(), QString::number(kPackets - 1));
    ctrl->DestroyWindow();
}

TEST_F(DecodeWindowsQt, TourPictures)
{
    for (int protocol : {SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_DMX512}) {
        auto dlg = OpenTourDecodeDialog(store_, protocol, &texts_);
        Picture(*dlg, protocol == SERIAL_PROTOCOL_UART ? "decode_settings_uart" : "decode_settings_dmx512");
        dlg->DestroyWindow();
    }
    // Declared before the dialog that is given it, so the config is destroyed after the dialog.
    DecodeChannelConfig config = store_.GetSection<STORE_DECODE_CONFIGS>()[0];
    auto advanced = OpenTourUartAdvancedDialog(store_, config, &texts_);
    Picture(*advanced, "decode_advanced_uart");
    advanced->DestroyWindow();
    for (int protocol : {SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_I2C}) {
        CSerialDecodeCtrl* ctrl = OpenTourDecodeResults(
            nullptr, protocol, protocol == SERIAL_PROTOCOL_UART ? TourUartResults() : TourI2cResults(), &texts_);
        // Resized before the picture, because the grab takes the widget at its current size.
        QtKitBackend::WidgetOf(*ctrl)->resize(900, 160);
        Picture(*ctrl, protocol == SERIAL_PROTOCOL_UART ? "decode_results_uart" : "decode_results_i2c");
        ctrl->DestroyWindow();
    }
}
