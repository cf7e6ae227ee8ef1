// Random formulas that mean the same in our language and in muparser, evaluated by both.
// The generator stays inside what the two languages share: real literals only (so that no
// integer arithmetic happens), divisors and logarithm arguments that cannot be 0 or
// negative, powers bracketed (muparser's ^ is right-associative, ours left-associative).
#include "FormulaTestSupport.h"

#include <gtest/gtest.h>
#include <muParser.h>

#include <cmath>
#include <random>
#include <string>

using namespace Tessaryn;
using namespace Tessaryn::FormulaTest;

namespace {

// One formula in both spellings. Joining both texts in a single step keeps them structurally
// equal, so they can differ only where a fragment was given two spellings.
struct TwoTexts {
    std::string ours;
    std::string theirs;

    TwoTexts operator+(const TwoTexts& other) const
    {
        return {ours + other.ours, theirs + other.theirs};
    }
};

TwoTexts Same(const std::string& text) { return {text, text}; }

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Each level of recursion lowers the depth, and depth 0 yields a leaf, so the text stays
    // finite. Above that, one call in four stops early to vary the shapes.
    TwoTexts Expression(int depth)
    {
        if (depth == 0 || Pick(4) == 0) {
            return Leaf();
        }
        switch (Pick(8)) {
        case 0:
        case 1: { // + - * with or without brackets: precedence matters here
            const char* ops[] = {"+", "-", "*"};
            const TwoTexts e = Expression(depth - 1) + Same(ops[Pick(3)]) + Expression(depth - 1);
            // Without brackets an enclosing operator can regroup the text: A+B placed before *C
            // becomes A+B*C. Both parsers have to regroup it alike.
            return Pick(2) ? Same("(") + e + Same(")") : e;
        }
        case 2: // a divisor that stays at least 0.5
            // The square is never negative, so the added 0.5 is the smallest possible divisor.
            return Expression(depth - 1) + Same("/((") + Expression(depth - 1) + Same(")^2+0.5)");
        // Primary gives a leaf or a bracketed expression, so the minus applies to one whole
        // operand and is not directly followed by another minus.
        case 3: return Same("-") + Primary(depth - 1);
        case 4: { // a power of a bracketed base
            const char* exponents[] = {"2", "3", "2.0", "0.5", "1.5"};
            const int e = Pick(5);
            // Indexes 3 and 4 are 0.5 and 1.5, for which a negative base would have no real
            // result. The whole exponents before them accept any base, so a new exponent must go
            // on the right side of this limit.
            if (e >= 3) { // fractional: the base must be positive
                return Same("((") + Expression(depth - 1) + Same(")^2+0.25)^") + Same(exponents[e]);
            }
            return Same("(") + Expression(depth - 1) + Same(")^") + Same(exponents[e]);
        }
        default: return Call(depth - 1);
        }
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    TwoTexts Leaf()
    {
        const char* leaves[] = {"A", "B", "C", "D", "T", "0.5", "1.25", "3.0", ".75", "2e-1", "pi"};
        const char* leaf = leaves[Pick(11)];
        // The constant is the one leaf that muparser spells differently.
        return std::string(leaf) == "pi" ? TwoTexts{"pi", "_pi"} : Same(leaf);
    }

    TwoTexts Primary(int depth)
    {
        return Pick(2) ? Leaf() : Same("(") + Expression(depth) + Same(")");
    }

    TwoTexts Call(int depth)
    {
        const TwoTexts x = Expression(depth);
        switch (Pick(9)) {
        case 0: return Same("sqrt((") + x + Same(")^2+0.1)");
        case 1: return Same("ln((") + x + Same(")^2+0.1)");
        // Our log is the base-10 logarithm, so it is paired with log10.
        case 2: return TwoTexts{"log((", "log10(("} + x + Same(")^2+0.1)");
        // The inner sine keeps the argument within -1 to 1, where asin is defined; the next case
        // does the same for acos.
        case 3: return Same("asin(sin(") + x + Same("))");
        case 4: return Same("acos(cos(") + x + Same("))");
        case 5: return Same("exp(sin(") + x + Same("))");
        // Half of an arc tangent stays within a quarter of pi either way, well clear of the poles
        // of tan.
        case 6: return Same("tan(atan(") + x + Same(")*0.5)");
        default: {
            const char* names[] = {"sin", "cos", "atan", "tanh", "abs", "sinh", "cosh"};
            const char* name = names[Pick(7)];
            // These two grow exponentially, so their argument passes through sin first and nested
            // calls do not overflow.
            const bool bounded = std::string(name) == "sinh" || std::string(name) == "cosh";
            return bounded ? Same(std::string(name) + "(sin(") + x + Same("))")
                           : Same(std::string(name) + "(") + x + Same(")");
        }
        }
    }

    std::mt19937 random_;
};

} // namespace

TEST(MuparserCrossCheck, SharedArithmeticGivesTheSameValues)
{
    const int samples = 48;
    Frame frame;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int s = 0; s < samples; ++s) {
        frame.rows[0].push_back(s / 48.0f);
        for (int r = 1; r < 5; ++r) {
            frame.rows[r].push_back(value(random));
        }
    }

    double vars[5] = {};
    mu::Parser parser;
    // The order must match the frame's rows, because one index serves both the name and the row.
    const char* names[] = {"T", "A", "B", "C", "D"};
    for (int r = 0; r < 5; ++r) {
        // The parser keeps the address, so writing to vars is enough to give the next Eval new
        // inputs, and vars must live as long as the parser is used.
        parser.DefineVar(names[r], &vars[r]);
    }

    Generator generator(5);
    int compared = 0;
    for (int k = 0; k < 1500; ++k) {
        const TwoTexts texts = generator.Expression(5);
        SCOPED_TRACE(texts.ours);
        const std::vector<float> ours = Evaluate(texts.ours, frame);
        parser.SetExpr(texts.theirs);
        for (int s = 0; s < samples; ++s) {
            for (int r = 0; r < 5; ++r) {
                vars[r] = frame.rows[r][s];
            }
            const double theirs = parser.Eval();
            // An infinite or undefined result offers nothing to compare with. For the others the
            // tolerance is 1e-4 up to a magnitude of 1 and relative above it: a value of 5000 may
            // differ by 0.5.
            if (!std::isfinite(theirs)) {
                continue;
            }
            // Channel-with-channel operations run in float here, in double there.
            ASSERT_NEAR(ours[s], theirs, 1e-4 * std::max(1.0, std::fabs(theirs)))
                << texts.theirs << " sample " << s;
            ++compared;
        }
    }
    // At least nine tenths of the 72000 samples, more than 64800, must really have been compared;
    // otherwise skipped samples could let the test pass unnoticed.
    EXPECT_GT(compared, 1500 * samples * 9 / 10);
}
