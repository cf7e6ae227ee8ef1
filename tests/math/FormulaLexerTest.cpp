/*
 * Checks how formula text is cut into tokens: their kinds, printed text, numeric values, and the
 * position and wording of errors. Scan collects a whole text as strings, whereas ScanOne returns
 * the first token for tests that need its value. Both reset a new Lexer and then ask it for tokens
 * one at a time. The final test examines token text and the keyword, function and channel lookups
 * directly.
 */
#include "math/FormulaLexer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace Tessaryn;

namespace {

// Scans the whole text; the tokens as "kind:text" up to the end token, or "error@pos".
std::vector<std::string> Scan(const std::string& text, FormulaError* error = nullptr)
{
    Lexer lexer;
    lexer.Reset(text);
    std::vector<std::string> tokens;
    for (;;) {
        Token token;
        FormulaError e;
        if (!lexer.NextToken(token, e)) {
            // Tokens read before the error stay in the list, so "A+b" yields 12:A, 1:+ and
            // error@2. The error entry is thus the last one.
            tokens.push_back("error@" + std::to_string(e.position));
            if (error) {
                *error = e;
            }
            return tokens;
        }
        // The end token is not recorded, so an empty or blank text gives an empty list.
        if (token.kind == TOK_END) {
            return tokens;
        }
        tokens.push_back(std::to_string(token.kind) + ":" + token.Text());
    }
}

Token ScanOne(const std::string& text)
{
    Lexer lexer;
    lexer.Reset(text);
    Token token;
    FormulaError error;
    // A non-fatal check is needed here, because gtest's ASSERT macros cannot be used in a function
    // that returns a value. Since just the first token is read, a literal that was wrongly split
    // shows up as a wrong value: 018 cut after 01 would give 1 and not 18.
    EXPECT_TRUE(lexer.NextToken(token, error)) << text << ": " << error.message;
    return token;
}

using Tokens = std::vector<std::string>;

} // namespace

