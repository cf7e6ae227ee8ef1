/*
 * Runs formulas sample by sample and compares the results with values worked out by hand or by a
 * plain reference computation. Most tests pass a text and a frame of channel rows to Evaluate and
 * get one float per sample. Others build CompiledFormula values directly, to reach code that is
 * invalid or that reuses a temporary, and hand them to RunFormula with a data block.
 * RunningCrossings and CrossingIndex are checked on their own against full scans, which define the
 * right answer. Operand types matter throughout: int, float and double steps round, wrap and
 * saturate differently.
 */
#include "FormulaTestSupport.h"
#include "math/FormulaBuiltins.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <random>

using namespace Tessaryn;
using namespace Tessaryn::FormulaTest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// INT_MAX has no exact float, so this constant is 2147483648, which is also what a saturated int
// becomes in the float output.
constexpr float kMaxInt = 2147483647.0f;
constexpr float kMinInt = -2147483648.0f;

// Five samples of every row.
Frame SmallFrame()
{
    Frame f;
    f.rows[0] = {0, 0.5f, 1, 1.5f, 2};        // T
    f.rows[1] = {1, -2, 3.5f, 0, 4};          // A
    f.rows[2] = {2, 0, -1, 8, 0.5f};          // B
    f.rows[3] = {-1, 1, -1, 1, -1};           // C
    f.rows[4] = {0.25f, 0.5f, 0.75f, 1, 1.25f}; // D
    return f;
}

// The sizes are asserted first because the loop indexes both vectors. NaN needs its own branch, as
// it equals nothing; other values may differ by four units in the last place.
void ExpectSamples(const std::vector<float>& actual, const std::vector<float>& expected,
                   const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t s = 0; s < expected.size(); ++s) {
        if (std::isnan(expected[s])) {
            EXPECT_TRUE(std::isnan(actual[s])) << what << " sample " << s << ": " << actual[s];
        } else {
            EXPECT_FLOAT_EQ(actual[s], expected[s]) << what << " sample " << s;
        }
    }
}

struct ValueCase {
    const char* text;
    std::vector<float> expected;
};

void CheckTable(const std::vector<ValueCase>& cases, const Frame& frame)
{
    for (const ValueCase& c : cases) {
        ExpectSamples(Evaluate(c.text, frame), c.expected, c.text);
    }
}

} // namespace

TEST(FormulaMachine, ArithmeticPrecedenceAndAssociativity)
{
    // Each list has one value per sample of SmallFrame. In A/B/D sample 0 is 1/2/0.25 = 2, and
    // sample 1 divides by zero, which gives 0 and not infinity. 0x10+017-1e1 mixes hexadecimal,
    // octal and exponent forms: 16 + 15 - 10 = 21.
    CheckTable(
        {
            {"A+B", {3, -2, 2.5f, 8, 4.5f}},
            {"A-B-C", {0, -3, 5.5f, -9, 4.5f}},
            {"A-(B-C)", {-2, -1, 3.5f, -7, 2.5f}},
            {"A*B+C*D", {1.75f, 0.5f, -4.25f, 1, 0.75f}},
            {"A+B*C", {-1, -2, 4.5f, 8, 3.5f}},
            {"(A+B)*C", {-3, -2, -2.5f, 8, -4.5f}},
            {"A/B/D", {2, 0, -4.6666667f, 0, 6.4f}},
            {"2^3^2", {64, 64, 64, 64, 64}},   // (2^3)^2, not 2^9
            {"-A^2", {-1, -4, -12.25f, 0, -16}}, // -(A^2)
            {"2*-A", {-2, 4, -7, 0, -8}},
            {"--A", {1, -2, 3.5f, 0, 4}},
            {"+-+A", {-1, 2, -3.5f, 0, -4}},
            {"T*2", {0, 1, 2, 3, 4}},
            {"pi", {3.14159265f, 3.14159265f, 3.14159265f, 3.14159265f, 3.14159265f}},
            {"0x10+017-1e1", {21, 21, 21, 21, 21}},
            {".5*A", {0.5f, -1, 1.75f, 0, 2}},
        },
        SmallFrame());
}

