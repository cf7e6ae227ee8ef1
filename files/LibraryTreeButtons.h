#pragma once
// Which commands of the reference-wave and probe dialogs a click on a tree node enables.
#include <string>

namespace Tessaryn {

struct LibraryButtons {
    bool edit = false;
    bool remove = false;
    bool copy = false;
    bool import = true;
    bool exportFile = false;
    friend bool operator==(const LibraryButtons&, const LibraryButtons&) = default;
};

// A top node enables only Import; a child of "TreeAvailable" Copy and Import (and Export when
// `exportAvailable`); a child of "TreeLibrary" or "TreeLoaded" everything (names compared
// without case). Any other parent: std::nullopt-like `known` false, the buttons stay.
struct LibraryClick {
    bool known = false;
    LibraryButtons buttons;
};
LibraryClick ButtonsForClick(bool topNode, const std::wstring& parentName, bool exportAvailable);

// Case-insensitive comparison of ASCII control names.
bool SameNodeName(const std::wstring& a, const std::wstring& b);

// The proposed export file name: the shown text with '/' replaced, so that it never names a
// path into another folder.
std::wstring ExportFileProposal(const std::wstring& shownText);

} // namespace Tessaryn
