#pragma once
// The scanner of the formula language and its fixed name tables.
//
// Formulas are 8-bit text: numbers (decimal, octal with a leading 0, hexadecimal with 0x,
// reals with fraction and exponent), the constant pi, the channels A-D and the base row T,
// the operators + - * / ^, brackets, commas and the built-in function names. Names are
// case-sensitive.
#include "math/FormulaCode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tessaryn {

// Token kinds; they are also the terminal symbols of the grammar.
enum TokenKind : int {
    TOK_END = 0,
    TOK_PLUS = 1,
    TOK_MINUS = 2,
    TOK_STAR = 3,
    TOK_SLASH = 4,
    TOK_CARET = 5,
    TOK_LPAREN = 6,
    TOK_RPAREN = 7,
    TOK_COMMA = 8,
    TOK_LBRACKET = 9,
    TOK_RBRACKET = 10,
    TOK_FUNCTION = 11,
    TOK_CHANNEL = 12,
    TOK_INTEGER = 13,
    TOK_REAL = 14,
};
inline constexpr int TOKEN_KIND_COUNT = 15;
// "No grammar symbol": the keyword lookup's answer for a word that is not a keyword.
inline constexpr int SYMBOL_NONE = 28;

// A compile error: what went wrong and the byte offset in the formula text where it did.
struct FormulaError {
    std::size_t position = 0;
    std::string message;
};

struct Token {
    int kind = TOK_END;
    std::int32_t intValue = 0; // TOK_INTEGER
    double realValue = 0.0;    // TOK_REAL
    std::string word;          // TOK_FUNCTION, TOK_CHANNEL
    std::size_t position = 0;  // byte offset of the token's first character

    // The token as text: its character for kinds 0-10 ("$" for the end), the number in
    // decimal (reals with six significant digits), or the name.
    std::string Text() const;
    // The token for messages: "end of formula", "'+'", "number 2", "function 'sqrt'".
    std::string Describe() const;
};

// Kind of a keyword (TOK_FUNCTION, TOK_CHANNEL or TOK_REAL for pi), or SYMBOL_NONE.
int LookupKeyword(const std::string& word);

// An entry of the channel or the function table: value type, then the operand kind and
// data row of a channel, or the function id and argument count of a function.
struct SymbolEntry {
    ValueType valueType;
    int fieldA;
    int fieldB;
};

const SymbolEntry* FindChannel(const std::string& name);
const SymbolEntry* FindFunction(const std::string& name);

class Lexer {
public:
    // Starts scanning a new text.
    void Reset(const std::string& text);
    // Reads the next token; false on a lexical error, which is then in error.
    bool NextToken(Token& token, FormulaError& error);

private:
    void NextChar();
    bool ScanNumber(Token& token, FormulaError& error);
    bool ReadFraction(double value, Token& token, FormulaError& error);
    bool ReadExponent(double mantissa, Token& token, FormulaError& error);
    bool MakeInteger(std::uint64_t value, const std::string& literal, Token& token,
                     FormulaError& error);
    std::string ReadDigits();

    std::string text_;
    std::size_t position_ = 0; // index of the next character to read
    char current_ = ' ';       // the character under examination, 0 after the end
    std::size_t start_ = 0;    // offset of the token being scanned
};

// Exponents beyond this are treated as this: 10^9999 already overflows every float type.
inline constexpr int kMaxDecimalExponent = 9999;

} // namespace Tessaryn