TEST(FormulaLexer, TokenKindsAndWhiteSpace)
{
    struct Case {
        const char* text;
        Tokens tokens;
    };
    // The number before the colon is the token kind. Channels share kind 12 and function names
    // share kind 11, whichever one is meant. The name pi arrives as a real, printed with six
    // significant digits. "2A" is no error at this level: it gives two tokens, and the missing
    // operator is left for the compiler to report.
    const Case cases[] = {
        {"", {}},
        {" \t\r\n", {}},
        {"+-*/^(),[]", {"1:+", "2:-", "3:*", "4:/", "5:^", "6:(", "7:)", "8:,", "9:[", "10:]"}},
        {"A+B", {"12:A", "1:+", "12:B"}},
        {" A \t+\r\n B ", {"12:A", "1:+", "12:B"}},
        {"T C D", {"12:T", "12:C", "12:D"}},
        {"sqrt(A)", {"11:sqrt", "6:(", "12:A", "7:)"}},
        {"sign", {"11:sign"}}, // a keyword, although no function of that name exists
        {"HighPass BandStop", {"11:HighPass", "11:BandStop"}},
        {"pi", {"14:3.14159"}},
        {"2A", {"13:2", "12:A"}},
        {"0)", {"13:0", "7:)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.text), c.tokens) << '"' << c.text << '"';
    }
}

TEST(FormulaLexer, Numbers)
{
    struct Case {
        const char* text;
        int kind;
        double value;
    };
    // A leading zero means octal, so 017 is 1 * 8 + 7 = 15, but a fraction or exponent turns the
    // same digits decimal and 017e1 is 17 * 10 = 170. The 32-bit limit applies to integers alone,
    // which is why 3000000000e0 is accepted as a real.
    const Case cases[] = {
        {"0", TOK_INTEGER, 0},
        {"7", TOK_INTEGER, 7},
        {"2147483647", TOK_INTEGER, 2147483647.0},
        {"017", TOK_INTEGER, 15},       // octal
        {"010", TOK_INTEGER, 8},
        {"018", TOK_INTEGER, 18},       // an 8 or 9 makes it decimal
        {"0189", TOK_INTEGER, 189},
        {"0128", TOK_INTEGER, 128},
        {"017.5", TOK_REAL, 17.5},      // with a fraction the digits are decimal
        {"017e1", TOK_REAL, 170},
        {"0x1F", TOK_INTEGER, 31},
        {"0Xff", TOK_INTEGER, 255},
        {"0x7FFFFFFF", TOK_INTEGER, 2147483647.0},
        {".5", TOK_REAL, 0.5},
        {"0.", TOK_REAL, 0.0},
        {"5.", TOK_REAL, 5.0},
        {"2.25", TOK_REAL, 2.25},
        {"1e3", TOK_REAL, 1000.0},      // an exponent makes a real
        {"2E-2", TOK_REAL, 0.02},
        {"1e+2", TOK_REAL, 100.0},
        {"1e10", TOK_REAL, 1e10},
        {"0e7", TOK_REAL, 0.0},
        {"0.0e5000", TOK_REAL, 0.0},
        {"3000000000.5", TOK_REAL, 3000000000.5}, // the integer part of a real does not wrap
        {"3000000000e0", TOK_REAL, 3e9},
        {"1e400", TOK_REAL, HUGE_VAL},
        {"1e-400", TOK_REAL, 0.0},
        {"pi", TOK_REAL, 3.141592653589793},
    };
    for (const Case& c : cases) {
        const Token token = ScanOne(c.text);
        EXPECT_EQ(token.kind, c.kind) << c.text;
        // The value sits in a different field for each kind. A 32-bit integer converts to double
        // exactly, so one comparison serves both.
        const double value = token.kind == TOK_INTEGER ? token.intValue : token.realValue;
        // The comparison is exact, without tolerance, so reals must convert to the same double as
        // the C++ literal. Infinity equals itself, which lets the 1e400 row use HUGE_VAL.
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(FormulaLexer, ErrorsNameTheProblemAndItsPosition)
{
    struct Case {
        const char* text;
        std::size_t position;
        const char* message; // a part of the message
    };
    // A malformed number is reported at its first character and not where scanning stopped: "1e+"
    // gives 0. The range rows use all three notations: 0x80000000 is 2147483648, one above the
    // largest allowed value, and 037777777777 is 4294967295.
    const Case cases[] = {
        {"A+b", 2, "unknown name 'b'"},
        {"Sqrt(A)", 0, "did you mean 'sqrt'"},
        {"PI", 0, "did you mean 'pi'"},
        {"A $ B", 2, "'$'"},
        {"A%B", 1, "'%'"},
        {"A=B", 1, "'='"},
        {"A;", 1, "';'"},
        {"A+\xE9", 2, "0xE9"},
        {".", 0, "'.' must be followed by a digit"},
        {"A+.x", 2, "'.' must be followed by a digit"},
        {"1e+", 0, "exponent"},
        {"1e-x", 0, "exponent"},
        {"2e", 0, "exponent"},
        {"0x", 0, "hexadecimal"},
        {"0xG", 0, "hexadecimal"},
        {"2147483648", 0, "outside the 32-bit range"},
        {"1+99999999999999999999", 2, "outside the 32-bit range"},
        {"0x80000000", 0, "outside the 32-bit range"},
        {"037777777777", 0, "outside the 32-bit range"},
    };
    for (const Case& c : cases) {
        FormulaError error;
        const Tokens tokens = Scan(c.text, &error);
        // This has to end the test on failure, since back() on an empty vector is undefined.
        ASSERT_FALSE(tokens.empty()) << c.text;
        EXPECT_EQ(tokens.back(), "error@" + std::to_string(c.position)) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos)
            << c.text << ": " << error.message;
    }
}

TEST(FormulaLexer, HugeExponentsSaturateAndScanAtOnce)
{
    // Each of these took seconds or wrapped the exponent before it saturated.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ScanOne("1e2000000000").realValue, HUGE_VAL);
    // This exponent has twenty digits and does not fit a 64-bit integer, so it cannot simply be
    // accumulated.
    EXPECT_EQ(ScanOne("1e99999999999999999999").realValue, HUGE_VAL);
    EXPECT_EQ(ScanOne("1e-2000000000").realValue, 0.0);
    // A zero mantissa must stay zero whatever the exponent. Multiplying it by an infinite power of
    // ten would give NaN.
    EXPECT_EQ(ScanOne("0e2147483648").realValue, 0.0);
    // This value is close to the largest double but still finite, so saturation must not set in
    // too early.
    EXPECT_EQ(ScanOne("1.5e308").realValue, 1.5e308);
    // A safety net against a loop over the exponent's value, not a speed measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(FormulaLexer, TokenText)
{
    Token t;
    t.kind = TOK_END;
    EXPECT_EQ(t.Text(), "$");
    t.kind = TOK_REAL;
    // The sum is slightly more than 0.3 in binary, and the printed text must hide that difference.
    t.realValue = 0.1 + 0.2;
    EXPECT_EQ(t.Text(), "0.3");
    t.kind = TOK_INTEGER;
    t.intValue = -42;
    EXPECT_EQ(t.Text(), "-42");
    EXPECT_EQ(LookupKeyword("derivative"), TOK_FUNCTION);
    // Lookup is case-sensitive: the channel is A, and the lower-case letter is no keyword.
    EXPECT_EQ(LookupKeyword("a"), SYMBOL_NONE);
    // The pointer is dereferenced next, so a failed lookup must stop the test here.
    ASSERT_NE(FindFunction("BandPass"), nullptr);
    EXPECT_EQ(FindFunction("BandPass")->fieldA, 25);
    EXPECT_EQ(FindFunction("BandPass")->fieldB, 3);
    EXPECT_EQ(FindFunction("sign"), nullptr);
    ASSERT_NE(FindChannel("T"), nullptr);
    EXPECT_EQ(FindChannel("T")->fieldB, 0);
    EXPECT_EQ(FindChannel("D")->fieldB, 4);
}
