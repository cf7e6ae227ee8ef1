#pragma once
// The user-probe library file "CustomProbe.xml" in the user data folder: a tagged block of
// ProbeRecord (the same block the settings file carries).
#include "files/ProbeRecord.h"

#include <filesystem>

namespace Tessaryn {

// Appends the library's probes to `probes`. A wrong leading tag loads nothing; damage later
// stops the load keeping the probes before it; probes with values out of range are skipped.
// Returns the number of probes appended.
std::size_t LoadCustomProbes(ProbeList& probes, const std::filesystem::path& path);
std::size_t LoadCustomProbes(ProbeList& probes);

// Writes the library from a copy of the list (made on the caller's thread).
bool SaveCustomProbes(const ProbeList& probes, const std::filesystem::path& path);
bool SaveCustomProbes(const ProbeList& probes);
// Posts the save to the library writer.
void SaveCustomProbesLater(ProbeList probes);

} // namespace Tessaryn
