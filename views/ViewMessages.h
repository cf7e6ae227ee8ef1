#pragma once
// Private window messages of the waveform views and their child windows, and the channel ids
// the axes and views name their sources with.
#include "platform/kit/KitTypes.h"

namespace Tessaryn {

// Sent by a view to the main window after it wrote its view record.
inline constexpr Kit::UINT WM_MAIN_VIEW_REQUEST = 0x469;
// Readout window to its view.
inline constexpr Kit::UINT WM_VIEW_HIDE_SCALE = 0x52C;
inline constexpr Kit::UINT WM_VIEW_MOVE_SCALE = 0x52D;
inline constexpr Kit::UINT WM_VIEW_FIT_SCALE = 0x52E;
// Zoom overview and zoom window to their view.
inline constexpr Kit::UINT WM_VIEW_OPEN_ZOOM = 0x52F;
inline constexpr Kit::UINT WM_VIEW_CLOSE_ZOOM = 0x530;
// Tab strip to its parent (the main window): wParam page id, lParam screen point.
inline constexpr Kit::UINT WM_TAB_PAGE_DROPPED = 0x531;
inline constexpr Kit::UINT WM_VIEW_PANEL_MOUSEUP = 0x532;
inline constexpr Kit::UINT WM_VIEW_FIT_ZOOM = 0x533;
inline constexpr Kit::UINT WM_VIEW_SHOW_SCALE = 0x534;
inline constexpr Kit::UINT WM_VIEW_AXIS_CHANGED = 0x535;
inline constexpr Kit::UINT WM_VIEW_PLACE_DECODE_PANEL = 0x536;
inline constexpr Kit::UINT WM_VIEW_PLACE_MEASURE_PANEL = 0x537;
// Ruler edit box to its view: Enter was pressed.
inline constexpr Kit::UINT WM_VIEW_RULER_EDITED = 0x538;
inline constexpr Kit::UINT WM_VIEW_UPDATE_OVERRANGE = 0x539;

// Source channel ids of axes and traces.
inline constexpr int CH_TIME = 0;
inline constexpr int CH_FREQUENCY = 1;
inline constexpr int CH_A = 2;
inline constexpr int CH_B = 3;
inline constexpr int CH_C = 4;
inline constexpr int CH_D = 5;
// Negated channels 6-9, built-in operations 10-19, user formulas 20 and above, reference
// waves 10000 and above.
inline constexpr int CH_FIRST_NEGATED = 6;
inline constexpr int CH_FIRST_OPERATION = 10;
inline constexpr int CH_FIRST_FORMULA = 20;

// Mouse cursor shapes that a hit test asks the view to show.
enum class CursorShape { None, Arrow, SizeNS, SizeWE, Hand };

} // namespace Tessaryn
