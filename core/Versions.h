#pragma once
// Version texts of the program and the firmware.
#include <string>

namespace Tessaryn {

// Compares two version texts by their dot-separated parts: numeric parts as numbers ("1.10" is
// newer than "1.9"), other parts as text without regard to letter case; a missing part counts
// as 0. Returns <0, 0 or >0.
int CompareVersions(const std::wstring& a, const std::wstring& b);

}  // namespace Tessaryn
