#pragma once
// The interpreter of compiled formulas.
//
// One machine runs one evaluation: it checks the code once, maps the temporaries onto a
// small set of typed registers and then executes the code block by block (a few hundred
// samples per instruction), which gives the same values as running the whole code once per
// sample because the code has no jumps and every history function keeps its own state per
// call site. Nothing is shared between machines, so evaluations on several threads need no
// lock.
#include "math/FormulaCode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tessaryn {

// The input and output of one evaluation.
struct FormulaDataBlock {
    std::uint32_t count = 0;            // samples to compute
    double dt = 1.0;                    // time step used by freq, duty, derivative, integral
    float* output = nullptr;            // count floats, written by the evaluation
    const float* rows[5] = {};          // row 0 the base row T, rows 1-4 channels A-D;
                                        // a null row reads as 0
};

class FormulaMachine {
public:
    FormulaMachine(const CompiledFormula& formula, const FormulaDataBlock& block);
    ~FormulaMachine();
    FormulaMachine(const FormulaMachine&) = delete;
    FormulaMachine& operator=(const FormulaMachine&) = delete;

    // True when the code passed the checks (always so for code from the compiler).
    bool IsValid() const;
    // Runs the code for every sample; false when the code is invalid or the block has no
    // output. An invalid formula writes nothing.
    bool Run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Builds a machine over the formula and the block and runs it.
bool RunFormula(const CompiledFormula& formula, const FormulaDataBlock& block);

} // namespace Tessaryn
