#pragma once
// Helpers of the formula tests: compile a text, run it over a small frame, read the code.
#include "math/FormulaCompiler.h"
#include "math/FormulaMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tessaryn::FormulaTest {

// A frame of five rows (T, A, B, C, D) of equal length; an empty row is passed as null.
struct Frame {
    std::vector<float> rows[5];

    std::size_t Count() const
    {
        std::size_t n = 0;
        for (const auto& r : rows) {
            n = std::max(n, r.size());
        }
        return n;
    }
    FormulaDataBlock Block(std::vector<float>& output, double dt = 1.0) const
    {
        FormulaDataBlock block;
        block.count = static_cast<std::uint32_t>(output.size());
        block.dt = dt;
        block.output = output.data();
        for (int r = 0; r < 5; ++r) {
            block.rows[r] = rows[r].empty() ? nullptr : rows[r].data();
        }
        return block;
    }
};

inline CompiledFormula MustCompile(const std::string& text)
{
    CompiledFormula formula;
    FormulaError error;
    EXPECT_TRUE(CompileFormula(text, formula, &error)) << text << ": " << error.message;
    return formula;
}

// Compiles and evaluates the text over the frame; the output starts filled with a marker.
inline std::vector<float> Evaluate(const std::string& text, const Frame& frame,
                                   double dt = 1.0, bool* ok = nullptr)
{
    const CompiledFormula formula = MustCompile(text);
    std::vector<float> output(frame.Count(), -12345.0f);
    const bool result = RunFormula(formula, frame.Block(output, dt));
    if (ok) {
        *ok = result;
    } else {
        EXPECT_TRUE(result) << text;
    }
    return output;
}

} // namespace Tessaryn::FormulaTest
