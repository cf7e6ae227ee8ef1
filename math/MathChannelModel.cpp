/*
 * Supplies the rules behind the math-channel dialogs: turning ids into tree node names and back,
 * choosing ids for new records, limiting the selection, and converting range values to text and
 * back. Apart from the selection model, which owns its entries, these are free functions that work
 * on their arguments and on constant tables built on first use. They take no lock, so a caller
 * passing a shared library must hold its mutex.
 */
#include "math/MathChannelModel.h"

#include "math/FormulaLibraryFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace Tessaryn {
namespace {

constexpr std::wstring_view kLibraryNodePrefix = L"formula_";

} // namespace

const std::vector<BuiltInMathChannel>& BuiltInMathChannels()
{
    static const std::vector<BuiltInMathChannel> channels{
        {6, L"RA"},       {7, L"RB"},     {8, L"RC"},    {9, L"RD"},    {10, L"ADD"},
        {11, L"MINUS"},   {12, L"MULTIPLY"}, {13, L"DIVIDE"}, {14, L"AXORB"}, {15, L"SQRT"},
        {16, L"ABS"},     {17, L"SIN"},   {18, L"COS"},  {19, L"TAN"},
    };
    return channels;
}

std::wstring LibraryNodeName(std::int32_t id)
{
    return std::wstring(kLibraryNodePrefix) + std::to_wstring(id);
}

std::optional<std::int32_t> LibraryNodeId(std::wstring_view nodeName)
{
    // A name shorter than the prefix yields a shorter piece that compares unequal, so it is
    // rejected without an exception.
    if (nodeName.substr(0, kLibraryNodePrefix.size()) != kLibraryNodePrefix) {
        return std::nullopt;
    }
    std::string digits;
    for (wchar_t c : nodeName.substr(kLibraryNodePrefix.size())) {
        // The minus sign is let through because LibraryNodeName writes negative ids with one. A
        // misplaced sign, as in "formula_1-2", is caught below: parsing stops after the 1 and ptr
        // is not at the end.
        if (c != L'-' && (c < L'0' || c > L'9')) {
            return std::nullopt;
        }
        digits += static_cast<char>(c);
    }
    std::int32_t id = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::int32_t> BuiltInChannelId(std::wstring_view nodeName)
{
    for (const BuiltInMathChannel& channel : BuiltInMathChannels()) {
        if (nodeName == channel.nodeName) {
            return channel.id;
        }
    }
    return std::nullopt;
}

std::int32_t NextFormulaId(const std::vector<FormulaRecord>& library,
                           const std::vector<MathChannelSelection>& selection)
{
    // Starting at 19 makes 20 the first id of an empty library. With records 20 and 23 and a
    // selected 25, the result is 26.
    std::int32_t largest = MATH_CH_USER_FIRST - 1;
    std::set<std::int32_t> used;
    for (const FormulaRecord& r : library) {
        largest = std::max(largest, r.id);
        used.insert(r.id);
    }
    for (const MathChannelSelection& s : selection) {
        largest = std::max(largest, s.channelId);
        used.insert(s.channelId);
    }
    if (largest < std::numeric_limits<std::int32_t>::max()) {
        return largest + 1;
    }
    std::int32_t id = MATH_CH_USER_FIRST;
    // The set is sorted, so the loop walks the unbroken run of used ids from 20 and stops at the
    // first gap: 20, 21 and 23 in use give 22.
    for (auto it = used.lower_bound(id); it != used.end() && *it == id; ++it) {
        ++id;
    }
    return id;
}

FormulaRecord MakeFormulaCopy(const FormulaRecord& source, std::int32_t id)
{
    FormulaRecord copy = source;
    copy.id = id;
    // A record named "Gain" copied under id 24 becomes "Gain24".
    copy.name = source.name + std::to_wstring(id);
    return copy;
}

int FindFormulaById(const std::vector<FormulaRecord>& library, std::int32_t id)
{
    for (std::size_t i = 0; i < library.size(); ++i) {
        if (library[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

MathSelectionModel::MathSelectionModel(std::vector<MathChannelSelection> entries) : entries_(std::move(entries)) {}

bool MathSelectionModel::IsSelected(std::int32_t id) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const MathChannelSelection& s) { return s.channelId == id; });
}

bool MathSelectionModel::Check(std::int32_t id)
{
    // Tested before the limit, so checking an already selected channel succeeds even when the
    // selection is full, and adds no second entry.
    if (IsSelected(id)) {
        return true;
    }
    if (IsFull() || id < MATH_CH_RA) {
        return false;
    }
    MathChannelSelection entry;
    entry.channelId = id;
    entry.enabled = 1;
    entry.shown = 1;
    entries_.push_back(entry);
    return true;
}

bool MathSelectionModel::Uncheck(std::int32_t id)
{
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [id](const MathChannelSelection& s) { return s.channelId == id; });
    if (it == entries_.end()) {
        return false;
    }
    entries_.erase(it);
    return true;
}

std::wstring FormatRangeForEditor(double value, bool isMinimum)
{
    const double magnitude = std::fabs(value);
    const bool exponent = magnitude > 10000.0 || magnitude < 0.0001;
    // Zero is below 0.0001 and so sets exponent, but just the minimum keeps it: 0 shows as
    // "0.00e+00" there and as "0.000000" for the maximum.
    const bool useExponent = exponent && (isMinimum || value != 0.0);
    char buffer[400];
    const auto result = useExponent
        ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2)
        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::wstring(buffer, result.ptr);
}

