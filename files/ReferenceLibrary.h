#pragma once
// The reference-wave library: the operations on the store's map of reference waves (add from
// a channel or a copy, add a loaded wave, remove, select for display) and the library file
// "ReferWave.xml" in the user data folder.
#include "core/ScopeStateStore.h"
#include "files/LibraryFiles.h"
#include "files/ReferenceWave.h"

#include <filesystem>
#include <map>
#include <span>
#include <string>

namespace Tessaryn {

// One kept item of the reference-wave dialog.
struct ReferenceListItem {
    std::wstring name;
    int32_t id = 0;
    int32_t number = 0;
    int32_t source = 0;   // 0-3 channels A-D, otherwise the id of a wave in the map
    uint32_t colour = 0;
    uint8_t shown = 0;
};

// A wave of channel 0-3 as it stands: the current stored frame's samples, the calibration,
// the channel's settings (an automatic range replaced by the chosen one) and its probe.
ReferenceWave ReferenceWaveFromChannel(const ScopeStateStore& store, int channel);

// With an existing id only name, number, colour and shown change. Otherwise a new wave is
// built from channel 0-3 (the current stored frame, its calibration, the channel's settings
// and probe) or copied from the wave with id `source`; a source that names nothing adds
// nothing.
void AddReferenceFromChannel(ScopeStateStore& store, const ReferenceListItem& item);

// Inserts the wave under id when the id is free, with only its stored bytes (bufferSize stays
// the size the wave was recorded with).
void AddLoadedReference(ScopeStateStore& store, ReferenceWave wave, int32_t id);

// Removes the wave; the selection becomes -1 when it was id (also when no wave had it).
void RemoveReference(ScopeStateStore& store, int32_t id);

// Selects id for display and converts its samples: below time base 19 the first half of the
// bytes (byteCount / 4 values), from 19 on all of them (byteCount / 2). An id without a wave
// keeps the id with an empty selection.
void SelectReference(ScopeStateStore& store, int32_t id);

// Reads the library file into the map: ids already present are kept, every wave starts hidden;
// reading stops at damage keeping what came before; entries with values out of range are
// skipped. Does nothing when the file is missing. Returns the number of waves added.
std::size_t LoadReferenceWaves(ScopeStateStore& store, const std::filesystem::path& path);
// The same from bytes in memory, reporting what it kept, dropped and whether it was damaged.
LibraryLoadReport DecodeReferenceLibrary(std::span<const uint8_t> bytes, ScopeStateStore& store);
// The same from the user data folder (the store's start-up loader).
void LoadReferenceWaves(ScopeStateStore& store);

// Writes the library from a copy of the map (made on the caller's thread).
bool SaveReferenceWaves(const std::map<int32_t, ReferenceWave>& waves, const std::filesystem::path& path);
bool SaveReferenceWaves(const std::map<int32_t, ReferenceWave>& waves);
// Posts the save to the library writer.
void SaveReferenceWavesLater(std::map<int32_t, ReferenceWave> waves);

// Registers LoadReferenceWaves as the process-wide store's start-up loader.
void InstallReferenceLibraryLoader();

} // namespace Tessaryn
