/*
 * Keeps compiled formulas in a map from id to a shared, immutable formula and runs one over a data
 * block on request. The mutex covers just the map: a lookup copies the shared pointer under the
 * lock, and copying or evaluating the formula happens after its release, so a long evaluation does
 * not block a replacement.
 */
#include "math/FormulaRegistry.h"

namespace Tessaryn {

void FormulaRegistry::SetFormula(int id, const CompiledFormula& formula)
{
    // Copied before the lock is taken, so duplicating a large formula does not lengthen the locked
    // section.
    auto copy = std::make_shared<const CompiledFormula>(formula);
    std::shared_ptr<const CompiledFormula> old;
    {
        std::lock_guard lock(mutex_);
        auto& slot = formulas_[id];
        old = std::move(slot);
        slot = std::move(copy);
    }
    // The replaced formula (if no evaluation holds it) is freed outside the lock.
}

std::shared_ptr<const CompiledFormula> FormulaRegistry::FindFormula(int id) const
{
    std::lock_guard lock(mutex_);
    auto it = formulas_.find(id);
    return it == formulas_.end() ? nullptr : it->second;
}

CompiledFormula FormulaRegistry::CopyFormula(int id) const
{
    auto formula = FindFormula(id);
    return formula ? *formula : CompiledFormula{};
}

std::set<std::string> FormulaRegistry::GetChannelNames(int id) const
{
    auto formula = FindFormula(id);
    return formula ? formula->channelNames : std::set<std::string>{};
}

void FormulaRegistry::Clear()
{
    // Declared outside the locked scope, so the swapped-out entries are destroyed only after the
    // mutex is released.
    std::map<int, std::shared_ptr<const CompiledFormula>> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(formulas_);
    }
}

FormulaRegistry& GetFormulaRegistry()
{
    static FormulaRegistry registry;
    return registry;
}

bool EvaluateFormula(int formulaId, const FormulaDataBlock& block)
{
    auto formula = GetFormulaRegistry().FindFormula(formulaId);
    if (!formula) {
        return false;
    }
    return RunFormula(*formula, block);
}

} // namespace Tessaryn
