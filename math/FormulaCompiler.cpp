/*
 * Turns a formula text into three-address code in one left-to-right pass. Compile keeps grammar
 * symbols on one stack and lets the parse table choose productions by the next token. Matched
 * operand tokens push values on a second stack, and the action symbols in the productions pop
 * those values and emit instructions. Function calls wait on a third stack until their arguments
 * are parsed. An error is stored in error_ and ends the compile with false.
 */
#include "math/FormulaCompiler.h"

#include "math/FormulaBuiltins.h"

namespace Tessaryn {

namespace {

// These kinds begin an operand without a sign, so meeting one where an operator could stand means
// that the operator was left out.
bool StartsOperand(int kind)
{
    return kind == TOK_FUNCTION || kind == TOK_CHANNEL || kind == TOK_INTEGER ||
           kind == TOK_REAL || kind == TOK_LPAREN;
}

bool IsRestNonTerminal(int nonterminal)
{
    return nonterminal == NT_EXPR_REST || nonterminal == NT_TERM_REST ||
           nonterminal == NT_POWER_REST || nonterminal == NT_CHANNEL_REST;
}

// What a nonterminal could have started with, for "expected ..." in messages.
std::string ExpectedText(int nonterminal)
{
    std::vector<std::string> items;
    bool operand = false;
    for (int kind = 0; kind < TOKEN_KIND_COUNT; ++kind) {
        // Asking the parse table keeps the message in step with the grammar: a token kind is
        // listed when the row has a production for it.
        if (ParseTableCell(nonterminal, kind) == 0) {
            continue;
        }
        if (StartsOperand(kind)) {
            operand = true;
            continue;
        }
        // In a row such as EXPR_REST '(' has no entry; there the signs are operators and stay in
        // the list.
        if ((kind == TOK_PLUS || kind == TOK_MINUS) &&
            ParseTableCell(nonterminal, TOK_LPAREN) != 0) {
            continue; // a sign only starts a value, which the text below already says
        }
        Token token;
        token.kind = kind;
        items.push_back(token.Describe());
    }
    if (operand) {
        items.insert(items.begin(), "a number, a channel, a function or '('");
    }
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) {
            // Three items read as "x, y or z".
            text += k + 1 == items.size() ? " or " : ", ";
        }
        text += items[k];
    }
    return text;
}

