#pragma once
// The one check of a saved view layout before anything applies it: the wave-file reader runs
// it before it hands a layout over, and the main window runs it again before it rebuilds its
// tab strips and views from one.
#include "files/ViewLayoutRecords.h"

#include <string>

namespace Tessaryn {

// View kinds a saved layout may hold: time-domain, spectrum and logic views.
inline constexpr int VIEW_KIND_SCOPE = 0;
inline constexpr int VIEW_KIND_SPECTRUM = 2;
inline constexpr int VIEW_KIND_LOGIC = 4;

inline constexpr size_t kMaxLayoutStrips = 4;
inline constexpr size_t kMaxStripPages = 16;
// Most views one display mode holds at once.
inline constexpr int32_t kMaxLayoutViews = static_cast<int32_t>(kMaxLayoutStrips * kMaxStripPages);

// True when the layout can be applied as it stands: a known display mode; at most four strips
// of at most sixteen pages; views of known kinds with unique, non-negative ids; every page
// names a view and every view sits on exactly one page; each strip's selected page is one of
// its pages (or -1); the counters lie above every id and display number in use; the free lists
// are sorted, unique, non-negative, below their counter and name nothing in use. The free list
// of spectrum numbers is shared with the logic views, whose counter the layout does not hold:
// its entries lie below the spectrum counter or below the most views a mode holds. On failure
// `why` (when given) says what is wrong.
bool CheckViewLayoutRecord(const ViewLayoutRecord& layout, std::string* why = nullptr);

} // namespace Tessaryn
