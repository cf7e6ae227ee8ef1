/*
 * Compiles short formula texts and compares what comes out with tables of expected results. A text
 * that compiles is judged by its code listing, constants, temporaries and channel names, and a
 * text that is refused by the position and message of LastError. Most tests build a fresh
 * FormulaCompiler or go through MustCompile, while one reuses a single compiler to show that no
 * state is carried over. The last test compiles nothing: it walks the parse table and checks it
 * against the productions that its cells name.
 */
#include "FormulaTestSupport.h"
#include "math/FormulaBuiltins.h"
#include "math/FormulaCompiler.h"
#include "math/FormulaGrammar.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace Tessaryn::FormulaTest;

TEST(FormulaCompiler, GoldenListings)
{
    // The listing is compared as one whole string, so instruction order, the numbering of
    // constants and temporaries, and result types are all pinned. In A+B*2 the product must come
    // first: MUL writes t0, which is double because float B meets an int constant, and ADD then
    // reads t0 and writes t1. A formula that is a lone operand needs no temporary, so STORE takes
    // the channel or constant directly.
    struct Case {
        const char* text;
        const char* listing;
    };
    const Case cases[] = {
        {"A+B*2",
         "0: MUL B, c0=int 2, t0:double\n"
         "1: ADD A, t0:double, t1:double\n"
         "2: STORE t1:double\n"
         "3: HALT\n"},
        {"A-B-C", // left-associative
         "0: SUB A, B, t0:float\n"
         "1: SUB t0:float, C, t1:float\n"
         "2: STORE t1:float\n"
         "3: HALT\n"},
        {"-A^2", // the sign binds looser than ^
         "0: POW A, c0=int 2, t0:double\n"
         "1: NEG t0:double, t1:double\n"
         "2: STORE t1:double\n"
         "3: HALT\n"},
        {"A[B*2]",
         "0: MUL B, c0=int 2, t0:double\n"
         "1: LOAD A, t0:double, t1:float\n"
         "2: STORE t1:float\n"
         "3: HALT\n"},
        {"sqrt(A)+1", // the argument count shares the constant 1
         "0: PUSHARG A\n"
         "1: CALL c1=int 7, c0=int 1, t0:double\n"
         "2: ADD t0:double, c0=int 1, t1:double\n"
         "3: STORE t1:double\n"
         "4: HALT\n"},
        {"sin(cos(A))*+T", // nested calls are complete before the outer PUSHARG
         "0: PUSHARG A\n"
         "1: CALL c1=int 11, c0=int 1, t0:double\n"
         "2: PUSHARG t0:double\n"
         "3: CALL c2=int 10, c0=int 1, t1:double\n"
         "4: MOV T, t2:float\n"
         "5: MUL t1:double, t2:float, t3:double\n"
         "6: STORE t3:double\n"
         "7: HALT\n"},
        {"A", "0: STORE A\n1: HALT\n"},
        {"2.5", "0: STORE c0=double 2.5\n1: HALT\n"},
        {"(((D)))", "0: STORE D\n1: HALT\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListCode(MustCompile(c.text)), c.listing) << c.text;
    }
}

TEST(FormulaCompiler, ConstantsTemporariesAndChannelNames)
{
    // Constants are shared when both type and value agree: 2*A+2 keeps one int 2, while 2*A+2.0
    // keeps an int and a double. Their order matters too, as sqrt(A)+1 lists the argument count 1
    // before the function number 7. Nothing is folded: 2+3 keeps both literals and one temporary,
    // and --7 uses two temporaries. Types follow the operands, so 7/2 stays int, A+B stays float,
    // and A*2 becomes double.
    struct Case {
        const char* text;
        std::vector<TypedValue> constants;
        std::vector<ValueType> temporaries;
        std::set<std::string> channels;
    };
    const auto I = TypedValue::Int;
    const auto R = TypedValue::Double;
    const Case cases[] = {
        {"2*A+2", {I(2)}, {VALUE_DOUBLE, VALUE_DOUBLE}, {"A"}},
        {"2*A+2.0", {I(2), R(2.0)}, {VALUE_DOUBLE, VALUE_DOUBLE}, {"A"}},
        {"sqrt(A)+1", {I(1), I(7)}, {VALUE_DOUBLE, VALUE_DOUBLE}, {"A"}},
        {"A+B", {}, {VALUE_FLOAT}, {"A", "B"}},
        {"A*2", {I(2)}, {VALUE_DOUBLE}, {"A"}},
        {"7/2", {I(7), I(2)}, {VALUE_INT}, {}},
        {"7/2.0", {I(7), R(2.0)}, {VALUE_DOUBLE}, {}},
        {"A*B+A", {}, {VALUE_FLOAT, VALUE_FLOAT}, {"A", "B"}},
        {"2+3", {I(2), I(3)}, {VALUE_INT}, {}},
        {"-A", {}, {VALUE_FLOAT}, {"A"}},
        {"--7", {I(7)}, {VALUE_INT, VALUE_INT}, {}},
        {"T[1]", {I(1)}, {VALUE_FLOAT}, {"T"}},
        {"pi*C", {R(3.141592653589793)}, {VALUE_DOUBLE}, {"C"}},
        {"D", {}, {}, {"D"}},
    };
    for (const Case& c : cases) {
        const CompiledFormula f = MustCompile(c.text);
        EXPECT_EQ(f.constants, c.constants) << c.text;
        EXPECT_EQ(f.temporaries, c.temporaries) << c.text;
        EXPECT_EQ(f.channelNames, c.channels) << c.text;
        // This must stop the test on failure, because size() is unsigned and size() - 2 would wrap
        // to a huge index for a shorter list.
        ASSERT_GE(f.code.size(), 2u) << c.text;
        EXPECT_EQ(f.code[f.code.size() - 2].opcode, OP_STORE) << c.text;
        EXPECT_EQ(f.code.back().opcode, OP_HALT) << c.text;
    }
}

TEST(FormulaCompiler, AcceptsTheLanguage)
{
    // These rows check acceptance alone, not the code produced. They cover stacked signs, a
    // bracketed negative exponent, negative and nested indexes, hexadecimal beside octal, and line
    // breaks between tokens.
    for (const char* text :
         {"2*-A", "--A", "+-+A", "A^(-2)", "A[1]", "A[-1]", "A[B*2]", "A[A[1]]", " ( A ) + B ",
          "exp(ln(A))", "freq(A)+duty(B)", "derivative(A)+derivative(B)", "integral(T)",
          "norm(A)", "abs(A)", "1e3*A", "0x10+017", "pi", "atan(A)/asin(0.5)", "\tA\r\n*\nB"}) {
        FormulaCompiler compiler;
        EXPECT_TRUE(compiler.Compile(text)) << text << ": " << compiler.LastError().message;
    }
}

TEST(FormulaCompiler, ErrorsHaveClearMessagesAndPositions)
{
    // Positions are zero-based character offsets. When the text ends too soon the position is its
    // length, as with three blanks giving 3 or "(A" giving 2. Otherwise it is the start of the
    // offending token: in "A B" the second channel stands at 2. A wrong argument count is reported
    // at the function name, so "sqrt(A,B)" gives 0 and not the place of the second argument.
    struct Case {
        const char* text;
        std::size_t position;
        const char* message;
    };
    const Case cases[] = {
        {"", 0, "the formula is empty"},
        {"   ", 3, "the formula is empty"},
        {"+", 1, "the formula ends too early"},
        {"A^-2", 2, "A^(-2)"},
        {"A+", 2, "expected a number, a channel, a function or '('"},
        {"(A", 2, "expected ')' but found the end of the formula"},
        {"(A+B))", 5, "unmatched ')'"},
        {"A,", 1, "unexpected ','"},
        {"A B", 2, "an operator is missing before channel 'B'"},
        {"2(A)", 1, "an operator is missing before '('"},
        {"(A)[1]", 3, "unexpected '['"},
        {"sqrt(A)[1]", 7, "unexpected '['"},
        {"sqrt A", 5, "expected '(' but found channel 'A'"},
        {"sqrt(A,B)", 0, "'sqrt' takes 1 argument but 2 were given"},
        {"sqrt()", 0, "'sqrt' takes 1 argument but 0 were given"},
        {"A+sign(A)", 2, "'sign' is not a supported function"},
        {"sqrt(A", 6, "expected ')'"},
        {"A[1", 3, "expected ']'"},
        {"A+2147483648", 2, "outside the 32-bit range"},
        {"A+b", 2, "unknown name 'b'"},
        {"1+2+", 4, "expected"},
    };
    for (const Case& c : cases) {
        FormulaCompiler compiler;
        EXPECT_FALSE(compiler.Compile(c.text)) << c.text;
        EXPECT_EQ(compiler.LastError().position, c.position)
            << c.text << ": " << compiler.LastError().message;
        // The expected text may be a fragment. The row for A^-2, for example, only requires that
        // the message suggests the bracketed form.
        EXPECT_NE(compiler.LastError().message.find(c.message), std::string::npos)
            << c.text << ": " << compiler.LastError().message;
    }
}

TEST(FormulaCompiler, RejectsFunctionsWithoutImplementationByName)
{
    // These names belong to the language but nothing computes them: a formula with one of
    // them must fail here, not at every evaluation.
    for (const char* call : {"min(A)", "max(A)", "average(A)", "peak(A)", "HighPass(A,B)",
                             "LowPass(A,B)", "BandPass(A,B,C)", "BandStop(A,B,C)"}) {
        FormulaCompiler compiler;
        // The prefix moves the function name to offset 2, so a compiler that reported the start of
        // the formula instead of the name would fail the position check below.
        const std::string text = std::string("1+") + call;
        EXPECT_FALSE(compiler.Compile(text)) << text;
        // This constructor copies as many characters as find returns, which is the part before the
        // bracket: for "min(A)" the bracket is at 3 and the name becomes "min".
        const std::string name(call, std::string(call).find('('));
        EXPECT_EQ(compiler.LastError().message,
                  "the function '" + name + "' is not available in formulas");
        EXPECT_EQ(compiler.LastError().position, 2u);
    }
}

TEST(FormulaCompiler, CompilesAreIndependent)
{
    FormulaCompiler compiler;
    ASSERT_TRUE(compiler.Compile("A*2+B"));
    // The result is held in an object of its own, because the same compiler goes on to compile
    // other texts before the comparison.
    const CompiledFormula first = compiler.Result();
    EXPECT_FALSE(compiler.Compile("A+(")); // leaves partial state behind
    ASSERT_TRUE(compiler.Compile("A*2+B"));
    EXPECT_EQ(compiler.Result(), first);
    // A successful compile must also clear the message left by the failed one before it.
    EXPECT_TRUE(compiler.LastError().message.empty());
    // A shorter formula exposes leftovers: instructions or channel names kept from A*2+B would
    // appear in the listing or in the set.
    ASSERT_TRUE(compiler.Compile("C"));
    EXPECT_EQ(ListCode(compiler.Result()), "0: STORE C\n1: HALT\n");
    EXPECT_EQ(compiler.Result().channelNames, std::set<std::string>{"C"});
}

TEST(FormulaCompiler, GrammarTableMatchesItsProductions)
{
    // Every production the table names must start with the column's token, or be able to
    // start with it through its first nonterminal, or be empty (then the token follows).
    for (int nt = NONTERMINAL_FIRST; nt < NONTERMINAL_FIRST + NONTERMINAL_COUNT; ++nt) {
        for (int kind = 0; kind < TOKEN_KIND_COUNT; ++kind) {
            const int p = ParseTableCell(nt, kind);
            // Production number 0 marks a cell without a production, so there is nothing to check
            // for that pair.
            if (p == 0) {
                continue;
            }
            const Production& production = GetProduction(p);
            for (const GrammarSymbol& s : production) {
                // Actions consume no input, so the search goes on to the first terminal or
                // nonterminal, and the break below ends it there. A production that is empty or
                // holds nothing but actions passes without a check.
                if (s.kind == GrammarSymbol::Action) {
                    continue;
                }
                if (s.kind == GrammarSymbol::Terminal) {
                    EXPECT_EQ(s.id, kind) << "row " << nt << " column " << kind;
                } else {
                    // Looking one level down is enough, because the outer loop visits the row of
                    // that nonterminal as well and checks the production found there in the same
                    // way.
                    EXPECT_NE(ParseTableCell(s.id, kind), 0) << "row " << nt << " column " << kind;
                }
                break;
            }
        }
    }
}
