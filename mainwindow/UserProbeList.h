#pragma once
// The user probes of the main window, without a window: the probe range map built from the
// list, and what becomes of the channels' probe indexes when the probe dialog hands back a
// new list (matched by id, never by name).
#include "files/ProbeRecord.h"
#include "mainwindow/ChannelPanel.h"

#include <array>

namespace Tessaryn {

// The unit a user probe's values are shown in (panel, axes, readouts, measurements): its unit
// symbol ("V", "kPa"), not the unit's long name; without a symbol, its base kind's.
std::wstring ShownProbeUnit(const ProbeRecord& probe);

// Key 12 + i for the i-th probe: its base kind, gradient and offset narrowed to floats, and the
// unit it is shown in.
ProbeRangeMap BuildProbeRangeMap(const ProbeList& probes);

// The probe index a channel holds after the user list changed from `before` to `after`:
// built-in indexes stay; a user probe follows its id to its new position; a probe that is
// gone (or an index past the old list) falls back to the default kind 3.
int RemapProbeIndex(int probe, const ProbeList& before, const ProbeList& after);

inline constexpr int kDefaultProbeKind = 3;

} // namespace Tessaryn
