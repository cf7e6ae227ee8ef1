/*
 * Adds one tour entry whose prepare step opens the logic options dialog modally on options and
 * channel ranges of its own, and whose answer step cancels it so that ShowModal returns.
 */
#include "tour/ViewExportsTour.h"

#include "views/DigitOptionsDialog.h"

namespace Tessaryn::UI {

void AddExportTourEntries(QtKit::ScreenshotTour& tour)
{
    QtKit::TourEntry options;
    options.name = "logic-options-two-off";
    options.prepare = [](QtKit::TourContext&) {
        DigitalOptions shown;
        shown.channels[1].threshold = 2.5;
        std::array<ChannelValueRecord, 4> channels{};
        channels[0].rangeCode = 14;
        channels[1].rangeCode = 20;
        channels[2].rangeCode = 0;  // off
        channels[3].rangeCode = 34; // off
        CDigitOptionsDialog dialog(shown);
        // Set before Create, so the dialog knows the ranges when its window is built.
        dialog.SetChannels(channels);
        dialog.Create(nullptr, L"DigitOptions", Kit::UI_WNDSTYLE_DIALOG, Kit::WS_EX_WINDOWEDGE);
        dialog.ShowModal();
        return true;
    };
    options.answer = [](Kit::CWindowWnd& dialog, int) { dialog.Close(Kit::IDCANCEL); };
    options.grabMainWindow = false;
    tour.Add(std::move(options));
}

} // namespace Tessaryn::UI
