#include "tour/TourDialogs.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "decode/SerialDecodeDlg.h"
#include "math/DigitalDialog.h"
#include "tour/DecodeTourStates.h"
#include "update/DlgUpdate.h"

#include <utility>

namespace Tessaryn {
namespace {

// An entry whose pictures are the modal dialog `open` runs (the tour answers it by cancelling).
QtKit::TourEntry DialogEntry(std::string name, std::function<void(Kit::HWND owner)> open)
{
    QtKit::TourEntry entry;
    entry.name = std::move(name);
    entry.grabMainWindow = false;
    entry.prepare = [open = std::move(open)](QtKit::TourContext& context) {
        open(context.MainWindow().GetHWND());
        return true;
    };
    return entry;
}

}  // namespace

void AddDialogTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add(DialogEntry("decode-settings", [](Kit::HWND owner) {
        ScopeStateStore& store = GetScopeStateStore();
        RunDecodeSettingsDialog(owner, store, store.GetSection<STORE_CHANNELS>(), store.GetSection<STORE_AUTO_RANGE>());
    }));
    // The decoding dialog with a protocol chosen for channel A, on a store of its own.
    for (const auto& [name, protocol] : {std::pair{"decode-settings-uart", SERIAL_PROTOCOL_UART},
                                         std::pair{"decode-settings-i2c", SERIAL_PROTOCOL_I2C},
                                         std::pair{"decode-settings-can", SERIAL_PROTOCOL_CAN_HIGH}}) {
        tour.Add(DialogEntry(name, [protocol](Kit::HWND) {
            ScopeStateStore store;
            auto dialog = OpenTourDecodeDialog(store, protocol);
            dialog->ShowModal();
            dialog->DestroyWindow();
        }));
    }
    // The eight advanced option dialogs, each for a protocol that opens it.
    for (const auto& [name, protocol] : {std::pair{"decode-advanced-can", SERIAL_PROTOCOL_CAN_HIGH},
                                         std::pair{"decode-advanced-lin", SERIAL_PROTOCOL_LIN},
                                         std::pair{"decode-advanced-flexray", SERIAL_PROTOCOL_FLEXRAY},
                                         std::pair{"decode-advanced-uart", SERIAL_PROTOCOL_UART},
                                         std::pair{"decode-advanced-spi", SERIAL_PROTOCOL_SPI},
                                         std::pair{"decode-advanced-i2s", SERIAL_PROTOCOL_I2S},
                                         std::pair{"decode-advanced-sd-spi", SERIAL_PROTOCOL_SD_SPI},
                                         std::pair{"decode-advanced-dmx512", SERIAL_PROTOCOL_DMX512}}) {
        tour.Add(DialogEntry(name, [protocol](Kit::HWND) {
            ScopeStateStore store;
            SetUpTourDecodeStore(store, protocol);
            DecodeChannelConfig config = store.GetSection<STORE_DECODE_CONFIGS>()[0];
            auto dialog = MakeAdvancedSetDialog(protocol, 0, &config, &store);
            if (!dialog)
                return;
            dialog->Create(nullptr, L"IDD_DECODING_AD_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
            dialog->ShowModal();
            dialog->DestroyWindow();
        }));
    }
    tour.Add(DialogEntry("math-channels", [](Kit::HWND owner) { RunMathChannelDialog(GetScopeStateStore(), owner); }));
    tour.Add(DialogEntry("update", [](Kit::HWND owner) { Update::RunUpdateDialog(owner, [] {}, {}); }));
    // The message box of each kind of question, over the main window: a long warning with OK
    // alone (an unreadable record length), and a question answered with Yes or No.
    tour.Add(DialogEntry("message-box-warning", [](Kit::HWND owner) {
        Kit::MessageBox(owner, GetResourceConfig().GetPromptText(4167), L"", Kit::MB_OK | Kit::MB_ICONWARNING);
    }));
    tour.Add(DialogEntry("message-box-question", [](Kit::HWND owner) {
        Kit::MessageBox(owner, GetResourceConfig().GetPromptText(1851), GetResourceConfig().GetPromptText(1850),
                        Kit::MB_YESNO | Kit::MB_ICONQUESTION);
    }));
}

}  // namespace Tessaryn