TEST(FormulaMachine, TypedArithmetic)
{
    // Int operands give an int result, so 7/2 is 3 until one side has a decimal point. Sums and
    // products wrap at 32 bits, 65536*65536 being 2^32 and so 0, whereas a power too large for an
    // int stops at the limit. Division by zero is 0 for every type here.
    std::vector<ValueCase> cases = {
        {"7/2", {3}},
        {"-7/2", {-3}},        // truncates toward zero
        {"7/2.0", {3.5f}},
        {"1/0", {0}},
        {"0/0", {0}},
        {"1.5/0", {0}},
        {"1/0.0", {0}},
        {"2^3", {8}},
        {"2^(-1)", {0}},       // an int destination truncates
        {"2^0.5", {1.41421356f}},
        {"2147483647+1", {kMinInt}},          // wraps
        {"-2147483647-2", {kMaxInt}},
        {"65536*65536", {0}},
        {"(-2147483647-1)/-1", {kMinInt}},    // the one int quotient that overflows
        {"(-2147483647-1)*-1", {kMinInt}},
        {"-(-2147483647-1)", {kMinInt}},
        {"2^40", {kMaxInt}},                  // saturates into an int
        {"(-2)^41", {kMinInt}},
        {"0^(-1)", {kMaxInt}},                // infinity
        {"(-8)^(1/3)", {1}},                  // 1/3 is the int 0
        {"0.1+0.2", {0.3f}},
        {"1e400", {INFINITY}},
        {"-1e400", {-INFINITY}},
    };
    // The formulas read no channel; the single sample in row 1 gives the frame its length of one.
    Frame one;
    one.rows[1] = {0};
    CheckTable(cases, one);
}

TEST(FormulaMachine, FloatAndDoubleTemporariesDiffer)
{
    Frame f;
    f.rows[1] = {16777216.0f}; // 2^24: the next float is 2^24 + 2
    f.rows[2] = {1.0f};
    f.rows[3] = {-1.0f};
    f.rows[4] = {0.5f};
    // 2^24 + 1 lies halfway between two floats and rounds back to 2^24, so subtracting A leaves 0;
    // in double the 1 survives. The last product is 2^144, beyond the float range.
    CheckTable(
        {
            {"A+B-A", {0}},      // float + float stays float and rounds
            {"A+B*1.0-A", {1}},  // a double operand makes every later step double
            {"A/0", {0}},
            {"C^D", {FLT_MAX}},  // float ^ float: NaN is stored as the largest float
            {"C^0.5", {kNaN}},   // float ^ double: NaN stays NaN
            {"(A*A)*(A*A)*(A*A)", {INFINITY}},
        },
        f);
}

TEST(FormulaMachine, PowersOfSpecialValues)
{
    Frame f;
    // One sample for each special case: negative zero, both infinities, NaN, a negative number and
    // a fraction. With A^A the third sample is an infinite base to an infinite negative power,
    // hence 0, and the fifth is (-3)^(-3) = -1/27.
    f.rows[1] = {-0.0f, INFINITY, -INFINITY, kNaN, -3, 0.5f};
    CheckTable(
        {
            {"A^2", {0, INFINITY, INFINITY, kNaN, 9, 0.25f}},
            {"A^2.0", {0, INFINITY, INFINITY, kNaN, 9, 0.25f}},
            {"A^3", {-0.0f, INFINITY, -INFINITY, kNaN, -27, 0.125f}},
            {"A^0", {1, 1, 1, 1, 1, 1}},
            {"(A*A)^2", {0, INFINITY, INFINITY, kNaN, 81, 0.0625f}}, // float ^ int is double
            // float ^ float stays float: a non-finite power becomes the largest float.
            {"A^A", {1, FLT_MAX, 0, FLT_MAX, -0.037037037f, 0.70710678f}},
        },
        f);
}

