/*
 * Holds the dialog's edits as two plain lists and turns them into store changes in one pass. The
 * list operations touch only libraryList and deletedList; ApplyReferenceListResult then adds,
 * removes, selects, redraws and posts the save, in that order. The way ids and copy sources are
 * chosen depends on this order, so neither can be changed alone.
 */
#include "files/ReferenceListModel.h"

#include "files/ReferenceLibrary.h"

#include <algorithm>

namespace Tessaryn {

std::wstring ReferenceListModel::ShownText(const ReferenceListEntry& entry)
{
    if (entry.number == 0 || entry.number == 1) {
        return entry.name;
    }
    return entry.name + L"(" + std::to_wstring(entry.number) + L")";
}

void ReferenceListModel::FillFromStore(const std::map<int32_t, ReferenceWave>& waves)
{
    for (const auto& [id, wave] : waves) {
        libraryList.push_back({wave.shown, id, wave.number, wave.colour, -1, wave.name});
    }
}

int32_t ReferenceListModel::NextId() const
{
    // Deleted ids stay taken until the result is applied: a new entry that reused one would only
    // relabel the old wave in AddReferenceFromChannel and then be removed with it. With 10000 and
    // 10002 listed and 10001 deleted, the next id is 10003.
    auto taken = [this](int32_t id) {
        auto has = [id](const ReferenceListEntry& e) { return e.id == id; };
        return std::any_of(libraryList.begin(), libraryList.end(), has) ||
               std::any_of(deletedList.begin(), deletedList.end(), has);
    };
    int32_t id = kFirstReferenceWaveId;
    while (taken(id)) {
        ++id;
    }
    return id;
}

std::size_t ReferenceListModel::MakeEntry(int32_t source, const std::wstring& name)
{
    auto carried = [this, &name](int32_t n) {
        return std::any_of(libraryList.begin(), libraryList.end(),
                           [&](const ReferenceListEntry& e) { return e.number == n && e.name == name; });
    };
    // Starts at 2, so even the first entry made under a name shows as name(2); with 2 and 4 in use
    // the next one gets 3.
    int32_t number = 2;
    while (carried(number)) {
        ++number;
    }
    libraryList.push_back({0, NextId(), number, kDefaultColour, source, name});
    return libraryList.size() - 1;
}

std::wstring ReferenceListModel::Rename(std::size_t i, const std::wstring& newName)
{
    // Unlike MakeEntry this starts at 1, so a name that no entry uses shows without a suffix.
    int32_t n = 1;
    auto carried = [this, &newName](int32_t k) {
        return std::any_of(libraryList.begin(), libraryList.end(),
                           [&](const ReferenceListEntry& e) { return e.number == k && e.name == newName; });
    };
    while (carried(n)) {
        ++n;
    }
    ReferenceListEntry& entry = libraryList.at(i);
    entry.name = newName;
    entry.number = n;
    return ShownText(entry);
}

int32_t ReferenceListModel::CopySource(std::size_t i) const
{
    const ReferenceListEntry& e = libraryList.at(i);
    // An entry made in this run has no wave under its id yet, so its copy points at the channel or
    // stored wave the entry itself came from.
    return e.source == -1 ? e.id : e.source;
}

void ReferenceListModel::SetShown(std::size_t i, bool shown) { libraryList.at(i).shown = shown ? 1 : 0; }

bool ReferenceListModel::AnyShown() const
{
    return std::any_of(libraryList.begin(), libraryList.end(), [](const ReferenceListEntry& e) { return e.shown; });
}

bool ReferenceListModel::IsUsable(std::size_t i) const { return !AnyShown() || libraryList.at(i).shown; }

bool ReferenceListModel::Delete(std::size_t i)
{
    // Copied before the erase, which invalidates references into the list. The entries behind i
    // move down by one index.
    ReferenceListEntry entry = libraryList.at(i);
    libraryList.erase(libraryList.begin() + static_cast<std::ptrdiff_t>(i));
    deletedList.push_back(entry);
    return entry.shown != 0;
}

int32_t ReferenceListModel::SelectedId() const
{
    // Searched from the back to agree with ApplyReferenceListResult, where the last shown entry
    // wins.
    for (auto it = libraryList.rbegin(); it != libraryList.rend(); ++it) {
        if (it->shown) {
            return it->id;
        }
    }
    return -1;
}

void ApplyReferenceListResult(ScopeStateStore& store, const std::vector<ReferenceListEntry>& libraryList,
                              const std::vector<ReferenceListEntry>& deletedList,
                              const std::function<void(int32_t selectedId)>& redraw)
{
    int32_t selected = -1;
    for (const ReferenceListEntry& e : libraryList) {
        AddReferenceFromChannel(store, {e.name, e.id, e.number, e.source, e.colour, e.shown});
        if (e.shown) {
            selected = e.id;
        }
    }
    for (const ReferenceListEntry& e : deletedList) {
        RemoveReference(store, e.id);
    }
    SelectReference(store, selected);
    if (redraw) {
        redraw(selected);
    }
    SaveReferenceWavesLater(store.ReferenceWaves());
}

} // namespace Tessaryn
