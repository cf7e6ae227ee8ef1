/*
 * Builds records and selection entries for tests that care about ids, names and formulas; the
 * remaining fields get fixed values, so two records made from equal arguments compare equal.
 */
#pragma once
// Small records and selections for the math-channel tests.
#include "math/FormulaRecord.h"
#include "math/MathChannelSelection.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace Tessaryn::MathFixtures {

// The default formula compiles, so only tests about formulas need pass one.
inline FormulaRecord R(std::int32_t id, std::wstring name, std::wstring formula = L"A+B")
{
    return FormulaRecord{id, std::move(name), 5, -5, 255, L"Rot", L"Volt", L"V", std::move(formula)};
}

inline std::vector<MathChannelSelection> Sel(std::initializer_list<std::int32_t> ids)
{
    std::vector<MathChannelSelection> s;
    for (std::int32_t id : ids) {
        s.push_back(MathChannelSelection{id, 1, 1, {0, 0}});
    }
    return s;
}

} // namespace Tessaryn::MathFixtures
