/*
 * Holds the formula grammar as data: the numbered productions and the table that selects one by
 * nonterminal and next token. A parser asks ParseTableCell for a number, fetches that production
 * with GetProduction and works through its symbols from left to right. Actions stand among the
 * symbols at the point where their operands are complete, so their place decides the order of
 * evaluation. The numbers in the table and the order of the productions have to change together.
 */
#include "math/FormulaGrammar.h"

#include "math/FormulaLexer.h"

#include <array>

namespace Tessaryn {

namespace {

constexpr GrammarSymbol T(int kind) { return {GrammarSymbol::Terminal, kind}; }
constexpr GrammarSymbol N(int id) { return {GrammarSymbol::NonTerminal, id}; }
constexpr GrammarSymbol A(int action) { return {GrammarSymbol::Action, action}; }

const std::array<Production, 28>& Productions()
{
    // Entry 0 is a filler, so P1 sits at index 1 and 0 is free to mean "no production". In P4 the
    // SUB action comes before the rest, so 7-2-1 groups as (7-2)-1. P14 does the same for powers:
    // 2^3^2 is (2^3)^2 = 64. A sign applies to a whole power, so -2^2 is -(2^2).
    static const std::array<Production, 28> productions = {{
        {},
        /* P1 */ {N(NT_EXPR), A(ACT_EMIT_RESULT)},
        /* P2 */ {N(NT_TERM), A(ACT_PASS_TO_REST), N(NT_EXPR_REST), A(ACT_PASS_UP)},
        /* P3 */ {T(TOK_PLUS), N(NT_TERM), A(ACT_EMIT_ADD), N(NT_EXPR_REST), A(ACT_PASS_UP)},
        /* P4 */ {T(TOK_MINUS), N(NT_TERM), A(ACT_EMIT_SUB), N(NT_EXPR_REST), A(ACT_PASS_UP)},
        /* P5 */ {A(ACT_REST_TO_VALUE)},
        /* P6 */ {N(NT_UNARY), A(ACT_PASS_TO_REST), N(NT_TERM_REST), A(ACT_PASS_UP)},
        /* P7 */ {T(TOK_STAR), N(NT_UNARY), A(ACT_EMIT_MUL), N(NT_TERM_REST), A(ACT_PASS_UP)},
        /* P8 */ {T(TOK_SLASH), N(NT_UNARY), A(ACT_EMIT_DIV), N(NT_TERM_REST), A(ACT_PASS_UP)},
        /* P9 */ {A(ACT_REST_TO_VALUE)},
        /* P10 */ {T(TOK_PLUS), N(NT_UNARY), A(ACT_EMIT_PLUS)},
        /* P11 */ {T(TOK_MINUS), N(NT_UNARY), A(ACT_EMIT_NEGATE)},
        /* P12 */ {N(NT_POWER), A(ACT_PASS_UP)},
        /* P13 */ {N(NT_PRIMARY), A(ACT_PASS_TO_REST), N(NT_POWER_REST), A(ACT_PASS_UP)},
        /* P14 */
        {T(TOK_CARET), N(NT_PRIMARY), A(ACT_EMIT_POWER), N(NT_POWER_REST), A(ACT_PASS_UP)},
        /* P15 */ {A(ACT_REST_TO_VALUE)},
        /* P16 */ {T(TOK_INTEGER)},
        /* P17 */ {T(TOK_REAL)},
        /* P18 */ {T(TOK_LPAREN), N(NT_EXPR), A(ACT_PASS_OVER_BRACKET), T(TOK_RPAREN)},
        /* P19 */ {T(TOK_CHANNEL), N(NT_CHANNEL_REST), A(ACT_PASS_UP)},
        /* P20 */
        {T(TOK_FUNCTION), T(TOK_LPAREN), A(ACT_HAND_ARG_LIST), N(NT_ARGS), A(ACT_EMIT_CALL),
         T(TOK_RPAREN)},
        /* P21 */ {T(TOK_LBRACKET), N(NT_EXPR), A(ACT_EMIT_LOAD), T(TOK_RBRACKET)},
        /* P22 */ {A(ACT_CHANNEL_OPERAND)},
        /* P23 */ {N(NT_ARG_LIST)},
        /* P24 */ {},
        /* P25 */ {N(NT_EXPR), A(ACT_APPEND_ARG), N(NT_ARG_REST)},
        /* P26 */ {T(TOK_COMMA), N(NT_EXPR), A(ACT_APPEND_ARG), N(NT_ARG_REST)},
        /* P27 */ {},
    }};
    return productions;
}

using TableRow = std::array<unsigned char, TOKEN_KIND_COUNT>;

// Columns: $ + - * / ^ ( ) , [ ] fn ch int real
constexpr std::array<TableRow, NONTERMINAL_COUNT> kParseTable = {{
    /* 15 FORMULA      */ {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1},
    /* 16 EXPR         */ {0, 2, 2, 0, 0, 0, 2, 0, 0, 0, 0, 2, 2, 2, 2},
    /* 17 EXPR_REST    */ {5, 3, 4, 0, 0, 0, 0, 5, 5, 0, 5, 0, 0, 0, 0},
    /* 18 TERM         */ {0, 6, 6, 0, 0, 0, 6, 0, 0, 0, 0, 6, 6, 6, 6},
    /* 19 TERM_REST    */ {9, 9, 9, 7, 8, 0, 0, 9, 9, 0, 9, 0, 0, 0, 0},
    /* 20 UNARY        */ {0, 10, 11, 0, 0, 0, 12, 0, 0, 0, 0, 12, 12, 12, 12},
    /* 21 POWER        */ {0, 0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 13, 13, 13, 13},
    /* 22 POWER_REST   */ {15, 15, 15, 15, 15, 14, 0, 15, 15, 0, 15, 0, 0, 0, 0},
    /* 23 PRIMARY      */ {0, 0, 0, 0, 0, 0, 18, 0, 0, 0, 0, 20, 19, 16, 17},
    /* 24 ARGS         */ {0, 23, 23, 0, 0, 0, 23, 24, 0, 0, 0, 23, 23, 23, 23},
    /* 25 ARG_LIST     */ {0, 25, 25, 0, 0, 0, 25, 0, 0, 0, 0, 25, 25, 25, 25},
    /* 26 ARG_REST     */ {0, 0, 0, 0, 0, 0, 0, 27, 26, 0, 0, 0, 0, 0, 0},
    /* 27 CHANNEL_REST */ {22, 22, 22, 22, 22, 22, 0, 22, 22, 21, 22, 0, 0, 0, 0},
}};

} // namespace

// The number has to be 0 to 27; at() throws std::out_of_range for others. Check for 0 before
// calling, since entry 0 is an empty production that would look like a valid one.
const Production& GetProduction(int number)
{
    return Productions().at(number);
}

// Row and column follow the order of the nonterminal and token enums, so a new kind needs its row
// or column at the matching place. TERM_REST with '*' gives 7 and continues the product; with '+'
// it gives 9, which ends the product without consuming the token.
int ParseTableCell(int nonterminal, int tokenKind)
{
    const int row = nonterminal - NONTERMINAL_FIRST;
    // Out-of-range arguments give 0, the same answer as an empty cell, so callers have one error
    // case to handle.
    if (row < 0 || row >= NONTERMINAL_COUNT || tokenKind < 0 || tokenKind >= TOKEN_KIND_COUNT) {
        return 0;
    }
    return kParseTable[row][tokenKind];
}

} // namespace Tessaryn