TEST(FormulaMachine, SampleIndexing)
{
    // The index is an offset from the current sample, and whatever falls outside the frame reads
    // as 0. In A[B] sample 3 asks for 3 + 8 = 11 and gets 0. The huge offsets check that adding
    // them to the sample position cannot wrap back into the frame.
    CheckTable(
        {
            {"A[-1]", {0, 1, -2, 3.5f, 0}},
            {"A[1]", {-2, 3.5f, 0, 4, 0}},
            {"A[0]", {1, -2, 3.5f, 0, 4}},
            {"A[2.9]", {3.5f, 0, 4, 0, 0}},   // truncated toward zero
            {"A[-1.9]", {0, 1, -2, 3.5f, 0}},
            {"A[B]", {3.5f, -2, -2, 0, 4}},   // offsets 2, 0, -1, 8, 0 per sample
            {"A[2147483647]", {0, 0, 0, 0, 0}},
            {"A[-2147483647-1]", {0, 0, 0, 0, 0}},
            {"A[1e300]", {0, 0, 0, 0, 0}},
            {"A[-1e300]", {0, 0, 0, 0, 0}},
            {"A[asin(2)]", {1, -2, 3.5f, 0, 4}}, // a NaN offset is 0
            {"T[1]-T", {0.5f, 0.5f, 0.5f, 0.5f, -2}},
            {"A[A[-1]]", {1, 3.5f, 1, 0, 4}}, // offsets 0, 1, -2, 3 (3.5 truncated), 0
        },
        SmallFrame());
}

TEST(FormulaMachine, MissingRowsReadAsZero)
{
    // Only row 1 is filled. The others, T included, stay empty and must read as zeros over the
    // length of A.
    Frame f;
    f.rows[1] = {1, 2, 3};
    CheckTable(
        {
            {"A+B", {1, 2, 3}},
            {"B[1]+C[-1]", {0, 0, 0}},
            {"T", {0, 0, 0}},
            {"derivative(D)+A", {1, 2, 3}},
        },
        f);
}

