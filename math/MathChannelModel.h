#pragma once
// The bookkeeping of the math-channel dialogs as plain code: the built-in channel names, the
// ids of new library records, the tree nodes of library records, the selection of at most
// four channels, the editor's range texts and the colour conversions.
#include "math/FormulaRecord.h"
#include "math/MathChannelSelection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn {

inline constexpr std::int32_t MATH_CH_RA = 6;
inline constexpr std::int32_t MATH_CH_TAN = 19;
inline constexpr std::size_t kMaxMathChannels = 4;

// The fourteen built-in nodes: ids 6 ("RA") to 19 ("TAN").
struct BuiltInMathChannel {
    std::int32_t id;
    const wchar_t* nodeName;
};
const std::vector<BuiltInMathChannel>& BuiltInMathChannels();

// A library record's tree node is named after its id, never after the record's (free) name.
std::wstring LibraryNodeName(std::int32_t id);
// The id of a library node name, std::nullopt for any other name.
std::optional<std::int32_t> LibraryNodeId(std::wstring_view nodeName);
// The id of a built-in node name, std::nullopt for any other name.
std::optional<std::int32_t> BuiltInChannelId(std::wstring_view nodeName);

// The id of a new record: one above the largest of 19 and every id in the library and the
// selection; when that would pass INT32_MAX, the lowest id from 20 that neither uses.
std::int32_t NextFormulaId(const std::vector<FormulaRecord>& library,
                           const std::vector<MathChannelSelection>& selection);
// The copy of `source` with its new id: the source's fields, the id, the name with the id
// appended in decimal.
FormulaRecord MakeFormulaCopy(const FormulaRecord& source, std::int32_t id);

// The record the formula editor starts a new math channel from: no name and no formula, a
// display range of -10 to 10 and the first preset colour (named `colorName`); the library
// gives it its id when it is added.
FormulaRecord NewFormulaRecord(const std::wstring& colorName);

// Index of the record with the id, or -1.
int FindFormulaById(const std::vector<FormulaRecord>& library, std::int32_t id);

// The checked channels. Check refuses a fifth channel and an id below 6.
class MathSelectionModel {
public:
    explicit MathSelectionModel(std::vector<MathChannelSelection> entries = {});

    bool IsSelected(std::int32_t id) const;
    bool IsFull() const { return entries_.size() >= kMaxMathChannels; }
    // True when the id is (now) selected; false when refused.
    bool Check(std::int32_t id);
    // True when the id was selected.
    bool Uncheck(std::int32_t id);
    // Whether a node of this id may be used: always while not full, else only when selected.
    bool NodeEnabled(std::int32_t id) const { return !IsFull() || IsSelected(id); }

    const std::vector<MathChannelSelection>& Entries() const { return entries_; }

private:
    std::vector<MathChannelSelection> entries_;
};

// The editor's text of a range end: "%.2e" when the magnitude exceeds 10000 or is below
// 0.0001 (zero too for the minimum), otherwise "%f". Locale-free.
std::wstring FormatRangeForEditor(double value, bool isMinimum);

// Reads a range edit at OK. A text still equal to what the editor showed keeps the exact
// value; a changed text must be a whole finite number. std::nullopt when it is not (or empty).
std::optional<double> ReadRangeEdit(std::wstring_view text, std::wstring_view shown, double shownValue);

// Record colours are 0x00BBGGRR; the kit's are ARGB.
constexpr std::uint32_t RecordColorToArgb(std::uint32_t color)
{
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
constexpr std::uint32_t ArgbToRecordColor(std::uint32_t argb)
{
    return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

// The seven preset colours of the editor (ARGB) with the prompt keys of their names.
struct FormulaColorPreset {
    std::uint32_t argb;
    int promptKey;
};
const std::vector<FormulaColorPreset>& FormulaColorPresets();
inline constexpr int kCustomColorPromptKey = 2603;

// Trims blanks (space, tab, line breaks) at both ends.
std::wstring TrimBlanks(std::wstring_view text);

} // namespace Tessaryn
