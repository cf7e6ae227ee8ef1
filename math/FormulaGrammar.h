#pragma once
// The LL(1) grammar of the formula language as data: the nonterminals, the action symbols
// of the translation scheme, the 27 productions and the parse table.
//
//   P1  FORMULA      -> EXPR {EmitResult}
//   P2  EXPR         -> TERM {PassToRest} EXPR_REST {PassUp}
//   P3  EXPR_REST    -> "+" TERM {EmitAdd} EXPR_REST {PassUp}
//   P4  EXPR_REST    -> "-" TERM {EmitSub} EXPR_REST {PassUp}
//   P5  EXPR_REST    -> {RestToValue}
//   P6  TERM         -> UNARY {PassToRest} TERM_REST {PassUp}
//   P7  TERM_REST    -> "*" UNARY {EmitMul} TERM_REST {PassUp}
//   P8  TERM_REST    -> "/" UNARY {EmitDiv} TERM_REST {PassUp}
//   P9  TERM_REST    -> {RestToValue}
//   P10 UNARY        -> "+" UNARY {EmitPlus}
//   P11 UNARY        -> "-" UNARY {EmitNegate}
//   P12 UNARY        -> POWER {PassUp}
//   P13 POWER        -> PRIMARY {PassToRest} POWER_REST {PassUp}
//   P14 POWER_REST   -> "^" PRIMARY {EmitPower} POWER_REST {PassUp}
//   P15 POWER_REST   -> {RestToValue}
//   P16 PRIMARY      -> int
//   P17 PRIMARY      -> real
//   P18 PRIMARY      -> "(" EXPR {PassOverBracket} ")"
//   P19 PRIMARY      -> ch CHANNEL_REST {PassUp}
//   P20 PRIMARY      -> fn "(" {HandArgList} ARGS {EmitCall} ")"
//   P21 CHANNEL_REST -> "[" EXPR {EmitLoad} "]"
//   P22 CHANNEL_REST -> {ChannelOperand}
//   P23 ARGS         -> ARG_LIST
//   P24 ARGS         -> (empty)
//   P25 ARG_LIST     -> EXPR {AppendArg} ARG_REST
//   P26 ARG_REST     -> "," EXPR {AppendArg} ARG_REST
//   P27 ARG_REST     -> (empty)
//
// All binary operators are left-associative (the rest nonterminals fold a chain from the
// left); a unary sign binds looser than ^ and tighter than * and /.
#include <vector>

namespace Tessaryn {

enum NonTerminal : int {
    NT_FORMULA = 15,
    NT_EXPR = 16,
    NT_EXPR_REST = 17,
    NT_TERM = 18,
    NT_TERM_REST = 19,
    NT_UNARY = 20,
    NT_POWER = 21,
    NT_POWER_REST = 22,
    NT_PRIMARY = 23,
    NT_ARGS = 24,
    NT_ARG_LIST = 25,
    NT_ARG_REST = 26,
    NT_CHANNEL_REST = 27,
};
inline constexpr int NONTERMINAL_FIRST = NT_FORMULA;
inline constexpr int NONTERMINAL_COUNT = 13;

// The semantic actions placed in the productions.
enum SemanticAction : int {
    ACT_EMIT_RESULT,
    ACT_PASS_TO_REST,
    ACT_PASS_UP,
    ACT_REST_TO_VALUE,
    ACT_EMIT_ADD,
    ACT_EMIT_SUB,
    ACT_EMIT_MUL,
    ACT_EMIT_DIV,
    ACT_EMIT_POWER,
    ACT_EMIT_PLUS,
    ACT_EMIT_NEGATE,
    ACT_PASS_OVER_BRACKET,
    ACT_CHANNEL_OPERAND,
    ACT_EMIT_LOAD,
    ACT_HAND_ARG_LIST,
    ACT_APPEND_ARG,
    ACT_EMIT_CALL,
};

struct GrammarSymbol {
    enum Kind : unsigned char { Terminal, NonTerminal, Action };
    Kind kind;
    int id; // token kind, nonterminal id or SemanticAction
};

using Production = std::vector<GrammarSymbol>;

// Production number 1-27.
const Production& GetProduction(int number);
// The production to expand a nonterminal by on a token kind; 0 for a syntax error.
int ParseTableCell(int nonterminal, int tokenKind);

} // namespace Tessaryn
