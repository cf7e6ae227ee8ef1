#pragma once
// Pictures of kit windows: a window's widget rendered by Qt with every child (hosted views
// included), so no screen, X server or window manager is needed; it works on the offscreen
// platform. Screenshots of the program and of its windows are taken with these.
#include "platform/kit/Window.h"

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

namespace Tessaryn::QtKit {

// GUI thread. Brings pending control changes onto the widgets, then renders the window.
// Null when the window has no widget (no Qt backend, or not created).
QImage GrabWindow(const Kit::CWindowWnd& window);

// GUI thread. The window's picture with other windows over it (an open menu, a dialog) drawn
// where they are on the screen, as the user sees them together; windows without a widget, or
// hidden, are left out.
QImage GrabWindowWithOthers(const Kit::CWindowWnd& window, const std::vector<const Kit::CWindowWnd*>& over);

// True when every pixel has one colour (nothing was drawn) or the picture is null.
bool IsBlankPicture(const QImage& image);

// GUI thread. Writes the window's picture as a PNG file (replaced in one step) and reads it
// back. Returns an empty string when a picture that is not blank was written, otherwise the
// reason why not.
std::string SaveWindowPicture(const Kit::CWindowWnd& window, const std::filesystem::path& file);

}  // namespace Tessaryn::QtKit
