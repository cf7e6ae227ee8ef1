#pragma once
// One user math channel: a named formula of the formula language together with what the
// views need to draw it (display range, colour, unit texts). The store keeps the ordered
// library of these records; the math-channel dialogs edit it and the main window compiles
// the selected ones at acquisition start.
//
// The record holds wide texts, so it is a value type copied field by field, never as raw
// bytes: the wave data file, the library file and the export file each write the fields one
// by one. The static_asserts pin the field order and the layout that follows from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Tessaryn {

// First id of a user formula channel; 6-19 are the fixed operations.
inline constexpr std::int32_t MATH_CH_USER_FIRST = 20;

struct FormulaRecord {
    std::int32_t id = 0;          // MathChannelId of the formula (20 and above)
    std::wstring name;            // the dialogs identify a record by it (exact match)
    double scopeMax = 0.0;        // upper end of the display range
    double scopeMin = 0.0;        // lower end of the display range
    std::uint32_t color = 0;      // 0x00BBGGRR: red in the lowest byte
    std::wstring colorText;       // display name of the colour
    std::wstring longUnit;
    std::wstring shortUnit;
    std::wstring formula;         // the formula text

    bool operator==(const FormulaRecord&) const = default;
};

namespace FormulaRecordLayout {
inline constexpr std::size_t W = sizeof(std::wstring);
} // namespace FormulaRecordLayout

static_assert(std::is_standard_layout_v<FormulaRecord>);
static_assert(offsetof(FormulaRecord, id) == 0);
static_assert(offsetof(FormulaRecord, name) == 8);
static_assert(offsetof(FormulaRecord, scopeMax) == 8 + FormulaRecordLayout::W);
static_assert(offsetof(FormulaRecord, scopeMin) == 16 + FormulaRecordLayout::W);
static_assert(offsetof(FormulaRecord, color) == 24 + FormulaRecordLayout::W);
static_assert(offsetof(FormulaRecord, colorText) == 32 + FormulaRecordLayout::W);
static_assert(offsetof(FormulaRecord, longUnit) == 32 + 2 * FormulaRecordLayout::W);
static_assert(offsetof(FormulaRecord, shortUnit) == 32 + 3 * FormulaRecordLayout::W);
static_assert(offsetof(FormulaRecord, formula) == 32 + 4 * FormulaRecordLayout::W);
static_assert(sizeof(FormulaRecord) == 32 + 5 * FormulaRecordLayout::W);
// On this platform (64-bit libstdc++, 32-byte wide strings) that is 192 bytes.
static_assert(FormulaRecordLayout::W != 32 || sizeof(FormulaRecord) == 192);

} // namespace Tessaryn
