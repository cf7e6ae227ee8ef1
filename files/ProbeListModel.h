#pragma once
// The probe dialog's lists without a window: the nine built-in probes, the user probes in tree
// order and the probes deleted while the dialog is open; unique names across the three lists,
// ids, copy, edit and delete, and the number texts of the create dialog.
#include "files/ProbeRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn {

// The six texts the create dialog enters or edits.
struct ProbeTexts {
    std::wstring name, unit, shortUnit, gradientText, offsetText, description;
    friend bool operator==(const ProbeTexts&, const ProbeTexts&) = default;
};

inline constexpr int32_t kFirstUserProbeId = 100;
inline constexpr int32_t kCreatedProbeKind = 3;  // the built-in "x1"

class ProbeListModel {
public:
    ProbeListModel();

    std::vector<ProbeRecord> builtinList;
    std::vector<ProbeRecord> userList;
    std::vector<ProbeRecord> deletedList;

    // Fills the user list (the caller's probes, before the dialog shows them).
    void SetUserProbes(const ProbeList& probes);
    // The name user probe i was asked for when it was added (its node's identity in the
    // layout's terms; a copy takes this name); the probe's own name may carry a suffix.
    const std::wstring& BaseName(std::size_t i) const;

    // The tree node names of the built-in probes, in list order ("TreeNodex1", ...).
    static const std::vector<std::wstring>& BuiltinNodeNames();
    // The built-in probe of a node name (case-insensitive), -1 for none.
    static int BuiltinIndexOfNode(const std::wstring& nodeName);

    // The name itself when no list holds it, otherwise "name(k)": a counter from 1 rises by one
    // for each list that holds the candidate, pass after pass, until no list holds it.
    std::wstring UniqueName(const std::wstring& name) const;
    // The smallest id >= 100 that no user or deleted probe carries.
    int32_t NextId() const;
    // Appends a user probe with a unique name and a new id; returns the unique name.
    std::wstring AddUserProbe(int32_t kind, const std::wstring& name, const std::wstring& unit,
                              const std::wstring& shortUnit, const std::wstring& gradientText,
                              const std::wstring& offsetText, const std::wstring& description, double gradient,
                              double offset);
    // A copy of built-in probe i by a double click: the unit text is the voltage or current
    // unit given, the offset text "0.0". Returns the unique name.
    std::wstring CopyBuiltinProbe(std::size_t i, const std::wstring& voltUnit, const std::wstring& ampUnit);
    // A copy of a built-in (fromBuiltin) or user probe i with all its fields; returns the name.
    std::wstring CopyProbe(bool fromBuiltin, std::size_t i);
    // Adds a probe from the create dialog's texts (kind 3); returns the unique name.
    std::wstring CreateProbe(const ProbeTexts& texts);
    // Applies the edit dialog's texts to user probe i; `shown` is the name its node showed.
    // Returns the new unique name when the probe was renamed.
    std::optional<std::wstring> EditUserProbe(std::size_t i, const std::wstring& shown, const ProbeTexts& texts);
    // Moves user probe i to the deleted list.
    void Delete(std::size_t i);

private:
    std::vector<std::wstring> baseNames_;  // parallel to userList
};

// The longest leading decimal number of the text (after blanks, with an optional sign), 0.0
// when there is none or it does not fit a double. Locale-free.
double ParseLeadingNumber(std::wstring_view text);
// The text cut after its longest leading run of digits, '-' and '.'; `empty` when that run,
// trimmed, is empty ("1.0" for the gradient, "0.0" for the offset).
std::wstring FilterNumberText(const std::wstring& text, const std::wstring& empty);
// The text without leading and trailing white space.
std::wstring TrimBlanks(const std::wstring& text);

} // namespace Tessaryn
