#pragma once
// The reference-wave and probe dialogs in the screenshot tour, and the prepared states they are
// shown in (the widget tests open the dialogs on the same states).
#include "files/ProbeRecord.h"
#include "tour/ScreenshotTour.h"

namespace Tessaryn {

class ScopeStateStore;

// Channels A to C on and D off; three library waves ("A(2)", "Motor", "A(3)"), "Motor" checked.
// The reference map is changed under the store's frame lock.
void TourSetUpReferenceStore(ScopeStateStore& store);

// Two user probes: a current clamp with a description and a copy of the built-in x1.
ProbeList TourUserProbes();

// The reference dialog on the prepared store, then its edit dialog (a double click on a library
// wave); the probe dialog with built-in and user probes, then the create dialog in edit mode.
void AddLibraryDialogTourEntries(QtKit::ScreenshotTour& tour);

}  // namespace Tessaryn
