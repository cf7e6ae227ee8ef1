/*
 * Turns formula text into grammar tokens, one for each NextToken call, and holds the fixed tables
 * that tell keywords, channels and functions apart. Reset loads a text; from then on current_ is
 * one character of lookahead, and NextToken decides from it whether a word, a number or a
 * one-character token begins. ScanNumber picks the form of a number and leaves the rest to
 * ReadFraction, ReadExponent or MakeInteger, which fill in the token. A failure returns false with
 * a message and the offset in start_, where the offending token begins.
 */
#include "math/FormulaLexer.h"

#include "math/FormulaBuiltins.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

namespace Tessaryn {

namespace {

// The index of a character is its token kind: '+' is 1 and ']' is 10, as in TokenKind. The '$' at
// 0 stands for TOK_END and is there for Text(). Reordering this string or the enum alone would
// break both scanning and printing.
constexpr char kTokenChars[] = "$+-*/^(),[]";
constexpr double kPi = 3.141592653589793;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that IsHexDigit accepts; 'c' and 'C' both give 2 + 10 = 12.
int HexValue(char c)
{
    if (IsDigit(c)) {
        return c - '0';
    }
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

std::string DoubleToString(double value)
{
    std::ostringstream out;
    out << value; // default format: six significant digits
    return out.str();
}

// The words the scanner accepts. Function names stand here and also come from GetBuiltin, which
// fills FunctionTable, so a name added in one place only is either refused by the scanner or not
// found by FindFunction.
const std::map<std::string, int>& KeywordTable()
{
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> t;
        t["pi"] = TOK_REAL;
        for (const char* name : {"A", "B", "C", "D", "T"}) {
            t[name] = TOK_CHANNEL;
        }
        for (const char* name : {"ln", "exp", "freq", "duty", "log", "derivative", "integral",
                                 "sqrt", "norm", "abs", "sign", "sin", "cos", "tan", "sinh",
                                 "cosh", "tanh", "asin", "acos", "atan", "min", "max", "average",
                                 "peak", "HighPass", "LowPass", "BandPass", "BandStop"}) {
            t[name] = TOK_FUNCTION;
        }
        return t;
    }();
    return table;
}

// The last number is the data row: the base row T is 0, the channels A to D are 1 to 4.
const std::map<std::string, SymbolEntry>& ChannelTable()
{
    static const std::map<std::string, SymbolEntry> table = {
        {"T", {VALUE_FLOAT, OPERAND_CHANNEL, 0}}, {"A", {VALUE_FLOAT, OPERAND_CHANNEL, 1}},
        {"B", {VALUE_FLOAT, OPERAND_CHANNEL, 2}}, {"C", {VALUE_FLOAT, OPERAND_CHANNEL, 3}},
        {"D", {VALUE_FLOAT, OPERAND_CHANNEL, 4}},
    };
    return table;
}

const std::map<std::string, SymbolEntry>& FunctionTable()
{
    static const std::map<std::string, SymbolEntry> table = [] {
        std::map<std::string, SymbolEntry> t;
        // The id is the builtin's own index, so GetBuiltin(entry.fieldA) leads back to the same
        // function.
        for (int id = 0; id < FUNCTION_COUNT; ++id) {
            t[GetBuiltin(id).name] = {VALUE_DOUBLE, id, GetBuiltin(id).arity};
        }
        return t;
    }();
    return table;
}

// A keyword spelt with other letter cases, for the "did you mean" hint.
std::string SimilarKeyword(const std::string& word)
{
    for (const auto& [name, kind] : KeywordTable()) {
        // The sizes must agree before std::equal runs, because it reads as many characters from
        // word as name has. "PI" leads to "pi" this way.
        if (name.size() == word.size() &&
            std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) {
                // std::tolower is not defined for negative values other than EOF, which a plain
                // char can hold; hence the cast.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return name;
        }
    }
    return {};
}

} // namespace

std::string Token::Text() const
{
    switch (kind) {
    case TOK_INTEGER: return std::to_string(intValue);
    case TOK_REAL: return DoubleToString(realValue);
    case TOK_FUNCTION:
    case TOK_CHANNEL: return word;
    default: break;
    }
    // Kinds 0 to 10 index kTokenChars directly; a kind outside the known ones gives an empty
    // string.
    if (kind >= 0 && kind <= TOK_RBRACKET) {
        return std::string(1, kTokenChars[kind]);
    }
    return {};
}

std::string Token::Describe() const
{
    switch (kind) {
    case TOK_END: return "the end of the formula";
    case TOK_FUNCTION: return "function '" + word + "'";
    case TOK_CHANNEL: return "channel '" + word + "'";
    case TOK_INTEGER:
    case TOK_REAL: return "number " + Text();
    default: return "'" + Text() + "'";
    }
}

// A miss gives 28, one past the last nonterminal (27), so it cannot be confused with a terminal or
// nonterminal id.
int LookupKeyword(const std::string& word)
{
    const auto& table = KeywordTable();
    auto it = table.find(word);
    return it == table.end() ? SYMBOL_NONE : it->second;
}

// The result points into a static table, so the caller must not free it; null means the name is
// unknown.
const SymbolEntry* FindChannel(const std::string& name)
{
    const auto& table = ChannelTable();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

const SymbolEntry* FindFunction(const std::string& name)
{
    const auto& table = FunctionTable();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

void Lexer::Reset(const std::string& text)
{
    // This blank is only a primer: the first NextToken call skips it as white space and so loads
    // the first real character.
    current_ = ' ';
    text_ = text;
    // The added newline makes text_ one longer than the caller's text, and NextToken subtracts
    // that one again for the end position. Reset must therefore run before the first NextToken.
    text_ += '\n';
    position_ = 0;
    start_ = 0;
}

// Keeps position_ one past current_, hence the position_ - 1 in NextToken. Past the end current_
// stays 0 however often this is called, so further NextToken calls keep giving TOK_END.
void Lexer::NextChar()
{
    if (position_ < text_.size()) {
        current_ = text_[position_++];
    } else {
        current_ = 0;
    }
}

bool Lexer::NextToken(Token& token, FormulaError& error)
{
    while (current_ == '\t' || current_ == '\n' || current_ == '\r' || current_ == ' ') {
        NextChar();
    }
    // Clears what a reused token still holds. After a failure the kind is TOK_END as well, so the
    // caller must go by the return value to tell an error from the end.
    token = Token{};
    // Offset of the current character; at the end, the length of the caller's text.
    start_ = current_ == 0 ? text_.size() - 1 : position_ - 1;
    token.position = start_;
    const auto fail = [&](std::string message) {
        error.position = start_;
        error.message = std::move(message);
        return false;
    };

    // Where char is signed, a byte from 0x80 up is negative and would not pass the comparison
    // without this conversion.
    const unsigned char byte = static_cast<unsigned char>(current_);
    if (byte >= 0x80) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        return fail(std::string("the character ") + hex +
                    " is not allowed in a formula (only ASCII text is)");
    }
    // Has to come before the strchr below, which would match the terminating NUL of kTokenChars
    // and return kind 11, TOK_FUNCTION.
    if (current_ == 0) {
        token.kind = TOK_END;
        return true;
    }
    // The search starts behind the '$', so a '$' in the formula is not taken for the end token but
    // reaches the error at the bottom.
    if (const char* p = std::strchr(kTokenChars + 1, current_)) {
        token.kind = static_cast<int>(p - kTokenChars);
        NextChar();
        return true;
    }
    if (IsLetter(current_) || current_ == '_') {
        std::string word;
        // Takes the longest word before looking it up: "sinh" is not cut to "sin", and "A1" is an
        // unknown name rather than channel A.
        while (IsLetter(current_) || IsDigit(current_) || current_ == '_') {
            word += current_;
            NextChar();
        }
        const int kind = LookupKeyword(word);
        if (kind == TOK_FUNCTION || kind == TOK_CHANNEL) {
            token.kind = kind;
            token.word = word;
            return true;
        }
        // pi becomes an ordinary real token, so the grammar needs no symbol for constants.
        if (kind == TOK_REAL) {
            token.kind = TOK_REAL;
            token.realValue = kPi;
            return true;
        }
        std::string message = "unknown name '" + word + "'";
        const std::string similar = SimilarKeyword(word);
        if (!similar.empty()) {
            message += " (names are case-sensitive: did you mean '" + similar + "'?)";
        }
        return fail(message);
    }
    if (current_ == '.' || IsDigit(current_)) {
        return ScanNumber(token, error);
    }
    return fail(std::string("the character '") + current_ + "' is not allowed in a formula");
}

std::string Lexer::ReadDigits()
{
    std::string digits;
    while (IsDigit(current_)) {
        digits += current_;
        NextChar();
    }
    return digits;
}

bool Lexer::ScanNumber(Token& token, FormulaError& error)
{
    const auto fail = [&](std::string message) {
        error.position = start_;
        error.message = std::move(message);
        return false;
    };
    // Value of a digit run as a decimal real (exact up to 2^53) and as a saturated integer.
    const auto decimalReal = [](const std::string& digits) {
        double v = 0.0;
        for (char c : digits) {
            v = v * 10.0 + (c - '0');
        }
        return v;
    };
    const auto saturated = [](const std::string& digits, unsigned base) {
        // The cap of 2^40 is above the largest integer MakeInteger accepts, so a capped value is
        // still refused. Since 2^40 * 16 + 15 fits in 64 bits, a digit run of any length cannot
        // wrap round to a small, valid number.
        constexpr std::uint64_t limit = std::uint64_t{1} << 40;
        std::uint64_t v = 0;
        for (char c : digits) {
            v = std::min<std::uint64_t>(v * base + static_cast<unsigned>(c - '0'), limit);
        }
        return v;
    };
    // After the integer digits of a decimal number: fraction, exponent or integer.
    const auto decimalTail = [&](const std::string& digits, const std::string& literal) {
        if (current_ == '.') {
            NextChar();
            return ReadFraction(decimalReal(digits), token, error);
        }
        if (current_ == 'e' || current_ == 'E') {
            return ReadExponent(decimalReal(digits), token, error);
        }
        return MakeInteger(saturated(digits, 10), literal, token, error);
    };

    if (current_ == '.') {
        NextChar();
        if (!IsDigit(current_)) {
            return fail("a '.' must be followed by a digit");
        }
        return ReadFraction(0.0, token, error);
    }
    if (current_ != '0') {
        const std::string digits = ReadDigits();
        return decimalTail(digits, digits);
    }

    NextChar(); // the leading 0
    if (current_ == '.') {
        NextChar();
        return ReadFraction(0.0, token, error); // "0." is 0.0
    }
    // An 8 or 9 right after the 0 rules out octal: "089" is 89.
    if (current_ == '8' || current_ == '9') {
        const std::string digits = ReadDigits();
        return decimalTail(digits, "0" + digits);
    }
    if (current_ == 'e' || current_ == 'E') {
        // The exponent is still scanned, so that "0e" is refused and the digits of "0e5" are
        // consumed, although the value is 0 either way.
        if (!ReadExponent(0.0, token, error)) {
            return false;
        }
        token.realValue = 0.0;
        return true;
    }
    if (current_ == 'x' || current_ == 'X') {
        NextChar();
        if (!IsHexDigit(current_)) {
            return fail("'0x' must be followed by a hexadecimal digit");
        }
        std::string literal = "0x";
        std::uint64_t v = 0;
        while (IsHexDigit(current_)) {
            v = std::min<std::uint64_t>(v * 16 + HexValue(current_), std::uint64_t{1} << 40);
            literal += current_;
            NextChar();
        }
        return MakeInteger(v, literal, token, error);
    }
    if (current_ >= '1' && current_ <= '7') {
        const std::string digits = ReadDigits();
        if (current_ == '.' || current_ == 'e' || current_ == 'E') {
            return decimalTail(digits, "0" + digits); // 017.5 is 17.5
        }
        // ReadDigits takes 8 and 9 too, so the whole run decides the base: "017" is 1 * 8 + 7 =
        // 15, but "018" is 18.
        const bool octal = digits.find_first_of("89") == std::string::npos;
        return MakeInteger(saturated(digits, octal ? 8 : 10), "0" + digits, token, error);
    }
    token.kind = TOK_INTEGER; // a lone 0
    token.intValue = 0;
    return true;
}

// literal serves the message only. A sign is a token of its own and not part of value, so
// "-2147483648" is refused here: its digits are one above the maximum.
bool Lexer::MakeInteger(std::uint64_t value, const std::string& literal, Token& token,
                        FormulaError& error)
{
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        error.position = start_;
        error.message = "the integer " + literal + " is outside the 32-bit range";
        error.message += literal.rfind("0x", 0) == 0
                             ? " (at most 0x7FFFFFFF)"
                             : " (at most 2147483647); write it as a real number such as " +
                                   literal + ".0";
        return false;
    }
    token.kind = TOK_INTEGER;
    token.intValue = static_cast<std::int32_t>(value);
    return true;
}

bool Lexer::ReadFraction(double value, Token& token, FormulaError& error)
{
    double divisor = 10.0;
    // No digit is needed here: "5." gives 5.0. For "1.25" the sum is 1 + 2/10 + 5/100.
    while (IsDigit(current_)) {
        value += (current_ - '0') / divisor;
        divisor *= 10.0;
        NextChar();
    }
    if (current_ == 'e' || current_ == 'E') {
        return ReadExponent(value, token, error);
    }
    token.kind = TOK_REAL;
    token.realValue = value;
    return true;
}

bool Lexer::ReadExponent(double mantissa, Token& token, FormulaError& error)
{
    NextChar(); // 'e' or 'E'
    bool negative = false;
    if (current_ == '+' || current_ == '-') {
        negative = current_ == '-';
        NextChar();
    }
    if (!IsDigit(current_)) {
        error.position = start_;
        error.message = "the exponent of a number must have digits";
        return false;
    }
    // The exponent saturates, so a huge one costs no time: 10^9999 is beyond every type.
    int n = 0;
    while (IsDigit(current_)) {
        // Capping at each digit keeps n * 10 + 9 at 99999 or less, so the int cannot overflow.
        n = std::min(n * 10 + (current_ - '0'), kMaxDecimalExponent);
        NextChar();
    }
    // Builds 10^n from steps of 10^8 and then single tens: for e19 that is two steps and three
    // tens.
    long double p = 1.0L;
    for (int k = 0; k < n / 8; ++k) {
        p *= 1e8L;
    }
    for (int k = 0; k < n % 8; ++k) {
        p *= 10.0L;
    }
    token.kind = TOK_REAL;
    if (mantissa == 0.0) {
        token.realValue = 0.0; // not 0 * infinity
        return true;
    }
    // A negative exponent divides by 10^n, because 10^-n has no exact binary form.
    const long double v = negative ? mantissa / p : mantissa * p;
    // Too large a number is not an error: "1e400" becomes infinity. The test comes before the cast
    // because converting a value outside the range of double is undefined.
    if (std::fabs(v) > static_cast<long double>(DBL_MAX)) {
        token.realValue = std::copysign(std::numeric_limits<double>::infinity(), mantissa);
    } else {
        token.realValue = static_cast<double>(v);
    }
    return true;
}

} // namespace Tessaryn
