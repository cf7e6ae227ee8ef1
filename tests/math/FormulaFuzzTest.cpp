/*
 * Throws random and deliberately extreme texts at the compiler and evaluates whatever compiles
 * over a frame of 600 samples. Most rows have no fixed verdict: a text may be refused, but then
 * with a message and a position inside the text, and if it is accepted, evaluation must succeed.
 * The generators use fixed seeds, so a failure can be repeated with the same standard library.
 */
#include "FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace Tessaryn;
using namespace Tessaryn::FormulaTest;

namespace {

// Compiles the text; when it compiles, evaluates it. Either way nothing may crash, and a
// formula that compiles must evaluate.
void CompileAndRun(const std::string& text, const Frame& frame)
{
    FormulaCompiler compiler;
    if (!compiler.Compile(text)) {
        EXPECT_FALSE(compiler.LastError().message.empty()) << text;
        // The position may equal the size, since an error at the end of the text points just past
        // its last character.
        EXPECT_LE(compiler.LastError().position, text.size()) << text;
        return;
    }
    std::vector<float> output(frame.Count());
    EXPECT_TRUE(RunFormula(compiler.Result(), frame.Block(output))) << text;
}

Frame FuzzFrame()
{
    Frame f;
    // The samples are chosen to strain arithmetic. Row 2 is zero at each seventh sample and
    // negative elsewhere, which reaches division by zero and roots or logarithms of negative
    // numbers. Row 3 alternates between 1e30 and -1e-30, whose squares lie outside the range of a
    // float at either end.
    for (int s = 0; s < 600; ++s) {
        const float x = static_cast<float>(s);
        f.rows[0].push_back(x * 1e-3f);
        f.rows[1].push_back(std::sin(x * 0.1f) * 3.0f);
        f.rows[2].push_back(s % 7 == 0 ? 0.0f : -x);
        f.rows[3].push_back(s % 2 ? 1e30f : -1e-30f);
    }
    return f; // D stays missing
}

std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    // The count must not be negative, because it is converted to an unsigned size in this product.
    text.reserve(piece.size() * count);
    for (int k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

} // namespace

TEST(FormulaFuzz, RandomBytes)
{
    std::mt19937 random(1);
    const std::string alphabet = "ABCDT+-*/^()[],.0123456789eExXpi \t\nsqrtfreqdutyminsign$%";
    const Frame frame = FuzzFrame();
    for (int k = 0; k < 3000; ++k) {
        // Length 0 is included, so the empty formula is drawn as well.
        const int length = std::uniform_int_distribution<int>(0, 30)(random);
        std::string text;
        for (int i = 0; i < length; ++i) {
            if (random() % 20 == 0) {
                text += static_cast<char>(random() % 256); // any byte, NUL and high bytes too
            } else {
                text += alphabet[random() % alphabet.size()];
            }
        }
        CompileAndRun(text, frame);
    }
}

TEST(FormulaFuzz, RandomTokenSequences)
{
    // Sequences of valid tokens reach much deeper into the grammar than random bytes.
    std::mt19937 random(2);
    // Function names carry their opening bracket, so a drawn name always starts a call. The
    // entries sign( and min( are names that the compiler refuses, which keeps those error paths in
    // play.
    const std::vector<std::string> tokens = {
        "A", "B", "C", "D", "T", "+", "-", "*", "/", "^", "(", ")", "[", "]", ",", "2", "0",
        "7", "0.5", "1e3", "2147483647", "pi", "sqrt(", "derivative(", "integral(", "freq(",
        "duty(", "ln(", "asin(", "norm(", "sign(", "min(", "-1", "1e308", "0x7F"};
    const Frame frame = FuzzFrame();
    int compiled = 0;
    for (int k = 0; k < 20000; ++k) {
        const int length = std::uniform_int_distribution<int>(1, 14)(random);
        std::string text;
        for (int i = 0; i < length; ++i) {
            text += tokens[random() % tokens.size()];
        }
        FormulaCompiler compiler;
        // The extra compile is there for counting, as CompileAndRun does not report whether the
        // text was accepted.
        compiled += compiler.Compile(text) ? 1 : 0;
        CompileAndRun(text, frame);
    }
    EXPECT_GT(compiled, 100); // the generator does reach valid formulas
}

TEST(FormulaFuzz, AdversarialTexts)
{
    const Frame frame = FuzzFrame();
    // Each turn adds an integer and a real that have not occurred before, as in A+1+1.5+2+2.5,
    // which makes 60,000 distinct literals that sharing cannot reduce.
    std::string manyLiterals = "A";
    for (int k = 1; k <= 30000; ++k) {
        manyLiterals += "+" + std::to_string(k) + "+" + std::to_string(k) + ".5";
    }
    // The rows push one dimension each: number of constants, nesting depth, chain length, live
    // temporaries, or digits in a literal. The last row passes its length explicitly, because
    // otherwise the string would end at the embedded NUL and lose the B.
    const std::vector<std::string> texts = {
        manyLiterals,
        Repeat("(", 30000) + "A" + Repeat(")", 30000),
        Repeat("(", 30000),
        Repeat("-", 30000) + "A",
        "A" + Repeat("+A", 30000),
        Repeat("A^", 5000) + "A",
        Repeat("sqrt(", 5000) + "A" + Repeat(")", 5000),
        Repeat("derivative(", 300) + "A" + Repeat(")", 300),
        Repeat("freq(", 50) + "A" + Repeat(")", 50),
        Repeat("A[", 5000) + "1" + Repeat("]", 5000),
        // Every level keeps its left operand alive: thousands of live temporaries.
        Repeat("(A*B)+(", 4000) + "A" + Repeat(")", 4000),
        "1e2000000000+1e-99999999999999999999999",
        "A*" + std::string(30000, '9'),
        "0x" + std::string(30000, 'F'),
        "0." + std::string(30000, '1'),
        "." + std::string(30000, '0') + "1e30000",
        std::string(30000, ' '),
        std::string("A+\0B", 4),
    };
    for (const std::string& text : texts) {
        // Some texts run to many thousands of characters, so the trace names a row by its
        // beginning.
        SCOPED_TRACE(text.substr(0, 40));
        CompileAndRun(text, frame);
    }
}