TEST(FormulaMachine, BuiltinsAgainstTheLibrary)
{
    Frame f;
    f.rows[1] = {-4, -1, -0.5f, 0, 0.5f, 1, 2, 10};
    struct Case {
        const char* name;
        std::function<double(double)> reference;
    };
    // The references carry the rules that differ from the C library: ln, log and sqrt give 0
    // unless the argument is above 0, and norm returns its argument. asin and acos have no such
    // rule, so -4 must give NaN.
    const Case cases[] = {
        {"ln", [](double x) { return x > 0 ? std::log(x) : 0.0; }},
        {"exp", [](double x) { return std::exp(x); }},
        {"log", [](double x) { return x > 0 ? std::log10(x) : 0.0; }},
        {"sqrt", [](double x) { return x > 0 ? std::sqrt(x) : 0.0; }},
        {"norm", [](double x) { return x; }},
        {"abs", [](double x) { return std::fabs(x); }},
        {"sin", [](double x) { return std::sin(x); }},
        {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},
        {"cosh", [](double x) { return std::cosh(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},
        {"asin", [](double x) { return std::asin(x); }},
        {"acos", [](double x) { return std::acos(x); }},
        {"atan", [](double x) { return std::atan(x); }},
    };
    for (const Case& c : cases) {
        std::vector<float> expected;
        for (float x : f.rows[1]) {
            // The reference computes in double and rounds once to float.
            expected.push_back(static_cast<float>(c.reference(x)));
        }
        ExpectSamples(Evaluate(std::string(c.name) + "(A)", f), expected, c.name);
    }
    // The values the definitions single out.
    Frame one;
    one.rows[1] = {0};
    // In the fifth formula 0/0.0 is 0 by the division rule and asin(2) is NaN, so the product is
    // NaN; ln tests for an argument above 0, which NaN is not, and gives 0.
    CheckTable(
        {
            {"ln(0)", {0}},
            {"log(-1)", {0}},
            {"sqrt(-4)", {0}},
            {"ln(0/0.0*asin(2))", {0}}, // NaN argument
            {"sqrt(asin(2))", {0}},
            {"asin(2)", {kNaN}},
            {"acos(-1.5)", {kNaN}},
            {"exp(1)", {2.71828183f}},
            {"log(1000)", {3}},
            {"sqrt(2)*sqrt(2)", {2}},
            {"atan(1)*4", {3.14159265f}},
        },
        one);
}

TEST(FormulaMachine, HistoryFunctionsPerCallSite)
{
    // derivative is the step from the previous sample over dt, and 0 at the first sample. integral
    // is the trapezoid of the latest step alone, not a running total: sample 2 gives (-2 + 3.5) /
    // 2 = 0.75, without the -0.5 before it. Nested calls count as separate calls, so the outer
    // derivative works on the results of the inner one.
    CheckTable(
        {
            {"derivative(A)", {0, -3, 5.5f, -3.5f, 4}},
            {"integral(A)", {0, -0.5f, 0.75f, 1.75f, 2}},
            // Each call keeps its own history: this was B[s]-B[s-1] twice over.
            {"derivative(A)+derivative(B)", {0, -5, 4.5f, 5.5f, -3.5f}},
            {"derivative(A)-derivative(A)", {0, 0, 0, 0, 0}},
            {"integral(A)+integral(B)", {0, 0.5f, 0.25f, 5.25f, 6.25f}},
            {"derivative(derivative(A))", {0, -3, 8.5f, -9, 7.5f}},
            {"derivative(A)*2+B", {2, -6, 10, 1, 8.5f}},
        },
        SmallFrame());
    // dt scales both.
    ExpectSamples(Evaluate("derivative(A)", SmallFrame(), 0.5), {0, -6, 11, -7, 8}, "dt 0.5");
    // Half the step halves each trapezoid, while it doubled the derivative above.
    ExpectSamples(Evaluate("integral(A)", SmallFrame(), 0.5), {0, -0.25f, 0.375f, 0.875f, 1},
                  "dt 0.5");
}

TEST(FormulaMachine, LongFramesCrossBlockBoundariesSeamlessly)
{
    // The interpreter works in blocks of samples; neighbours and histories must not notice.
    const int n = 2000;
    Frame f;
    for (int s = 0; s < n; ++s) {
        // All values are multiples of 0.25 and small enough to be exact in float, which is why the
        // loop below can use ASSERT_EQ. The ramp restarts every 97 samples, so its jumps fall at
        // changing places within the blocks.
        f.rows[1].push_back(static_cast<float>(s % 97) * 0.5f);
        f.rows[2].push_back(static_cast<float>(s) * 0.25f);
    }
    const auto derivative = Evaluate("derivative(B)", f);
    const auto neighbours = Evaluate("A[1]-A[-1]", f);
    const auto sum = Evaluate("integral(A)*2", f);
    for (int s = 0; s < n; ++s) {
        const float a = f.rows[1][s];
        const float prev = s > 0 ? f.rows[1][s - 1] : 0.0f;
        const float next = s + 1 < n ? f.rows[1][s + 1] : 0.0f;
        ASSERT_EQ(derivative[s], s == 0 ? 0.0f : 0.25f) << s;
        ASSERT_EQ(neighbours[s], next - prev) << s;
        // The factor 2 in the formula cancels the half of the trapezoid, leaving the plain sum of
        // two neighbouring samples.
        ASSERT_EQ(sum[s], s == 0 ? 0.0f : prev + a) << s;
    }
}

TEST(FormulaMachine, FrequencyAndDutyOfASquareWave)
{
    // 0 for 50 samples, 1 for 50 samples, and so on.
    const int n = 1200;
    Frame f;
    for (int s = 0; s < n; ++s) {
        // A rises at 50, 150 and so on, B at 25, 125 and so on. Both have a period of 100 samples,
        // known once the second rising edge has arrived.
        f.rows[1].push_back((s / 50) % 2 ? 1.0f : 0.0f);
        f.rows[2].push_back((s / 25) % 4 == 1 ? 1.0f : 0.0f); // 25 high of every 100
    }
    const auto freq = Evaluate("freq(A)", f);
    const auto duty = Evaluate("duty(A)", f);
    const auto duty25 = Evaluate("duty(B)", f);
    const auto both = Evaluate("freq(A)+freq(B)*1000", f);
    for (int s = 0; s < n; ++s) {
        // The second rising edge is at 150: 1/100 from there on, 0 before.
        ASSERT_EQ(freq[s], s < 150 ? 0.0f : 0.01f) << s;
        ASSERT_EQ(duty[s], s < 150 ? 0.0f : 50.0f) << s;
        ASSERT_EQ(duty25[s], s < 125 ? 0.0f : 25.0f) << s;
        // The two calls become valid at different samples, 125 for B and 150 for A, so histories
        // mixed up between them would show. From 150 on the sum is 0.01 + 0.01 * 1000.
        const float expectedBoth = (s < 150 ? 0.0f : 0.01f) + (s < 125 ? 0.0f : 10.0f);
        ASSERT_FLOAT_EQ(both[s], expectedBoth) << s;
    }
    // With dt the results are in cycles per time unit.
    EXPECT_FLOAT_EQ(Evaluate("freq(A)", f, 1e-3)[n - 1], 10.0f);
}

TEST(FormulaMachine, RunningFrequencyEqualsAFullScanOfEveryPrefix)
{
    // The running form avoids rescanning the history at every sample; it must give exactly
    // what scanning each prefix gives, also while the band moves.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // The random generators draw a new number at each call, so a sample must be taken once and
    // then shared. Besides noise and waves the list has NaN at the start and in the middle, an
    // infinity and a constant signal without any edge.
    const std::vector<std::function<double(int)>> signals = {
        [&](int) { return uniform(random); },
        [&](int s) { return std::sin(s * 0.21) * (1 + s * 0.01) + uniform(random) * 0.1; },
        [&](int s) { return static_cast<double>(s); }, // a new maximum at every sample
        [&](int s) { return s % 2 ? -s : s; },        // new extremes on both sides
        [&](int s) { return s % 7 < 3 ? 1.0 : 0.0; },
        [&](int s) { return s == 5 ? NAN : std::sin(s * 0.5); },
        [&](int s) { return s == 0 ? NAN : std::cos(s * 0.5); },
        [&](int s) { return s == 40 ? INFINITY : std::cos(s * 0.3); },
        [&](int) { return 2.5; },
    };
    for (std::size_t k = 0; k < signals.size(); ++k) {
        RunningCrossings running(10); // smaller than the history: the index has to grow
        std::vector<double> history;
        for (int s = 0; s < 300; ++s) {
            // Kept in a variable so that the full scan and the running form see the same value.
            const double v = signals[k](s);
            history.push_back(v);
            running.Append(v);
            const double dt = 0.5;
            const double f = FormulaFrequency(history, dt);
            const double d = FormulaDutyCycle(history, dt);
            // Compared without tolerance, since the running form has to reproduce the scan
            // exactly; NaN counts as equal when both sides give it.
            ASSERT_TRUE(running.Frequency(dt) == f || (std::isnan(f) && std::isnan(running.Frequency(dt))))
                << "signal " << k << " sample " << s;
            ASSERT_TRUE(running.DutyCycle(dt) == d || (std::isnan(d) && std::isnan(running.DutyCycle(dt))))
                << "signal " << k << " sample " << s;
        }
    }
}

TEST(FormulaMachine, CrossingIndexFindsTheFirstMatch)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-50, 50);
    // Starts far below the 1500 values appended, so the index grows many times between queries.
    CrossingIndex index(3);
    std::vector<double> values;
    for (int n = 0; n < 1500; ++n) {
        // NaN at 0, 101, 202 and so on: it is neither below nor above anything, so a search has to
        // pass over it.
        const double v = n % 101 == 0 ? NAN : value(random);
        values.push_back(v);
        index.Append(v);
        for (int q = 0; q < 4; ++q) {
            // from can be n + 1, one past the last value, where nothing is left to find and npos
            // is expected.
            const std::size_t from = std::uniform_int_distribution<std::size_t>(0, n + 1)(random);
            // The half keeps the threshold off the whole-number values, so no value is equal to
            // it.
            const double x = value(random) + 0.5;
            std::size_t below = CrossingIndex::npos, above = CrossingIndex::npos;
            for (std::size_t i = from; i < values.size(); ++i) {
                if (below == CrossingIndex::npos && values[i] < x) below = i;
                if (above == CrossingIndex::npos && values[i] > x) above = i;
            }
            ASSERT_EQ(index.FirstBelow(from, x), below) << n << " " << from << " " << x;
            ASSERT_EQ(index.FirstAbove(from, x), above) << n << " " << from << " " << x;
        }
    }
    EXPECT_EQ(index.FirstBelow(0, NAN), CrossingIndex::npos);
}

