#pragma once
// The user-probe library file "CustomProbe.xml" in the user data folder: a tagged block of
// ProbeRecord (the same block the settings file carries).
#include "files/LibraryFiles.h"
#include "files/ProbeRecord.h"

#include <filesystem>
#include <span>

namespace Tessaryn {

// Appends the library's probes to `probes`. A wrong leading tag loads nothing; damage later
// stops the load keeping the probes before it; probes with values out of range are skipped.
// Returns the number of probes appended.
std::size_t LoadCustomProbes(ProbeList& probes, const std::filesystem::path& path);
std::size_t LoadCustomProbes(ProbeList& probes);
// The same from bytes in memory, reporting what it kept, dropped and whether it was damaged.
LibraryLoadReport DecodeProbeLibrary(std::span<const uint8_t> bytes, ProbeList& probes);

// Writes the library from a copy of the list (made on the caller's thread).
bool SaveCustomProbes(const ProbeList& probes, const std::filesystem::path& path);
bool SaveCustomProbes(const ProbeList& probes);
// Posts the save to the library writer.
void SaveCustomProbesLater(ProbeList probes);

} // namespace Tessaryn