std::string Plural(int n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

// Returns false so that a caller can record the error and leave in one statement.
bool FormulaCompiler::Fail(std::size_t position, std::string message)
{
    error_.position = position;
    error_.message = std::move(message);
    return false;
}

// Needs a non-empty stack. The grammar ensures it, because the actions that pop stand behind the
// operands they consume.
FormulaCompiler::Value FormulaCompiler::Pop()
{
    Value v = values_.back();
    values_.pop_back();
    return v;
}

// For "A+2" the channel token pushes a value, '+' selects P3, the integer pushes a second value,
// and the ADD action replaces both with a temporary. The action of P1 then emits STORE and HALT.
// State is cleared first, so the object can be used again after a failed compile.
bool FormulaCompiler::Compile(const std::string& text)
{
    context_.Reset();
    lexer_.Reset(text);
    stack_.clear();
    values_.clear();
    calls_.clear();
    error_ = {};
    previousKind_ = TOK_END;

    // The end marker stays at the bottom, so back() is valid throughout the loop, and the loop
    // ends once nothing else is left to match.
    stack_.push_back({GrammarSymbol::Terminal, TOK_END});
    stack_.push_back({GrammarSymbol::NonTerminal, NT_FORMULA});
    if (!lexer_.NextToken(token_, error_)) {
        return false;
    }
    while (!(stack_.back().kind == GrammarSymbol::Terminal && stack_.back().id == TOK_END)) {
        const GrammarSymbol top = stack_.back();
        stack_.pop_back();
        if (top.kind == GrammarSymbol::Action) {
            if (!RunAction(top.id)) {
                return false;
            }
        } else if (top.kind == GrammarSymbol::Terminal) {
            if (top.id != token_.kind) {
                Token expected;
                expected.kind = top.id;
                return Fail(token_.position,
                            "expected " + expected.Describe() + " but found " + token_.Describe());
            }
            // Has to run before the lexer overwrites token_, since it reads the word or number of
            // the matched token.
            if (!OnToken()) {
                return false;
            }
            previousKind_ = token_.kind;
            if (!lexer_.NextToken(token_, error_)) {
                return false;
            }
        } else {
            const int number = ParseTableCell(top.id, token_.kind);
            if (number == 0) {
                return SyntaxError(top.id);
            }
            const Production& production = GetProduction(number);
            // Pushed in reverse so that the production's first symbol lies on top. For P3 that is
            // '+', then the term, then the ADD action.
            stack_.insert(stack_.end(), production.rbegin(), production.rend());
        }
    }
    // An expression also ends at ')', ']' and ',' when no bracket is open, so such a token can be
    // left over here. For "A)" STORE and HALT are already emitted, yet the compile fails.
    if (token_.kind != TOK_END) {
        if (token_.kind == TOK_RPAREN || token_.kind == TOK_RBRACKET) {
            return Fail(token_.position, "unmatched " + token_.Describe());
        }
        return Fail(token_.position,
                    "unexpected " + token_.Describe() + " after the end of the formula");
    }
    return true;
}

bool FormulaCompiler::SyntaxError(int nonterminal)
{
    if (nonterminal == NT_FORMULA && token_.kind == TOK_END) {
        return Fail(token_.position, "the formula is empty");
    }
    // In "2 A" the 2 is complete and POWER_REST has no production for a channel, so the message
    // names the missing operator instead of a list of expected tokens.
    if (IsRestNonTerminal(nonterminal) && StartsOperand(token_.kind)) {
        return Fail(token_.position, "an operator is missing before " + token_.Describe());
    }
    if (nonterminal == NT_ARG_REST && token_.kind == TOK_END) {
        return Fail(token_.position, "expected ')' but found the end of the formula");
    }
    std::string message = token_.kind == TOK_END ? std::string("the formula ends too early")
                                                 : "unexpected " + token_.Describe();
    message += "; expected " + ExpectedText(nonterminal);
    // An exponent is a PRIMARY, which has no production for a sign, so A^-2 fails at the '-'. In
    // brackets the sign belongs to a full expression and is accepted.
    if (previousKind_ == TOK_CARET && (token_.kind == TOK_MINUS || token_.kind == TOK_PLUS)) {
        message += " (write a signed exponent in brackets, as in A^(-2))";
    }
    return Fail(token_.position, message);
}

bool FormulaCompiler::OnToken()
{
    switch (token_.kind) {
    case TOK_INTEGER:
        values_.push_back({VALUE_INT, context_.InternInt(token_.intValue)});
        break;
    case TOK_REAL:
        values_.push_back({VALUE_DOUBLE, context_.InternDouble(token_.realValue)});
        break;
    case TOK_CHANNEL: {
        const SymbolEntry* entry = FindChannel(token_.word);
        if (!entry) {
            return Fail(token_.position, "unknown channel '" + token_.word + "'");
        }
        context_.AddChannelName(token_.word);
        // The low byte of fieldA gives the operand kind and fieldB the index. No instruction is
        // needed, because instructions can name a channel directly as an operand.
        values_.push_back(
            {entry->valueType, {static_cast<OperandKind>(entry->fieldA & 0xFF), entry->fieldB}});
        break;
    }
    case TOK_FUNCTION: {
        const SymbolEntry* entry = FindFunction(token_.word);
        if (!entry) {
            return Fail(token_.position, "'" + token_.word + "' is not a supported function");
        }
        if (!GetBuiltin(entry->fieldA).available) {
            return Fail(token_.position, "the function '" + token_.word +
                                             "' is not available in formulas");
        }
        // The current stack size marks where the arguments will begin. The position of the name is
        // kept because a wrong count shows up after the arguments, when token_ has moved on.
        calls_.push_back({entry->fieldA, entry->fieldB, token_.word, token_.position,
                          values_.size()});
        break;
    }
    default: break;
    }
    return true;
}

void FormulaCompiler::EmitBinary(std::uint16_t opcode)
{
    // The right operand was pushed last and comes off first. With the two pops swapped, 7-2 would
    // be compiled as 2-7.
    const Value right = Pop();
    const Value left = Pop();
    const ValueType type = PromoteType(left.type, right.type);
    const Operand result = context_.NewTemporary(type);
    context_.EmitInstruction(opcode, left.operand, right.operand, result);
    values_.push_back({type, result});
}

void FormulaCompiler::EmitUnary(std::uint16_t opcode)
{
    const Value v = Pop();
    const Operand result = context_.NewTemporary(v.type);
    context_.EmitInstruction(opcode, v.operand, result);
    values_.push_back({v.type, result});
}

bool FormulaCompiler::EmitCall()
{
    const PendingCall call = calls_.back();
    calls_.pop_back();
    // Values from base upwards are this call's arguments. With one value already waiting, base is
    // 1; two arguments raise the size to 3, so count is 2. A nested call has by then replaced its
    // own arguments with one result.
    const int count = static_cast<int>(values_.size() - call.base);
    if (count != call.arity) {
        return Fail(call.position, "'" + call.name + "' takes " + Plural(call.arity, "argument") +
                                       " but " + std::to_string(count) +
                                       (count == 1 ? " was" : " were") + " given");
    }
    const Operand result = context_.NewTemporary(VALUE_DOUBLE);
    // The arguments are pushed together, after the code that computes them. Pushing them as they
    // were parsed would mix them with those of a nested call, as in f(a, g(b)).
    for (std::size_t k = call.base; k < values_.size(); ++k) {
        context_.EmitInstruction(OP_PUSHARG, values_[k].operand);
    }
    values_.resize(call.base);
    const Operand countOperand = context_.InternInt(count);
    const Operand idOperand = context_.InternInt(call.id);
    context_.EmitInstruction(OP_CALL, idOperand, countOperand, result);
    values_.push_back({VALUE_DOUBLE, result});
    return true;
}

bool FormulaCompiler::RunAction(int action)
{
    switch (action) {
    case ACT_EMIT_RESULT: {
        const Value v = Pop();
        context_.EmitInstruction(OP_STORE, v.operand);
        context_.EmitInstruction(OP_HALT, {});
        return true;
    }
    // With a value stack the attribute moves of the scheme need no work: a value stays on
    // the stack until the operation that consumes it.
    case ACT_PASS_TO_REST:
    case ACT_PASS_UP:
    case ACT_REST_TO_VALUE:
    case ACT_PASS_OVER_BRACKET:
    case ACT_CHANNEL_OPERAND:
    case ACT_HAND_ARG_LIST:
    case ACT_APPEND_ARG: return true;
    case ACT_EMIT_ADD: EmitBinary(OP_ADD); return true;
    case ACT_EMIT_SUB: EmitBinary(OP_SUB); return true;
    case ACT_EMIT_MUL: EmitBinary(OP_MUL); return true;
    case ACT_EMIT_DIV: EmitBinary(OP_DIV); return true;
    case ACT_EMIT_POWER: EmitBinary(OP_POW); return true;
    case ACT_EMIT_PLUS: EmitUnary(OP_MOV); return true;
    case ACT_EMIT_NEGATE: EmitUnary(OP_NEG); return true;
    case ACT_EMIT_LOAD: {
        // The index was parsed after the channel, so it lies on top. The result is float whatever
        // the type of the index.
        const Value index = Pop();
        const Value channel = Pop();
        const Operand result = context_.NewTemporary(VALUE_FLOAT);
        context_.EmitInstruction(OP_LOAD, channel.operand, index.operand, result);
        values_.push_back({VALUE_FLOAT, result});
        return true;
    }
    case ACT_EMIT_CALL: return EmitCall();
    default: return Fail(token_.position, "internal error: unknown action");
    }
}

// Each Compile on this shared object overwrites the previous result and error, so copy what is
// needed before the next one.
FormulaCompiler& GetFormulaCompiler()
{
    static FormulaCompiler compiler;
    return compiler;
}

// Assigns the formula after success alone, so a failed compile leaves the caller's old one in
// place. The error pointer may be null and is not written on success.
bool CompileFormula(const std::string& text, CompiledFormula& formula, FormulaError* error)
{
    FormulaCompiler compiler;
    if (!compiler.Compile(text)) {
        if (error) {
            *error = compiler.LastError();
        }
        return false;
    }
    formula = compiler.Result();
    return true;
}

} // namespace Tessaryn
