#pragma once

#include <string>
#include <utility>
#include <vector>

// Builds zip archives for the tests with minizip's writer (kept apart from the reader's header,
// whose result names clash with minizip's macros).
struct ZipEntrySpec {
    ZipEntrySpec(std::string entryName, std::string entryData) : name(std::move(entryName)), data(std::move(entryData)) {}
    std::string name;
    std::string data;
    bool deflate = true;
    unsigned long externalAttributes = 0;
    unsigned versionMadeBy = 0;        // high byte: host system (0 DOS, 3 Unix)
    std::string localExtra;            // raw extra-field bytes of the local header
    int year = 2021, month = 3, day = 4, hour = 5, minute = 6, second = 8;
    long long declaredSize = -1;       // >= 0: store pre-deflated data claiming this size
    unsigned flags = 0;                // general-purpose flags to set (0x800: the name is UTF-8)
    long long declaredCrc = -1;        // >= 0: the CRC the headers claim instead of the real one
};

// Writes the archive, with `comment` as the archive comment; false when minizip reports an error.
bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries, const std::string& comment = "");

// An extended-timestamp extra record ("UT") with modification, access and creation times.
std::string ExtendedTimestamp(int modified, int accessed, int created);
