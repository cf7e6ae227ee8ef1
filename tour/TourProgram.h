#pragma once
// The running program as the tour's entries drive it: its main window, runs of frames, the
// connect dialog of a start answered, and the state every entry starts from.
#include "tour/ScreenshotTour.h"

#include <chrono>
#include <functional>

namespace Tessaryn {

class CDuiView;

namespace TourProgram {

// The tour's screen: the main window's pictures fit in it.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 800;

CDuiView& Main(QtKit::TourContext& ctx);
// Runs (a stopped run is started first) until the main window has shown n more frames.
bool RunFrames(QtKit::TourContext& ctx, int n);
// Stops the run and waits until the window and its run control are idle.
bool StopRun(QtKit::TourContext& ctx);
// Switches a channel (0 for A) on or off as its button in the channel area does.
void SetChannelOn(QtKit::TourContext& ctx, int channel, bool on);
// Waits until the window the function gives is on the screen for real: its widget shown (the
// kit marks a window visible before that, and a picture taken in between lacks it). False when
// there is no such window or it does not come in time.
bool WaitOnScreen(QtKit::TourContext& ctx, const std::function<const Kit::CWindowWnd*()>& window,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The connect dialog of a start: OK; any other dialog is cancelled.
void AnswerConnect(Kit::CWindowWnd& dialog, int depth);
// The state every entry starts from, as after start-up: no menu open, the instrument plugged
// in, the scope mode with its one time-domain view, the channel area expanded, the trigger
// off, the select tool, the window at most the screen's size, the run going (after a switch of
// mode, with frames of the new mode shown). Does only what differs.
bool ResetToStartState(QtKit::TourContext& ctx);

}  // namespace TourProgram

}  // namespace Tessaryn
