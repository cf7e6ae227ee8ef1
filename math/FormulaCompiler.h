#pragma once
// The formula compiler: scans and parses a formula text in one pass with a table-driven
// LL(1) parser and produces three-address code (see FormulaGrammar.h for the grammar and
// FormulaCode.h for the code).
//
// Compiling runs in time linear in the text and without recursion, so the editor can
// compile at every keystroke whatever the user types. Every error ends the compile with a
// message and the byte offset where it was found. Besides lexical and syntax errors the
// compiler rejects integers outside the 32-bit range, calls with the wrong number of
// arguments and the functions that have no implementation (min, max, average, peak, the
// filters and sign), so that every formula that compiles also evaluates.
#include "math/FormulaCode.h"
#include "math/FormulaGrammar.h"
#include "math/FormulaLexer.h"

#include <string>
#include <vector>

namespace Tessaryn {

class FormulaCompiler {
public:
    // True when the whole text is a formula; the result is then in Result() until the next
    // compile. False with the reason in LastError().
    bool Compile(const std::string& text);

    const CompiledFormula& Result() const { return context_.Result(); }
    const FormulaError& LastError() const { return error_; }

private:
    // A value on the semantic stack: its type and where it lives.
    struct Value {
        ValueType type;
        Operand operand;
    };
    // A function call whose arguments are being parsed.
    struct PendingCall {
        int id;
        int arity;
        std::string name;
        std::size_t position;
        std::size_t base; // size of the value stack before the first argument
    };

    bool Fail(std::size_t position, std::string message);
    bool SyntaxError(int nonterminal);
    bool OnToken();
    bool RunAction(int action);
    void EmitBinary(std::uint16_t opcode);
    void EmitUnary(std::uint16_t opcode);
    bool EmitCall();
    Value Pop();

    Lexer lexer_;
    CompileContext context_;
    std::vector<GrammarSymbol> stack_;
    std::vector<Value> values_;
    std::vector<PendingCall> calls_;
    Token token_;
    int previousKind_ = TOK_END;
    FormulaError error_;
};

// The process-wide compiler of the user-interface thread, created on first use. Other
// threads make their own FormulaCompiler.
FormulaCompiler& GetFormulaCompiler();

// Compiles one text with a compiler of its own; the formula, or false with the error.
bool CompileFormula(const std::string& text, CompiledFormula& formula, FormulaError* error);

} // namespace Tessaryn