TEST(FormulaMachine, HistoryStartsAfreshWithEveryEvaluation)
{
    // Compiled once and run twice. Were the history kept, the second run would start its
    // derivative from the last A of the first and give 1 - 4 = -3 at sample 0 instead of 0.
    const CompiledFormula formula = MustCompile("derivative(A)+freq(A)");
    const Frame frame = SmallFrame();
    std::vector<float> first(5), second(5);
    ASSERT_TRUE(RunFormula(formula, frame.Block(first)));
    ASSERT_TRUE(RunFormula(formula, frame.Block(second)));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], 0.0f);
}

TEST(FormulaMachine, EmptyFramesAndMissingOutput)
{
    const CompiledFormula formula = MustCompile("A+1");
    FormulaDataBlock block;
    block.count = 0;
    EXPECT_TRUE(RunFormula(formula, block)); // nothing to compute
    block.count = 3;
    // With samples to compute, the absent output is an error; with a count of 0 above it did not
    // matter.
    EXPECT_FALSE(RunFormula(formula, block)); // no output to write
}

TEST(FormulaMachine, InvalidCodeFailsBeforeWritingAnything)
{
    const auto C = [](int i) { return Operand{OPERAND_CONSTANT, i}; };
    const auto Ch = [](int i) { return Operand{OPERAND_CHANNEL, i}; };
    const auto Tm = [](int i) { return Operand{OPERAND_TEMP, i}; };
    const Operand none;
    // Computes 1 + 2 into an int temporary and stores it. The parts are the channel names, the
    // constants, the temporary types and the code; each case below damages a copy of this.
    const CompiledFormula good = {{}, {TypedValue::Int(1), TypedValue::Int(2)}, {VALUE_INT},
                                  {{OP_ADD, C(0), C(1), Tm(0)}, {OP_STORE, Tm(0), none, none},
                                   {OP_HALT, none, none, none}}};
    struct Case {
        const char* what;
        std::function<void(CompiledFormula&)> breakIt;
    };
    // A case makes one change that must be found before anything runs. With int operands OP_ADD
    // needs an int destination, so a double temporary is refused. Rows end at 4, which makes 5 the
    // first invalid one. In OP_CALL the first operand is the constant holding the function, the
    // second the one holding the argument count; here C(0) is 1, matching the one pushed argument,
    // so that FN_MIN is left as the reason.
    const Case cases[] = {
        {"no HALT", [](CompiledFormula& f) { f.code.pop_back(); }},
        {"empty code", [](CompiledFormula& f) { f.code.clear(); }},
        {"destination type", [](CompiledFormula& f) { f.temporaries[0] = VALUE_DOUBLE; }},
        {"constant index", [&](CompiledFormula& f) { f.code[0].first = C(9); }},
        {"channel row", [&](CompiledFormula& f) { f.code[0].first = Ch(5); }},
        {"read before write", [&](CompiledFormula& f) { f.code[0].first = Tm(0); }},
        {"destination not a temporary", [&](CompiledFormula& f) { f.code[0].third = C(0); }},
        {"unknown opcode", [](CompiledFormula& f) { f.code[0].opcode = 42; }},
        {"call of an empty builtin",
         [&](CompiledFormula& f) {
             f.constants.push_back(TypedValue::Int(FN_MIN));
             f.temporaries.push_back(VALUE_DOUBLE);
             f.code.insert(f.code.begin() + 1, {{OP_PUSHARG, Ch(1), none, none},
                                                {OP_CALL, C(2), C(0), Tm(1)}});
         }},
        {"argument without call",
         [&](CompiledFormula& f) { f.code.insert(f.code.begin(), {OP_PUSHARG, Ch(1), none, none}); }},
        {"load from a constant",
         [&](CompiledFormula& f) {
             f.temporaries.push_back(VALUE_FLOAT);
             f.code.insert(f.code.begin() + 1, {OP_LOAD, C(0), C(0), Tm(1)});
         }},
    };
    const Frame frame = SmallFrame();
    std::vector<float> output(5, 7.0f);
    // The undamaged program has to work first, or the refusals below would prove nothing.
    ASSERT_TRUE(RunFormula(good, frame.Block(output)));
    EXPECT_EQ(output[0], 3.0f);
    for (const Case& c : cases) {
        CompiledFormula broken = good;
        c.breakIt(broken);
        // Filled again for every case, since 7 is no result of this program; a single changed
        // sample would betray a write before the failure.
        std::fill(output.begin(), output.end(), 7.0f);
        EXPECT_FALSE(RunFormula(broken, frame.Block(output))) << c.what;
        EXPECT_EQ(output, std::vector<float>(5, 7.0f)) << c.what;
    }
    // Code after HALT never runs.
    CompiledFormula tail = good;
    // The same opcode 42 is refused in the table, where it comes before HALT.
    tail.code.push_back({42, none, none, none});
    EXPECT_TRUE(RunFormula(tail, frame.Block(output)));
}

