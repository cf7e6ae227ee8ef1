/*
 * Keeps the probe dialog's three lists and the rules between them, and parses the number texts
 * typed by the user. Every new user probe, whether created, copied or imported, passes through
 * AddUserProbe, which gives it a unique name and a free id. baseNames_ runs beside userList and
 * remembers the name asked for, so copies count on from it instead of stacking suffixes. The lists
 * are public, so the code tolerates a baseNames_ that is shorter than userList.
 */
#include "files/ProbeListModel.h"

#include "files/LibraryTreeButtons.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

namespace Tessaryn {

namespace {

ProbeRecord Builtin(int32_t id, const wchar_t* name, const wchar_t* shortUnit, double gradient, const wchar_t* text)
{
    ProbeRecord p;
    p.id = id;
    p.kind = -1;
    p.name = name;
    p.shortUnit = shortUnit;
    p.gradient = gradient;
    p.gradientText = text;
    p.offset = 0.0;
    p.offsetText = L"0.0";
    return p;
}

// Compares exactly, so names that differ only in case count as different, unlike node names in
// BuiltinIndexOfNode.
bool Holds(const std::vector<ProbeRecord>& list, const std::wstring& name)
{
    return std::any_of(list.begin(), list.end(), [&](const ProbeRecord& p) { return p.name == name; });
}

} // namespace

// The order must match BuiltinNodeNames, since a node's index there picks the record here: index 5
// is "TreeNodex20A" and "kz-60 [20A]". The ids matter too, because copies store them as their
// kind.
ProbeListModel::ProbeListModel()
{
    builtinList = {
        Builtin(3, L"x1", L"V", 1.0, L"1.0"),
        Builtin(4, L"x10", L"V", 10.0, L"10.0"),
        Builtin(5, L"20:1 Attenuator", L"V", 20.0, L"20.0"),
        Builtin(6, L"x1000", L"V", 1000.0, L"1000.0"),
        Builtin(7, L"x10000", L"V", 10000.0, L"10000.0"),
        Builtin(8, L"kz-60 [20A]", L"A", 10.0, L"10.0"),
        Builtin(9, L"kz-60 [65A]", L"A", 100.0, L"100.0"),
        Builtin(10, L"kz-600 [200A]", L"A", 100.0, L"100.0"),
        Builtin(11, L"kz-600 [650A]", L"A", 1000.0, L"1000.0"),
    };
}

const std::vector<std::wstring>& ProbeListModel::BuiltinNodeNames()
{
    static const std::vector<std::wstring> names = {L"TreeNodex1",     L"TreeNodex10",   L"TreeNodex20",
                                                    L"TreeNodex1000",  L"TreeNodex10000", L"TreeNodex20A",
                                                    L"TreeNodex65A",   L"TreeNodex200A", L"TreeNodex650A"};
    return names;
}

int ProbeListModel::BuiltinIndexOfNode(const std::wstring& nodeName)
{
    const auto& names = BuiltinNodeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (SameNodeName(names[i], nodeName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// With "x1" held only by the built-in list, the counter goes to 2 and "x1(2)" is free. If a user
// probe already has "x1(2)", the second pass raises it to 3 and gives "x1(3)". The counter rises
// on every failed pass, so no candidate is tried twice.
std::wstring ProbeListModel::UniqueName(const std::wstring& name) const
{
    std::wstring candidate = name;
    int counter = 1;  // keeps rising from pass to pass
    for (;;) {
        bool matched = false;
        for (const auto* list : {&builtinList, &userList, &deletedList}) {
            if (Holds(*list, candidate)) {
                ++counter;
                matched = true;
            }
        }
        if (!matched) {
            return candidate;
        }
        candidate = name + L"(" + std::to_wstring(counter) + L")";
    }
}

// Fills gaps: with 100 and 102 taken it returns 101. Deleted ids stay taken, so a new probe cannot
// be confused with a removed one when the lists are compared by id.
int32_t ProbeListModel::NextId() const
{
    auto taken = [this](int32_t id) {
        auto has = [id](const ProbeRecord& p) { return p.id == id; };
        return std::any_of(userList.begin(), userList.end(), has) ||
               std::any_of(deletedList.begin(), deletedList.end(), has);
    };
    int32_t id = kFirstUserProbeId;
    while (taken(id)) {
        ++id;
    }
    return id;
}

std::wstring ProbeListModel::AddUserProbe(int32_t kind, const std::wstring& name, const std::wstring& unit,
                                          const std::wstring& shortUnit, const std::wstring& gradientText,
                                          const std::wstring& offsetText, const std::wstring& description,
                                          double gradient, double offset)
{
    ProbeRecord p;
    // Chosen before the record joins userList, or it would collide with itself.
    p.name = UniqueName(name);
    p.id = NextId();
    p.kind = kind;
    p.unit = unit;
    p.shortUnit = shortUnit;
    p.description = description;
    p.gradientText = gradientText;
    p.offsetText = offsetText;
    p.gradient = gradient;
    p.offset = offset;
    userList.push_back(p);
    // Pads a short baseNames_ with empty strings, for which BaseName falls back to the probe's own
    // name, so the push below lands at the new probe's index.
    baseNames_.resize(userList.size() - 1);
    baseNames_.push_back(name);
    return p.name;
}

std::wstring ProbeListModel::CopyBuiltinProbe(std::size_t i, const std::wstring& voltUnit, const std::wstring& ampUnit)
{
    const ProbeRecord b = builtinList.at(i);
    const bool amps = b.shortUnit == L"A";
    // The built-in's id becomes the copy's kind: index 5 gives kind 8 and, as its short unit is
    // "A", the current unit.
    return AddUserProbe(b.id, b.name, amps ? ampUnit : voltUnit, b.shortUnit, b.gradientText, L"0.0", L"", b.gradient,
                        0.0);
}

std::wstring ProbeListModel::CopyProbe(bool fromBuiltin, std::size_t i)
{
    const ProbeRecord s = fromBuiltin ? builtinList.at(i) : userList.at(i);
    // Copying "x1(2)", whose base name is "x1", yields "x1(3)" rather than "x1(2)(2)".
    const std::wstring name = fromBuiltin ? s.name : BaseName(i);
    return AddUserProbe(fromBuiltin ? s.id : s.kind, name, s.unit, s.shortUnit, s.gradientText, s.offsetText,
                        s.description, s.gradient, s.offset);
}

std::wstring ProbeListModel::CreateProbe(const ProbeTexts& t)
{
    return AddUserProbe(kCreatedProbeKind, t.name, t.unit, t.shortUnit, t.gradientText, t.offsetText, t.description,
                        ParseLeadingNumber(t.gradientText), ParseLeadingNumber(t.offsetText));
}

// The other fields are applied even when the name is unchanged; an empty result says only that
// there was no rename.
std::optional<std::wstring> ProbeListModel::EditUserProbe(std::size_t i, const std::wstring& shown,
                                                          const ProbeTexts& t)
{
    {
        ProbeRecord& p = userList.at(i);
        p.gradient = ParseLeadingNumber(t.gradientText);
        p.offset = ParseLeadingNumber(t.offsetText);
        p.unit = t.unit;
        p.gradientText = t.gradientText;
        p.offsetText = t.offsetText;
        p.shortUnit = t.shortUnit;
        p.description = t.description;
    }
    // The dialog returns a trimmed name, so the shown one is trimmed too; otherwise outer blanks
    // alone would look like a rename.
    if (t.name == TrimBlanks(shown)) {
        return std::nullopt;
    }
    // The edited probe still carries its old name while the new one is tested.
    const std::wstring unique = UniqueName(t.name);
    userList.at(i).name = unique;
    baseNames_.resize(userList.size());
    // The base becomes the final name, suffix included: a probe renamed to "x1(2)" is copied as
    // "x1(2)(2)".
    baseNames_[i] = unique;
    return unique;
}

void ProbeListModel::Delete(std::size_t i)
{
    deletedList.push_back(userList.at(i));
    userList.erase(userList.begin() + static_cast<std::ptrdiff_t>(i));
    // Erased at the same index, or the base names behind it would belong to the wrong probes.
    if (i < baseNames_.size()) {
        baseNames_.erase(baseNames_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ProbeListModel::SetUserProbes(const ProbeList& probes)
{
    userList = probes;
    baseNames_.clear();
    for (const ProbeRecord& p : probes) {
        baseNames_.push_back(p.name);
    }
}

// The reference points into the model's lists, so it must not be kept across a change to them.
const std::wstring& ProbeListModel::BaseName(std::size_t i) const
{
    if (i < baseNames_.size() && !baseNames_[i].empty()) {
        return baseNames_[i];
    }
    return userList.at(i).name;
}

double ParseLeadingNumber(std::wstring_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) {
        ++at;
    }
    // Only plain decimal characters take part; from_chars reads the longest number among them.
    std::string narrow;
    // from_chars accepts no leading plus, so it is skipped here. "+-5" is then rejected, or it
    // would read as -5.
    if (at < text.size() && text[at] == L'+') {
        ++at;
        if (at < text.size() && text[at] == L'-') {
            return 0.0;
        }
    }
    // "2.5e3V" collects "2.5e3" and gives 2500. "1.5-2" is collected whole, but from_chars stops
    // after 1.5.
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        const bool plain = (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E';
        if (!plain) {
            break;
        }
        narrow.push_back(static_cast<char>(c));
    }
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    // A leading "-" followed by anything but a digit or point is no number.
    const char* digits = first + (first != last && *first == '-' ? 1 : 0);
    if (digits == last || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.')) {
        return 0.0;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // A number beyond the range of a double, such as "1e999", gives 0.0.
    if (error != std::errc() || end == first || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

std::wstring TrimBlanks(const std::wstring& text)
{
    auto blank = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For blank text the forward search ends at the end and the backward one at the beginning, so
    // first is not below last.
    return first < last ? std::wstring(first, last) : std::wstring();
}

std::wstring FilterNumberText(const std::wstring& text, const std::wstring& empty)
{
    // No exponent letter is in the set, so "1e3" is cut to "1". If every character fits, the
    // result is npos and substr keeps the whole text.
    const std::size_t run = text.find_first_not_of(L"-0.123456789");
    std::wstring kept = text.substr(0, run);
    if (TrimBlanks(kept).empty()) {
        return empty;
    }
    return kept;
}

} // namespace Tessaryn