std::optional<double> ReadRangeEdit(std::wstring_view text, std::wstring_view shown, double shownValue)
{
    const std::wstring trimmed = TrimBlanks(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::optional<double> value;
    // The shown text is rounded, so parsing it again would lose digits: 12345.678 appears as
    // "1.23e+04" and would come back as 12300. Unchanged text therefore returns the stored value.
    if (trimmed == TrimBlanks(shown)) {
        value = shownValue;
    } else {
        std::string narrow;
        for (wchar_t c : trimmed) {
            // Anything outside printable ASCII is refused, because the narrowing cast below could
            // turn a wide character into an unrelated digit.
            if (c < 0x20 || c > 0x7E) {
                return std::nullopt;
            }
            narrow += static_cast<char>(c);
        }
        std::string_view digits = narrow;
        // One leading plus is dropped before parsing; a lone "+" is passed on as it is.
        if (digits.size() > 1 && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        value = ParseScopeValue(digits);
    }
    // Covers both branches, so an infinite or NaN stored value is refused even when its text was
    // not edited.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

const std::vector<FormulaColorPreset>& FormulaColorPresets()
{
    static const std::vector<FormulaColorPreset> presets{
        {0xFFFF0000u, 2620}, {0xFFFFA500u, 2623}, {0xFFFFFF00u, 2624}, {0xFF008000u, 2626},
        {0xFF0000FFu, 2628}, {0xFF4B0082u, 2629}, {0xFF800080u, 2630},
    };
    return presets;
}

FormulaRecord NewFormulaRecord(const std::wstring& colorName)
{
    FormulaRecord record;
    record.scopeMax = 10.0;
    record.scopeMin = -10.0;
    // Presets are ARGB while records keep red in the lowest byte, so 0xFFFF0000 is stored as
    // 0x000000FF.
    record.color = ArgbToRecordColor(FormulaColorPresets().front().argb);
    record.colorText = colorName;
    return record;
}

std::wstring TrimBlanks(std::wstring_view text)
{
    constexpr std::wstring_view blanks = L" \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::wstring_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    // Both positions are inclusive, hence the + 1: in "  ab " first is 2 and last is 3, giving a
    // length of 2.
    return std::wstring(text.substr(first, last - first + 1));
}

} // namespace Tessaryn
