#pragma once
// What the math-channel selection dialog does, as plain code: the selection of at most four
// channels, the library commands (create, import, copy, edit, delete, export) on records found by id, the
// library file written after every change, and Cancel restoring the library as it was at open.
// The store's library changes only under FormulaLibraryMutex, one change at a time.
#include "math/FormulaRecord.h"
#include "math/MathChannelModel.h"
#include "math/MathChannelSelection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn {

// What a library node shows of its record.
struct LibraryNodeView {
    std::int32_t id = 0;
    std::wstring nodeName;   // LibraryNodeName(id)
    std::wstring name;       // the record's name
    bool compiles = true;    // false: the name is followed by a mark, the tooltip says why
    std::wstring error;      // the compiler's message and column
};

class MathChannelDialogModel {
public:
    // Writes the library file; false with the path and a reason when it failed.
    using LibrarySaver = std::function<bool(const std::vector<FormulaRecord>&, std::string* error)>;

    // `library` is the store's library; it is read and changed under FormulaLibraryMutex.
    MathChannelDialogModel(std::vector<FormulaRecord>& library, std::vector<MathChannelSelection> selection,
                           LibrarySaver saver = {});

    // ---- selection
    const MathSelectionModel& Selection() const { return selection_; }
    // False when refused (a fifth channel, an id below 6): the box must be unchecked again.
    bool Check(std::int32_t id) { return selection_.Check(id); }
    void Uncheck(std::int32_t id) { selection_.Uncheck(id); }

    // ---- library
    std::vector<FormulaRecord> Library() const;
    std::vector<LibraryNodeView> LibraryNodes() const;
    // The record of a library node the user picked (std::nullopt: none, or gone).
    void Pick(std::int32_t id) { picked_ = id; }
    std::optional<std::int32_t> Picked() const { return picked_; }
    std::optional<FormulaRecord> PickedRecord() const;

    enum class Result { Done, NotFound, SaveFailed };
    // Appends a copy of the picked record with a new id; `newId` receives it.
    Result Copy(std::int32_t* newId = nullptr);
    // Appends a new record (written in the editor, or read from an export file) under a fresh
    // id, whatever id it came with; `newId` receives it.
    Result Add(FormulaRecord record, std::int32_t* newId = nullptr);
    // Replaces the picked record's fields (its id stays) with the edited record.
    Result Edit(const FormulaRecord& edited);
    // Removes the picked record and its selection entry.
    Result Delete();
    // Puts the library back as it was at open (and writes it when it differs).
    Result Restore();
    // Why the last save failed.
    const std::string& SaveError() const { return saveError_; }

private:
    Result Save(const std::vector<FormulaRecord>& library);

    std::vector<FormulaRecord>& library_;
    std::vector<FormulaRecord> backup_;
    MathSelectionModel selection_;
    LibrarySaver saver_;
    std::optional<std::int32_t> picked_;
    std::string saveError_;
};

} // namespace Tessaryn
