#include "tour/MathTour.h"

#include "tour/MathDialogTour.h"

#include <chrono>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;
using QtKit::TourContext;

// An entry whose picture is a dialog `make` builds over the main window (not modal): shown,
// then `act` on it as a person would (the window on screen, so that resizes take), then
// grabbed once its layout has settled, and closed.
template <class Dialog>
QtKit::TourEntry DialogPicture(std::string name, std::function<std::unique_ptr<Dialog>(Kit::HWND)> make,
                               std::function<void(Dialog&)> act = nullptr)
{
    QtKit::TourEntry entry;
    entry.name = std::move(name);
    entry.grabMainWindow = false;
    entry.prepare = [make = std::move(make), act = std::move(act)](TourContext& ctx) {
        std::unique_ptr<Dialog> dialog = make(ctx.MainWindow().GetHWND());
        dialog->CenterWindow();
        dialog->ShowWindow(true, true);
        ctx.PumpUntil([] { return false; }, 100ms);
        if (act) {
            act(*dialog);
            // A resize from code (the function panel) is laid out by the event loop.
            ctx.PumpUntil([] { return false; }, 300ms);
        }
        const bool grabbed = ctx.Grab(*dialog);
        dialog->Close(Kit::IDCANCEL);
        return grabbed;
    };
    return entry;
}

// The formula editor on a record, opened as the selection dialog's Edit opens it, then with
// the clicks given.
QtKit::TourEntry EditorPicture(std::string name, FormulaEditorTourState state, std::vector<const wchar_t*> clicks = {})
{
    return DialogPicture<CDialogCreateFormula>(
        std::move(name), [state](Kit::HWND owner) { return TourFormulaEditor(owner, state); },
        [clicks](CDialogCreateFormula& editor) {
            for (const wchar_t* control : clicks)
                editor.ClickControl(control);
        });
}

}  // namespace

void AddMathTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add(DialogPicture<CDigitalDialog>("math-selection-formulas",
                                           [](Kit::HWND owner) { return TourMathSelectionDialog(owner); }));
    using State = FormulaEditorTourState;
    tour.Add(EditorPicture("formula-editor", State::Collapsed));
    tour.Add(EditorPicture("formula-editor-panel", State::Collapsed, {L"ButAdvance"}));
    tour.Add(EditorPicture("formula-editor-panel-inverse", State::Collapsed,
                           {L"ButAdvance", L"OptionTrigonometric", L"ButADb1"}));
    tour.Add(EditorPicture("formula-editor-error", State::Error));
    // OK on a formula that does not compile: the message box says why.
    tour.Add(EditorPicture("message-formula-does-not-compile", State::Error, {L"btnOK"}));
}

}  // namespace Tessaryn
