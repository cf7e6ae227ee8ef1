#pragma once
// A store and a main window with every section of a wave data file populated.
#include "FileTestSupport.h"

#include "core/ScopeStateStore.h"

#include <map>

namespace FileTest {

// Fills every section: two history records (channel D of the first without a buffer, a partly
// filled channel in the second), a spectrum frame with math sources, a layout whose fourth
// list is not empty, two reference waves with one selected, a user probe with non-ASCII texts.
void FillStore(Tessaryn::ScopeStateStore& store, FakeHost& host);

// A layout that passes the layout check: two scope views and a spectrum view on two strips.
Tessaryn::ViewLayoutRecord SampleLayout();

// A reference wave with `bytes` sample bytes in a buffer of `buffer` bytes.
Tessaryn::ReferenceWave SampleWave(const std::wstring& name, int32_t bytes, int32_t buffer, int32_t timeBase = 10);

// The wave as a file gives it back: only its stored sample bytes are held (the buffer size
// stays a number).
Tessaryn::ReferenceWave StoredPart(Tessaryn::ReferenceWave wave);
std::map<int32_t, Tessaryn::ReferenceWave> StoredPart(std::map<int32_t, Tessaryn::ReferenceWave> waves);

// zlib's compress of the bytes (what a history block holds).
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& data);

struct LegacyOptions {
    int32_t version = 3;
    int32_t trailingHistoryCount = 1;
};

// A version-3 or -4 file with one history record, one spectrum frame with a math source of
// id 8, and one view with an X axis of id 16 and Y axes of ids 0-3 (version 4 adds a formula,
// filters, a reference wave and a user probe).
std::vector<uint8_t> LegacyFile(const LegacyOptions& o);

} // namespace FileTest
