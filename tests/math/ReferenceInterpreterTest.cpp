// The interpreter runs the code block by block over typed registers that temporaries share.
// This test runs random formulas a second time through a plain interpreter that executes
// the whole code once per sample with one value per temporary, as the language defines it,
// and with freq and duty scanning their whole history, and wants the same bits.
#include "FormulaTestSupport.h"
#include "core/NumericConversions.h"
#include "math/FormulaBuiltins.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

using namespace Tessaryn;
using namespace Tessaryn::FormulaTest;

namespace {

// Runs the whole code for one sample before going on to the next. Temporaries are rebuilt for each
// sample, so the call histories are all that carries over from one to the next.
std::vector<float> ReferenceRun(const CompiledFormula& f, const Frame& frame, double dt)
{
    const std::size_t n = frame.Count();
    std::vector<float> out(n, -12345.0f);
    // Keyed by the position of the call instruction, so freq(A)+freq(B) keeps two separate
    // histories.
    std::map<std::size_t, std::vector<double>> history; // by call site
    for (std::size_t s = 0; s < n; ++s) {
        std::vector<TypedValue> temps;
        for (ValueType t : f.temporaries) {
            TypedValue v;
            v.type = t;
            temps.push_back(v);
        }
        std::vector<double> args;
        // Returns a copy, so an instruction may write its result to the temporary it has just read
        // from. A missing channel reads as 0.
        const auto get = [&](const Operand& op) -> TypedValue {
            switch (op.kind) {
            case OPERAND_CONSTANT: return f.constants[op.index];
            case OPERAND_CHANNEL: {
                const auto& row = frame.rows[op.index];
                return TypedValue::Float(row.empty() ? 0.0f : row[s]);
            }
            default: return temps[op.index];
            }
        };
        // Stores a double in the type the temporary was declared with. A float result that is not
        // finite becomes FLT_MAX, and that covers negative infinity and nan too.
        const auto put = [&](const Operand& op, double value) {
            TypedValue& t = temps[op.index];
            if (t.type == VALUE_INT) {
                t.i = TruncateSaturate<std::int32_t>(value);
            } else if (t.type == VALUE_FLOAT) {
                const float x = static_cast<float>(value);
                t.f = std::isfinite(x) ? x : FLT_MAX;
            } else {
                t.d = value;
            }
        };
        for (std::size_t pc = 0; pc < f.code.size(); ++pc) {
            const Instruction& ins = f.code[pc];
            // Tested outside the switch, because a break inside it would end only the switch and
            // not the loop over the code.
            if (ins.opcode == OP_HALT) {
                break;
            }
            // Read before the opcode is known. OP_CALL finds the function id in it, while OP_LOAD
            // ignores the value and uses just the channel index.
            const TypedValue a = get(ins.first);
            switch (ins.opcode) {
            case OP_MOV: temps[ins.second.index] = a; break;
            case OP_NEG: {
                TypedValue& t = temps[ins.second.index];
                t = a;
                if (a.type == VALUE_INT) {
                    // Widened first, since the lowest 32-bit integer has no positive counterpart;
                    // the cast back wraps it to itself.
                    t.i = static_cast<std::int32_t>(-static_cast<std::int64_t>(a.i));
                } else if (a.type == VALUE_FLOAT) {
                    t.f = -a.f;
                } else {
                    t.d = -a.d;
                }
                break;
            }
            case OP_ADD:
            case OP_SUB:
            case OP_MUL:
            case OP_DIV: {
                const TypedValue b = get(ins.second);
                TypedValue& t = temps[ins.third.index];
                // The type of the result selects the arithmetic. The integer and float branches
                // read the operands' fields directly and so rely on both having that type; mixed
                // operands go through the double branch, which converts them.
                if (t.type == VALUE_INT) {
                    // In 64 bits no sum, difference or product of two 32-bit values overflows.
                    // 2147483647+1 is computed exactly and becomes -2147483648 only in the final
                    // cast.
                    const std::int64_t x = a.i, y = b.i;
                    std::int64_t r = 0;
                    switch (ins.opcode) {
                    case OP_ADD: r = x + y; break;
                    case OP_SUB: r = x - y; break;
                    case OP_MUL: r = x * y; break;
                    // Division by zero yields 0 in all three types, and integer division drops the
                    // fraction: 7/2 gives 3.
                    default: r = y == 0 ? 0 : x / y; break;
                    }
                    t.i = static_cast<std::int32_t>(r); // modulo 2^32
                } else if (t.type == VALUE_FLOAT) {
                    const float x = a.f, y = b.f;
                    switch (ins.opcode) {
                    case OP_ADD: t.f = x + y; break;
                    case OP_SUB: t.f = x - y; break;
                    case OP_MUL: t.f = x * y; break;
                    default: t.f = y == 0 ? 0.0f : x / y; break;
                    }
                } else {
                    const double x = a.AsDouble(), y = b.AsDouble();
                    switch (ins.opcode) {
                    case OP_ADD: t.d = x + y; break;
                    case OP_SUB: t.d = x - y; break;
                    case OP_MUL: t.d = x * y; break;
                    default: t.d = y == 0 ? 0.0 : x / y; break;
                    }
                }
                break;
            }
            // Computed in double whatever the operand types are; put then converts to the type of
            // the result.
            case OP_POW: put(ins.third, std::pow(a.AsDouble(), get(ins.second).AsDouble())); break;
            case OP_LOAD: {
                const TypedValue b = get(ins.second);
                const std::int64_t offset =
                    b.type == VALUE_INT ? b.i : TruncateSaturate<std::int32_t>(b.AsDouble());
                // The index is relative to the current sample: A[-1] at sample 5 reads sample 4.
                // At sample 0 the position is -1, outside the frame, and gives 0. The sum is 64
                // bits wide, so an offset of 2147483647 cannot wrap back into the frame.
                const std::int64_t pos = static_cast<std::int64_t>(s) + offset;
                const auto& row = frame.rows[ins.first.index];
                temps[ins.third.index].f =
                    (!row.empty() && pos >= 0 && pos < static_cast<std::int64_t>(n)) ? row[pos] : 0.0f;
                break;
            }
            case OP_PUSHARG: args.push_back(a.AsDouble()); break;
            case OP_CALL: {
                const double x = args.at(0);
                // Emptied so that the next call finds its own argument at index 0.
                args.clear();
                std::vector<double>& h = history[pc];
                // The argument is recorded for plain functions as well, though only the four cases
                // below look back at earlier samples.
                h.push_back(x);
                const std::size_t m = h.size();
                double r = 0.0;
                switch (a.i) {
                // The first sample has no predecessor and gives 0. After that, values 2 and 5 with
                // dt 0.25 give 12.
                case FN_DERIVATIVE: r = m < 2 ? 0.0 : (h[m - 1] - h[m - 2]) / dt; break;
                // The area between the last two samples only, without a running total: values 1
                // and 3 with dt 0.25 give 0.5.
                case FN_INTEGRAL: r = m < 2 ? 0.0 : dt * (h[m - 2] + h[m - 1]) * 0.5; break;
                case FN_FREQ: r = FormulaFrequency(h, dt); break;
                case FN_DUTY: r = FormulaDutyCycle(h, dt); break;
                default: r = GetBuiltin(a.i).function(x); break;
                }
                // Written as a double without looking at the type, so the result temporary of a
                // call has to be a double.
                temps[ins.third.index].d = r;
                break;
            }
            case OP_STORE: out[s] = static_cast<float>(a.AsDouble()); break;
            default: ADD_FAILURE() << "opcode " << ins.opcode;
            }
        }
    }
    return out;
}

// Unlike a generator limited to well-defined arithmetic, this one allows zero divisors, logarithms
// of negative numbers and far-off indexes, because both interpreters must agree on those results
// as well.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::string Expression(int depth)
    {
        if (depth == 0 || Pick(5) == 0) {
            return Leaf();
        }
        switch (Pick(10)) {
        case 0:
        case 1:
        case 2: {
            const char* ops[] = {"+", "-", "*", "/"};
            const std::string e = Expression(depth - 1) + ops[Pick(4)] + Expression(depth - 1);
            return Pick(2) ? "(" + e + ")" : e;
        }
        case 3: return "-" + Primary(depth - 1);
        // Both operands are leaves or bracketed, so the text does not depend on how chained powers
        // group.
        case 4: return Primary(depth - 1) + "^" + Primary(depth - 1);
        case 5: {
            const char* channels[] = {"A", "B", "C", "D", "T"};
            // The index may be fractional, negative or far outside the frame, which exercises the
            // offset conversion and the range check of OP_LOAD.
            return std::string(channels[Pick(5)]) + "[" + Expression(depth - 1) + "]";
        }
        default: {
            const char* names[] = {"ln", "exp", "freq", "duty", "log", "derivative",
                                   "integral", "sqrt", "norm", "abs", "sin", "cos",
                                   "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan"};
            // The number passed to Pick must equal the length of the list: too small leaves the
            // last names untested, too large reads past the end.
            return std::string(names[Pick(19)]) + "(" + Expression(depth - 1) + ")";
        }
        }
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string Leaf()
    {
        // Whole literals bring in integer arithmetic; 2147483647 provokes wrapping and 0 provokes
        // division by zero.
        const char* leaves[] = {"A", "B", "C", "D", "T", "2", "7", "0", "1", "3",
                                "2147483647", "0.5", "2.0", "1e3", "pi", "0x10"};
        return leaves[Pick(16)];
    }
    std::string Primary(int depth)
    {
        return Pick(2) ? Leaf() : "(" + Expression(depth) + ")";
    }
    std::mt19937 random_;
};

bool SameBits(float a, float b)
{
    // Comparing bytes tells 0.0 from -0.0, which == would not. Two nans count as equal whatever
    // their bits.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(ReferenceInterpreter, BlockInterpreterMatchesPerSampleExecution)
{
    // 700 samples: more than one block, and a square wave that freq and duty can measure.
    Frame frame;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (int s = 0; s < 700; ++s) {
        frame.rows[0].push_back(s * 0.01f);
        // The level changes every 40 samples, a period of 80. The noise of 0.2 leaves the low
        // level below -0.8 and the high level above 1.8, so the edges stay unmistakable.
        frame.rows[1].push_back(((s / 40) % 2 ? 2.0f : -1.0f) + noise(random));
        frame.rows[2].push_back(std::sin(s * 0.05f) * 3.0f);
        // Whole numbers from -6 to 6, so C regularly supplies a zero divisor and small offsets in
        // both directions.
        frame.rows[3].push_back(static_cast<float>(s % 13) - 6.0f);
    }
    // D stays missing and reads as 0.
    Generator generator(21);
    for (int k = 0; k < 600; ++k) {
        const std::string text = generator.Expression(4);
        SCOPED_TRACE(text);
        FormulaCompiler compiler;
        ASSERT_TRUE(compiler.Compile(text)) << compiler.LastError().message;
        // Every third formula runs with 0.25, so a dt that is ignored or applied twice shows up.
        const double dt = k % 3 ? 1.0 : 0.25;
        // Both runs execute the same compiled code, so a difference points to the execution and
        // not to the compiler.
        const std::vector<float> expected = ReferenceRun(compiler.Result(), frame, dt);
        // Starts at 0 while the reference starts at -12345, so a sample that neither run stores
        // fails the comparison.
        std::vector<float> actual(frame.Count());
        ASSERT_TRUE(RunFormula(compiler.Result(), frame.Block(actual, dt)));
        for (std::size_t s = 0; s < actual.size(); ++s) {
            ASSERT_TRUE(SameBits(actual[s], expected[s]))
                << "sample " << s << ": " << actual[s] << " instead of " << expected[s];
        }
    }
}
