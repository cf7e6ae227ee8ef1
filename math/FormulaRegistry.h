#pragma once
// The process-wide table of compiled user formulas, keyed by math-channel id, and the entry
// point that evaluates a registered formula over a frame.
//
// The main window fills the registry at every acquisition start (Clear, then Compile and
// SetFormula per selected formula channel); the time-domain views and the FFT stage
// evaluate from their own threads. Formulas are held by shared pointer, so an evaluation
// keeps the formula it found alive even when Clear or SetFormula replaces it meanwhile.
#include "math/FormulaBuiltins.h"
#include "math/FormulaCode.h"
#include "math/FormulaMachine.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Tessaryn {

class FormulaRegistry {
public:
    // Stores a copy of the formula under the id; an existing entry is replaced.
    void SetFormula(int id, const CompiledFormula& formula);
    // The formula under the id, or null. The pointer stays valid after Clear/SetFormula.
    std::shared_ptr<const CompiledFormula> FindFormula(int id) const;
    // A copy of the formula under the id; an empty formula when none is registered.
    CompiledFormula CopyFormula(int id) const;
    // The channel names ("A" ... "D", "T") the formula uses; empty when none is registered.
    std::set<std::string> GetChannelNames(int id) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<const CompiledFormula>> formulas_;
};

// The process-wide registry, created on first use.
FormulaRegistry& GetFormulaRegistry();

// Runs the formula registered under formulaId once per sample of the block, writing
// block.output. False, with the output untouched, when no formula is registered under the
// id or the block cannot be evaluated (count above 0 with a null output); false when the
// run fails. Callers empty the math channel whenever this returns false.
bool EvaluateFormula(int formulaId, const FormulaDataBlock& block);

} // namespace Tessaryn
