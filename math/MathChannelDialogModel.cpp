/*
 * Carries out library commands on a record picked by id and keeps the channel selection beside
 * them. Copy, Add, Edit and Delete change the shared vector under the library mutex, take a
 * snapshot of it there and pass that snapshot to the saver after unlocking, so file writing does
 * not hold the lock. A failed save leaves the change in memory. Restore goes back to the backup
 * taken by the constructor.
 */
#include "math/MathChannelDialogModel.h"

#include "math/FormulaEntry.h"
#include "math/FormulaLibraryFile.h"

#include <mutex>

namespace Tessaryn {

MathChannelDialogModel::MathChannelDialogModel(std::vector<FormulaRecord>& library,
                                               std::vector<MathChannelSelection> selection, LibrarySaver saver)
    : library_(library), selection_(std::move(selection)), saver_(std::move(saver))
{
    if (!saver_) {
        saver_ = [](const std::vector<FormulaRecord>& records, std::string* error) {
            const bool ok = SaveUserMathOps(records, error);
            if (!ok && error) {
                *error = UserMathOpsPath().string() + ": " + *error;
            }
            return ok;
        };
    }
    backup_ = Library();
}

std::vector<FormulaRecord> MathChannelDialogModel::Library() const
{
    std::lock_guard lock(FormulaLibraryMutex());
    return library_;
}

std::vector<LibraryNodeView> MathChannelDialogModel::LibraryNodes() const
{
    std::vector<LibraryNodeView> nodes;
    // Library() returns a copy, so the formulas are checked without holding the library mutex.
    for (const FormulaRecord& r : Library()) {
        LibraryNodeView node;
        node.id = r.id;
        node.nodeName = LibraryNodeName(r.id);
        node.name = r.name;
        const FormulaCheck check = CheckFormula(r.formula);
        // An empty formula counts as not compiling even if the check accepts it; its error text
        // then stays empty.
        node.compiles = check.ok && !r.formula.empty();
        if (!check.ok) {
            node.error = std::wstring(check.message.begin(), check.message.end()) + L" ("
                + std::to_wstring(check.column) + L")";
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::optional<FormulaRecord> MathChannelDialogModel::PickedRecord() const
{
    if (!picked_) {
        return std::nullopt;
    }
    std::lock_guard lock(FormulaLibraryMutex());
    // The pick is stored as an id and looked up again on each use, because an index would shift
    // when an earlier record is erased.
    const int index = FindFormulaById(library_, *picked_);
    if (index < 0) {
        return std::nullopt;
    }
    return library_[static_cast<std::size_t>(index)];
}

MathChannelDialogModel::Result MathChannelDialogModel::Save(const std::vector<FormulaRecord>& library)
{
    // Cleared first, so SaveError() describes the latest save and not an older failure.
    saveError_.clear();
    return saver_(library, &saveError_) ? Result::Done : Result::SaveFailed;
}

MathChannelDialogModel::Result MathChannelDialogModel::Copy(std::int32_t* newId)
{
    std::vector<FormulaRecord> copy;
    {
        std::lock_guard lock(FormulaLibraryMutex());
        const int index = picked_ ? FindFormulaById(library_, *picked_) : -1;
        if (index < 0) {
            return Result::NotFound;
        }
        // The selection's ids count too, so a new record cannot take an id that is still selected
        // without a library record.
        const std::int32_t id = NextFormulaId(library_, selection_.Entries());
        library_.push_back(MakeFormulaCopy(library_[static_cast<std::size_t>(index)], id));
        if (newId) {
            *newId = id;
        }
        copy = library_;
    }
    return Save(copy);
}

MathChannelDialogModel::Result MathChannelDialogModel::Add(FormulaRecord record, std::int32_t* newId)
{
    std::vector<FormulaRecord> copy;
    {
        std::lock_guard lock(FormulaLibraryMutex());
        record.id = NextFormulaId(library_, selection_.Entries());
        // Set before saving, so the caller gets the id even when the result is SaveFailed.
        if (newId) {
            *newId = record.id;
        }
        library_.push_back(std::move(record));
        copy = library_;
    }
    return Save(copy);
}

MathChannelDialogModel::Result MathChannelDialogModel::Edit(const FormulaRecord& edited)
{
    std::vector<FormulaRecord> copy;
    {
        std::lock_guard lock(FormulaLibraryMutex());
        const int index = picked_ ? FindFormulaById(library_, *picked_) : -1;
        if (index < 0) {
            return Result::NotFound;
        }
        FormulaRecord& r = library_[static_cast<std::size_t>(index)];
        // r refers to the stored record, so its id must be kept before the assignment overwrites
        // it.
        const std::int32_t id = r.id;
        r = edited;
        r.id = id;
        copy = library_;
    }
    return Save(copy);
}

MathChannelDialogModel::Result MathChannelDialogModel::Delete()
{
    std::vector<FormulaRecord> copy;
    {
        std::lock_guard lock(FormulaLibraryMutex());
        const int index = picked_ ? FindFormulaById(library_, *picked_) : -1;
        if (index < 0) {
            return Result::NotFound;
        }
        // The return value is ignored because a record may be deleted without being selected. The
        // pick keeps the old id, so a later command finds nothing and returns NotFound.
        selection_.Uncheck(*picked_);
        library_.erase(library_.begin() + index);
        copy = library_;
    }
    return Save(copy);
}

MathChannelDialogModel::Result MathChannelDialogModel::Restore()
{
    {
        std::lock_guard lock(FormulaLibraryMutex());
        if (library_ == backup_) {
            return Result::Done;
        }
        library_ = backup_;
    }
    // No lock is needed here, since backup_ is private to the model and is not changed after
    // construction.
    return Save(backup_);
}

} // namespace Tessaryn