TEST(FormulaMachine, HandBuiltCodeMayWriteATemporaryItReads)
{
    // t0 = A * 2.0; t0 = derivative(t0); output = t0
    const Operand none;
    // Both steps write t0, so the call has to read its argument before its result replaces it, and
    // its history has to hold arguments, not results. 2*A is 2, -4, 7, 0, 8, whose steps are -6,
    // 11, -7 and 8.
    const CompiledFormula formula = {
        {"A"},
        {TypedValue::Double(2.0), TypedValue::Int(1), TypedValue::Int(FN_DERIVATIVE)},
        {VALUE_DOUBLE},
        {{OP_MUL, {OPERAND_CHANNEL, 1}, {OPERAND_CONSTANT, 0}, {OPERAND_TEMP, 0}},
         {OP_PUSHARG, {OPERAND_TEMP, 0}, none, none},
         {OP_CALL, {OPERAND_CONSTANT, 2}, {OPERAND_CONSTANT, 1}, {OPERAND_TEMP, 0}},
         {OP_STORE, {OPERAND_TEMP, 0}, none, none},
         {OP_HALT, none, none, none}}};
    const Frame frame = SmallFrame();
    std::vector<float> output(5);
    ASSERT_TRUE(RunFormula(formula, frame.Block(output)));
    // Exact comparison is possible because all these values are whole numbers that float holds
    // exactly.
    EXPECT_EQ(output, (std::vector<float>{0, -6, 11, -7, 8}));
}
