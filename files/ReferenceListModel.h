#pragma once
// The reference-wave dialog's lists without a window: the library entries in tree order, the
// entries deleted while the dialog is open, copy numbers, ids, renaming, the one-checked rule
// and deletion. The dialog binds this to its tree; the main window applies the result.
#include "core/ScopeStateStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tessaryn {

struct ReferenceListEntry {
    uint8_t shown = 0;       // the wave the views show (its check box is set)
    int32_t id = 0;          // key in the store's reference map; unique in both lists
    int32_t number = 0;      // copy number; shown as a suffix when 2 or more
    uint32_t colour = 0;     // ARGB
    int32_t source = -1;     // -1 the stored wave `id`; 0-3 channel A-D; >= 10000 a stored wave
    std::wstring name;       // base name, without the suffix

    friend bool operator==(const ReferenceListEntry&, const ReferenceListEntry&) = default;
};

class ReferenceListModel {
public:
    static constexpr uint32_t kDefaultColour = 0xFF0000FF;

    std::vector<ReferenceListEntry> libraryList;
    std::vector<ReferenceListEntry> deletedList;

    // "name" alone for copy number 0 or 1, "name(number)" otherwise.
    static std::wstring ShownText(const ReferenceListEntry& entry);

    // Appends the entries of the store's map in ascending id order (source -1).
    void FillFromStore(const std::map<int32_t, ReferenceWave>& waves);
    // Appends a new unchecked entry with the default colour, the smallest copy number >= 2 that
    // no entry of that name carries and the smallest free id >= 10000; returns its index.
    std::size_t MakeEntry(int32_t source, const std::wstring& name);
    // The smallest id >= 10000 that no entry of either list carries.
    int32_t NextId() const;
    // Gives entry i a new name: the copy number becomes the smallest n >= 1 that no entry of
    // the new name carries. Returns the new shown text (bare for n == 1).
    std::wstring Rename(std::size_t i, const std::wstring& newName);
    // Where a copy of entry i takes its samples from: its source, or its id for a stored wave.
    int32_t CopySource(std::size_t i) const;

    // Sets or clears the check of entry i.
    void SetShown(std::size_t i, bool shown);
    // While an entry is checked only checked entries stay usable; otherwise all are.
    bool AnyShown() const;
    bool IsUsable(std::size_t i) const;

    // Moves entry i to the deleted list; true when it was the checked one.
    bool Delete(std::size_t i);

    // The id to select after applying: the last checked entry's, -1 when none is.
    int32_t SelectedId() const;
};

// Applies a closed-with-OK result to the store: every kept entry in order (new ones are built
// from their source), then the removals (so a copy of an entry deleted in the same run still
// found its samples), then the selection; `redraw` tells the views, and the library is saved
// through the library writer.
void ApplyReferenceListResult(ScopeStateStore& store, const std::vector<ReferenceListEntry>& libraryList,
                              const std::vector<ReferenceListEntry>& deletedList,
                              const std::function<void(int32_t selectedId)>& redraw);

} // namespace Tessaryn
