#include "tour/TourDialogs.h"

#include "core/ScopeStateStore.h"
#include "decode/SerialDecodeDlg.h"
#include "math/DigitalDialog.h"
#include "update/DlgUpdate.h"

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
    tour.Add(DialogEntry("math-channels", [](Kit::HWND owner) { RunMathChannelDialog(GetScopeStateStore(), owner); }));
    tour.Add(DialogEntry("update", [](Kit::HWND owner) { Update::RunUpdateDialog(owner, [] {}); }));
}

}  // namespace Tessaryn
