/*
 * Builds the tables of a compiled formula and prints them as text. A compile starts with Reset,
 * then interns constants, creates temporaries and appends instructions. Operands refer to
 * constants and temporaries by index, so entries may be appended but not moved or removed while
 * code uses them. PromoteType picks the type that a binary operation's temporary gets, and
 * ListCode reads a formula back, resolving operand indexes to types and values.
 */
#include "math/FormulaCode.h"

#include <bit>
#include <sstream>

namespace Tessaryn {

const char* ValueTypeName(ValueType type)
{
    switch (type) {
    case VALUE_INT: return "int";
    case VALUE_FLOAT: return "float";
    case VALUE_DOUBLE: return "double";
    }
    return "?";
}

TypedValue TypedValue::Int(std::int32_t value)
{
    TypedValue v;
    v.type = VALUE_INT;
    v.i = value;
    return v;
}

TypedValue TypedValue::Float(float value)
{
    TypedValue v;
    v.type = VALUE_FLOAT;
    v.f = value;
    return v;
}

TypedValue TypedValue::Double(double value)
{
    TypedValue v;
    v.type = VALUE_DOUBLE;
    v.d = value;
    return v;
}

double TypedValue::AsDouble() const
{
    switch (type) {
    case VALUE_INT: return i;
    case VALUE_FLOAT: return f;
    case VALUE_DOUBLE: return d;
    }
    return 0.0;
}

bool TypedValue::operator==(const TypedValue& other) const
{
    if (type != other.type) {
        return false;
    }
    switch (type) {
    case VALUE_INT: return i == other.i;
    case VALUE_FLOAT: return f == other.f;
    case VALUE_DOUBLE: return d == other.d;
    }
    return false;
}

const char* OpCodeName(std::uint16_t opcode)
{
    static const char* const names[] = {"MOV", "NEG", "POW", "MUL", "DIV", "ADD",
                                        "SUB", "LOAD", "PUSHARG", "CALL", "STORE", "HALT"};
    return opcode < std::size(names) ? names[opcode] : "?";
}

ValueType PromoteType(ValueType left, ValueType right)
{
    // Two doubles skip this branch but reach the same answer below; int with float also ends at
    // double.
    if (left == right && left != VALUE_DOUBLE) {
        return left;
    }
    return VALUE_DOUBLE;
}

// The index has to be emptied together with the pool: a key left from an earlier compile would
// name a position that the new pool does not have yet.
void CompileContext::Reset()
{
    result_ = CompiledFormula{};
    constantIndex_.clear();
}

// Looks the value up by type and bit pattern, so int 2 and double 2.0 get separate entries, while
// a second int 2 returns the index of the first.
Operand CompileContext::Intern(const TypedValue& wanted)
{
    auto& pool = result_.constants;
    const auto append = [&] {
        pool.push_back(wanted);
        return static_cast<std::int32_t>(pool.size() - 1);
    };
    // Equal values have equal bits, except that 0.0 equals -0.0 and NaN equals nothing.
    std::uint64_t bits = 0;
    switch (wanted.type) {
    // Going through uint32_t keeps the upper half zero: -1 becomes 0x00000000FFFFFFFF.
    case VALUE_INT: bits = static_cast<std::uint32_t>(wanted.i); break;
    case VALUE_FLOAT: bits = std::bit_cast<std::uint32_t>(wanted.f == 0.0f ? 0.0f : wanted.f); break;
    case VALUE_DOUBLE: bits = std::bit_cast<std::uint64_t>(wanted.d == 0.0 ? 0.0 : wanted.d); break;
    }
    // NaN alone differs from itself. It is appended without an index entry, since a lookup by bits
    // would merge values that do not compare equal.
    if (wanted.AsDouble() != wanted.AsDouble()) {
        return {OPERAND_CONSTANT, append()};
    }
    // The 0 is a placeholder: a new key gets its real position from append, a known key keeps the
    // one it has.
    const auto [it, inserted] = constantIndex_.try_emplace({wanted.type, bits}, 0);
    if (inserted) {
        it->second = append();
    }
    return {OPERAND_CONSTANT, it->second};
}

Operand CompileContext::InternInt(std::int32_t value)
{
    return Intern(TypedValue::Int(value));
}

Operand CompileContext::InternDouble(double value)
{
    return Intern(TypedValue::Double(value));
}

// The index is the position in the type list, so the first call after Reset gives 0. Just the type
// is recorded; no storage for a value is made.
Operand CompileContext::NewTemporary(ValueType type)
{
    result_.temporaries.push_back(type);
    return {OPERAND_TEMP, static_cast<std::int32_t>(result_.temporaries.size() - 1)};
}

void CompileContext::EmitInstruction(std::uint16_t opcode, Operand first, Operand second,
                                     Operand third)
{
    result_.code.push_back({opcode, first, second, third});
}

namespace {

const char* RowName(std::int32_t row)
{
    static const char* const names[] = {"T", "A", "B", "C", "D"};
    return row >= 0 && row < 5 ? names[row] : "?";
}

void ListOperand(std::ostream& out, const CompiledFormula& formula, const Operand& op)
{
    switch (op.kind) {
    case OPERAND_CONSTANT:
        out << 'c' << op.index;
        // An index outside the pool is listed as the bare number, without a value.
        if (op.index >= 0 && static_cast<std::size_t>(op.index) < formula.constants.size()) {
            const TypedValue& c = formula.constants[op.index];
            out << '=' << ValueTypeName(c.type) << ' ';
            switch (c.type) {
            case VALUE_INT: out << c.i; break;
            case VALUE_FLOAT: out << c.f; break;
            case VALUE_DOUBLE: out << c.d; break;
            }
        }
        break;
    case OPERAND_CHANNEL: out << RowName(op.index); break;
    case OPERAND_TEMP:
        out << 't' << op.index;
        if (op.index >= 0 && static_cast<std::size_t>(op.index) < formula.temporaries.size()) {
            out << ':' << ValueTypeName(formula.temporaries[op.index]);
        }
        break;
    case OPERAND_NONE: break;
    default: out << "?"; break;
    }
}

} // namespace

std::string ListCode(const CompiledFormula& formula)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart; 0.1 is listed as
    // 0.10000000000000001.
    out.precision(17);
    for (std::size_t k = 0; k < formula.code.size(); ++k) {
        const Instruction& ins = formula.code[k];
        out << k << ": " << OpCodeName(ins.opcode);
        // Becomes a comma after the first printed operand, so an instruction with a single
        // operand, such as STORE, gets no stray comma.
        const char* separator = " ";
        for (const Operand* op : {&ins.first, &ins.second, &ins.third}) {
            if (op->kind == OPERAND_NONE) {
                continue;
            }
            out << separator;
            ListOperand(out, formula, *op);
            separator = ", ";
        }
        out << '\n';
    }
    return out.str();
}

} // namespace Tessaryn
