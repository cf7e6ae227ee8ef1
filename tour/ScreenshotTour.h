#pragma once
// The screenshot tour: every library that owns windows adds entries here (one function per
// library, called by the tour program), and the tour program runs them in order against the
// real program started with the simulated instrument. An entry brings the program into a state
// and says when it is ready; the tour then grabs the main window. Every modal dialog the entry
// opens (nested ones too) is grabbed once it is painted and then answered as the entry says.
#include "platform/kit/Window.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Tessaryn::QtKit {

class TourContext {
public:
    virtual ~TourContext() = default;
    // The program's main window.
    virtual Kit::CWindowWnd& MainWindow() = 0;
    // Runs the event loop until pred() holds or the time passes; true when it held.
    virtual bool PumpUntil(const std::function<bool()>& pred,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) = 0;
    // Grabs a window (a modeless box, say) as a further picture of the entry.
    virtual bool Grab(Kit::CWindowWnd& window) = 0;
    // The pictures the entry has so far (a dialog the program shows on its own is grabbed
    // when it shows).
    virtual int Pictures() const { return 0; }
};

struct TourEntry {
    // Part of the picture's file name (NNN-name.png): letters, digits and '-'.
    std::string name;
    // Brings the program into the entry's state; returns when it is ready to be grabbed
    // (false: the entry failed, the tour reports it and goes on).
    std::function<bool(TourContext&)> prepare;
    // Answers a modal dialog the entry opened, after it was grabbed (depth 0 for the first,
    // 1 for one opened from it, ...). Without it the dialog is cancelled.
    std::function<void(Kit::CWindowWnd& dialog, int depth)> answer;
    // Brings the program back to a neutral state after the grab (optional).
    std::function<void(TourContext&)> finish;
    // Grab the main window after prepare (false: only the dialogs are the entry's pictures).
    bool grabMainWindow = true;
};

class ScreenshotTour {
public:
    void Add(TourEntry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<TourEntry>& Entries() const { return entries_; }

private:
    std::vector<TourEntry> entries_;
};

}  // namespace Tessaryn::QtKit
