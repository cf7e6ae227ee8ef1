#pragma once
// Three-address code of the formula language: typed values, operands, the instruction set,
// the compiled formula that the registry stores and the compile context that the parser
// fills.
//
// Every operation makes a new temporary whose type follows from its operands at compile
// time (PromoteType), so the interpreter never has to decide a type while it runs.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tessaryn {

enum ValueType : std::uint8_t {
    VALUE_INT = 0,    // 32-bit signed int
    VALUE_FLOAT = 1,  // 32-bit float
    VALUE_DOUBLE = 2, // 64-bit double
};

const char* ValueTypeName(ValueType type);

// A constant (or, in hand-built code, any value) together with its type.
struct TypedValue {
    ValueType type = VALUE_INT;
    std::int32_t i = 0;
    float f = 0.0f;
    double d = 0.0;

    static TypedValue Int(std::int32_t value);
    static TypedValue Float(float value);
    static TypedValue Double(double value);
    double AsDouble() const;
    // Same type and, for that type, the same value (doubles compare exactly).
    bool operator==(const TypedValue& other) const;
};

enum OperandKind : std::uint8_t {
    OPERAND_CONSTANT = 0, // index into the constant pool
    OPERAND_CHANNEL = 1,  // data row 0-4 of the data block, read at the current sample
    OPERAND_TEMP = 2,     // index into the temporaries
    OPERAND_NONE = 3,     // no operand
};

struct Operand {
    OperandKind kind = OPERAND_NONE;
    std::int32_t index = 0;

    bool operator==(const Operand&) const = default;
};

enum OpCode : std::uint16_t {
    OP_MOV = 0,     // source, destination
    OP_NEG = 1,     // source, destination
    OP_POW = 2,     // left, right, destination
    OP_MUL = 3,
    OP_DIV = 4,     // a zero divisor gives 0
    OP_ADD = 5,
    OP_SUB = 6,
    OP_LOAD = 7,    // channel, index offset, destination (0 outside the data)
    OP_PUSHARG = 8, // argument for the next CALL
    OP_CALL = 9,    // function id (int constant), argument count (int constant), destination
    OP_STORE = 10,  // value written to the output as float
    OP_HALT = 11,   // end of one sample's code
};

const char* OpCodeName(std::uint16_t opcode);

struct Instruction {
    std::uint16_t opcode = OP_HALT;
    Operand first;
    Operand second;
    Operand third;

    bool operator==(const Instruction&) const = default;
};

// The part of a compile result that outlives the compile; the registry keeps one per math
// channel. Constants and code are read-only while formulas run; every evaluation makes its
// own storage for the temporaries.
struct CompiledFormula {
    std::set<std::string> channelNames; // "A", "B", "C", "D", "T" as they occur
    std::vector<TypedValue> constants;  // the constant pool
    std::vector<ValueType> temporaries; // type of each temporary, in order of creation
    std::vector<Instruction> code;

    bool empty() const { return code.empty(); }
    bool operator==(const CompiledFormula&) const = default;
};

// Type of a binary operation's result: int with int gives int, float with float gives
// float, every other pair gives double.
ValueType PromoteType(ValueType left, ValueType right);

// The compiler's working state, reset at the start of every compile.
class CompileContext {
public:
    void Reset();

    // Interns a constant: an existing entry of the same type and value is reused.
    Operand InternInt(std::int32_t value);
    Operand InternDouble(double value);
    Operand NewTemporary(ValueType type);
    void EmitInstruction(std::uint16_t opcode, Operand first, Operand second = {},
                         Operand third = {});
    void AddChannelName(const std::string& name) { result_.channelNames.insert(name); }

    const CompiledFormula& Result() const { return result_; }

private:
    Operand Intern(const TypedValue& wanted);

    CompiledFormula result_;
    // Position of each constant in the pool by (type, bits), so that interning stays fast
    // for formulas with many literals.
    std::map<std::pair<int, std::uint64_t>, std::int32_t> constantIndex_;
};

// A readable listing of the code, one instruction per line ("3: MUL B, c0=int 2, t0:double").
// Channels are shown by name, constants by pool index and value, temporaries by index and
// type.
std::string ListCode(const CompiledFormula& formula);

} // namespace Tessaryn
