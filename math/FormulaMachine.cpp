/*
 * Evaluates a compiled formula over a block of samples, many samples per instruction instead of
 * one sample at a time. Construction turns the instruction list into steps: each instruction is
 * checked once, gets a kernel instantiated for its operand types, and has its temporaries mapped
 * to a small set of typed registers. Run then cuts the block into chunks and takes each chunk
 * through all steps in order, from channel rows and constants through registers to the output.
 * Registers hold one chunk only, while the histories of derivative, integral, freq and duty carry
 * state from chunk to chunk, so chunks must run in ascending order.
 */
#include "math/FormulaMachine.h"

#include "core/NumericConversions.h"
#include "math/FormulaBuiltins.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Tessaryn {

// Converting a double beyond the float range is undefined in plain C++. With IEC 559 types it
// gives infinity, which StoreResult tests for and StoreKernelOf passes on.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the interpreter relies on IEEE float and double");

namespace {

// Also the length of kZeroRow, so no chunk may be longer than this.
constexpr std::size_t kMaxBlock = 512;
// Registers times block length stays below this many values.
constexpr std::size_t kRegisterBudget = std::size_t{1} << 16;

// Stands in for a channel without data. Resolve hands out its start for every chunk, which works
// because a kernel reads at most one chunk length from it.
alignas(64) const float kZeroRow[kMaxBlock] = {};

// ---- value conversions with defined results ----

// Result of an operation stored into a destination of type T.
template <class T>
T StoreResult(double value)
{
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return TruncateSaturate<std::int32_t>(value); // NaN gives 0
    } else if constexpr (std::is_same_v<T, float>) {
        const float f = static_cast<float>(value);
        // NaN and both infinities become positive FLT_MAX: 10^39 as a power result overflows float
        // and is stored as about 3.4e38. The double branch below keeps non-finite values.
        return std::isfinite(f) ? f : FLT_MAX;
    } else {
        return value;
    }
}

// Two ints stay int and two floats stay float; every other pair is computed in double, int with
// float included. This has to agree with PromoteType, which Plan compares with the destination's
// type: the kernels write through void pointers, so a mismatch would put doubles into a register
// sized for floats.
template <class TA, class TB>
using Promoted = std::conditional_t<std::is_same_v<TA, TB> && !std::is_same_v<TA, double>, TA,
                                    double>;

// ---- operations ----

struct AddOp {
    template <class T>
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, std::int32_t>) {
            // Signed overflow is undefined, so the sum is formed in unsigned arithmetic and wraps:
            // INT_MAX + 1 gives INT_MIN.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                             static_cast<std::uint32_t>(b));
        } else {
            return a + b;
        }
    }
};

struct SubOp {
    template <class T>
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, std::int32_t>) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                             static_cast<std::uint32_t>(b));
        } else {
            return a - b;
        }
    }
};

struct MulOp {
    template <class T>
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, std::int32_t>) {
            // Wraps like the sum, keeping the low 32 bits: 65536 * 65536 gives 0.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) *
                                             static_cast<std::uint32_t>(b));
        } else {
            return a * b;
        }
    }
};

struct DivOp {
    template <class T>
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, std::int32_t>) {
            // An integer division by zero is undefined in C++, so it is given the result 0 here,
            // as in the floating-point branch.
            if (b == 0) {
                return 0;
            }
            if (b == -1) {
                return SubOp::Apply<std::int32_t>(0, a); // INT_MIN / -1 wraps to INT_MIN
            }
            return a / b;
        } else {
            // The comparison matches -0.0 too, so x/0 and 0/0 are 0 rather than infinity or NaN. A
            // NaN divisor is not equal to 0 and goes through the division.
            return b == T(0) ? T(0) : a / b;
        }
    }
};

using BinaryKernel = void (*)(const void*, const void*, void*, std::size_t);
using UnaryKernel = void (*)(const void*, void*, std::size_t);
using LoadKernel = void (*)(const float* row, std::int64_t start, std::int64_t count,
                            const void* index, float* out, std::size_t len);
using StoreKernel = void (*)(const void*, float*, std::size_t);
using WidenKernel = void (*)(const void*, double*, std::size_t);

// A scalar operand (a constant) is read at [0], an array operand at [i].
template <bool Scalar, class T>
inline T At(const T* p, std::size_t i)
{
    return p[Scalar ? 0 : i];
}

// The void pointers let all instances share one function type, so a step can hold any of them. The
// caller must pass buffers of exactly the types the instance was selected for; nothing is checked
// here. SA and SB are compile-time flags, which keeps the constant-or-array decision out of the
// loop.
template <class Op, class TA, class TB, bool SA, bool SB>
void ArithmeticKernel(const void* a, const void* b, void* d, std::size_t n)
{
    using TD = Promoted<TA, TB>;
    const TA* pa = static_cast<const TA*>(a);
    const TB* pb = static_cast<const TB*>(b);
    TD* pd = static_cast<TD*>(d);
    for (std::size_t i = 0; i < n; ++i) {
        // Both operands are converted before the operation, so int 1 / int 2 is 0, while int 1 /
        // float 2 is computed in double and gives 0.5. Element i is read before it is written, so
        // the destination may be the same register as an operand.
        pd[i] = Op::template Apply<TD>(static_cast<TD>(At<SA>(pa, i)),
                                       static_cast<TD>(At<SB>(pb, i)));
    }
}

// Unlike the arithmetic kernels, the result type is a parameter of its own: the power is always
// computed in double and StoreResult then narrows it to the destination's type.
template <class TD, class TA, class TB, bool SA, bool SB>
void PowerKernel(const void* a, const void* b, void* d, std::size_t n)
{
    const TA* pa = static_cast<const TA*>(a);
    const TB* pb = static_cast<const TB*>(b);
    TD* pd = static_cast<TD*>(d);
    // Only a constant exponent can be tested once for the whole chunk; an array exponent may
    // differ from sample to sample and takes the general loop.
    if constexpr (SB) {
        // x^2, the most common power, is one exact multiplication: pow(x, 2) is x*x
        // correctly rounded, also for zeros, infinities and NaN.
        if (static_cast<double>(pb[0]) == 2.0) {
            for (std::size_t i = 0; i < n; ++i) {
                const double x = static_cast<double>(At<SA>(pa, i));
                pd[i] = StoreResult<TD>(x * x);
            }
            return;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        pd[i] = StoreResult<TD>(std::pow(static_cast<double>(At<SA>(pa, i)),
                                         static_cast<double>(At<SB>(pb, i))));
    }
}

// A struct with a static Run, not a function template, because SelectByType takes the kernel as a
// template template parameter, which only a class template can be.
template <class T, bool S>
struct MoveKernel {
    static void Run(const void* a, void* d, std::size_t n)
    {
        const T* pa = static_cast<const T*>(a);
        T* pd = static_cast<T*>(d);
        for (std::size_t i = 0; i < n; ++i) {
            pd[i] = At<S>(pa, i);
        }
    }
};

template <class T, bool S>
struct NegateKernel {
    static void Run(const void* a, void* d, std::size_t n)
    {
        const T* pa = static_cast<const T*>(a);
        T* pd = static_cast<T*>(d);
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<T, std::int32_t>) {
                pd[i] = SubOp::Apply<T>(0, At<S>(pa, i)); // wraps: -INT_MIN is INT_MIN
            } else {
                pd[i] = -At<S>(pa, i); // -0.0 for 0.0
            }
        }
    }
};

// Fractions are cut off toward zero: an offset of 2.9 reads 2 samples ahead and -1.7 reads 1
// sample back.
template <class T>
std::int64_t IndexOffset(T value)
{
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return value;
    } else {
        return TruncateSaturate<std::int32_t>(value); // toward zero; NaN gives 0
    }
}

// Reads row[start + i + offset], 0 outside [0, count) or without a row. The position is
// computed in 64 bits, so no offset can overflow it.
template <class TI, bool SI>
void LoadKernelOf(const float* row, std::int64_t start, std::int64_t count, const void* index,
                  float* out, std::size_t len)
{
    const TI* pi = static_cast<const TI*>(index);
    for (std::size_t i = 0; i < len; ++i) {
        // The row is the whole channel and start is the position of the chunk in it, so an offset
        // can reach into neighbouring chunks: with start 512, i 0 and offset -1 this reads
        // row[511].
        const std::int64_t pos = start + static_cast<std::int64_t>(i) + IndexOffset(At<SI>(pi, i));
        out[i] = (row && pos >= 0 && pos < count) ? row[pos] : 0.0f;
    }
}

// Writes to the output row, which is always float. Ints above 2^24 may be rounded (16777217
// becomes 16777216), and non-finite values pass unchanged, without the FLT_MAX replacement of
// StoreResult.
template <class T, bool S>
struct StoreKernelOf {
    static void Run(const void* v, float* out, std::size_t n)
    {
        const T* pv = static_cast<const T*>(v);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(At<S>(pv, i)); // IEEE: beyond the float range gives inf
        }
    }
};

// Prepares call arguments, since the built-in functions work on doubles. Int and float convert
// exactly; a constant is repeated over the whole chunk so that RunCall can treat it as an array.
template <class T, bool S>
struct WidenKernelOf {
    static void Run(const void* v, double* out, std::size_t n)
    {
        const T* pv = static_cast<const T*>(v);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<double>(At<S>(pv, i));
        }
    }
};

// ---- selection of a kernel instance by run-time types ----

template <class F>
decltype(auto) VisitType(ValueType type, F&& f)
{
    // Turns a run-time type into a template argument by calling the matching instance of f. All
    // three instances must return the same type. Any value other than int and float is taken as
    // double.
    switch (type) {
    case VALUE_INT: return f.template operator()<std::int32_t>();
    case VALUE_FLOAT: return f.template operator()<float>();
    default: return f.template operator()<double>();
    }
}

template <class F>
decltype(auto) VisitScalar(bool scalar, F&& f)
{
    return scalar ? f.template operator()<true>() : f.template operator()<false>();
}

// Nested visits pick one of 36 instances (3 x 3 types, 2 x 2 scalar flags). This happens once per
// instruction during planning, so the sample loops have no type switch.
template <class Op>
BinaryKernel SelectArithmetic(ValueType ta, ValueType tb, bool sa, bool sb)
{
    return VisitType(ta, [&]<class TA>() {
        return VisitType(tb, [&]<class TB>() {
            return VisitScalar(sa, [&]<bool SA>() {
                return VisitScalar(sb, [&]<bool SB>() -> BinaryKernel {
                    return &ArithmeticKernel<Op, TA, TB, SA, SB>;
                });
            });
        });
    });
}

// The destination type is visited as well, which makes 108 instances, because a power may be
// stored in a type other than the promoted one.
BinaryKernel SelectPower(ValueType td, ValueType ta, ValueType tb, bool sa, bool sb)
{
    return VisitType(td, [&]<class TD>() {
        return VisitType(ta, [&]<class TA>() {
            return VisitType(tb, [&]<class TB>() {
                return VisitScalar(sa, [&]<bool SA>() {
                    return VisitScalar(sb, [&]<bool SB>() -> BinaryKernel {
                        return &PowerKernel<TD, TA, TB, SA, SB>;
                    });
                });
            });
        });
    });
}

template <template <class, bool> class Kernel, class Fn>
Fn SelectByType(ValueType type, bool scalar)
{
    return VisitType(type, [&]<class T>() {
        return VisitScalar(scalar, [&]<bool S>() -> Fn { return &Kernel<T, S>::Run; });
    });
}

// ---- the plan ----

struct Ref {
    enum Kind : std::uint8_t { Channel, Constant, Register };
    // The defaults matter: a step with a single operand leaves the other Ref as a Constant, so the
    // register scans in Plan and AllocateRegisters pass over it.
    Kind kind = Constant;
    ValueType type = VALUE_INT;
    std::int32_t index = 0; // data row, constant index, or temporary (then register) index
};

// One planned instruction. Only the kernel pointer belonging to kind is set, and the fields a kind
// doesn't use keep their defaults; a Store keeps dest at -1, which both planning passes read as
// "writes no register".
struct Step {
    enum Kind : std::uint8_t { Binary, Unary, Load, Call, Store };
    Kind kind = Store;
    BinaryKernel binary = nullptr;
    UnaryKernel unary = nullptr;
    LoadKernel load = nullptr;
    StoreKernel store = nullptr;
    WidenKernel widen = nullptr;
    Ref a;
    Ref b;
    std::int32_t dest = -1;     // temporary, then register
    std::int32_t row = 0;       // Load: data row
    std::int32_t function = 0;  // Call: function id
    std::int32_t history = -1;  // Call: index of the call site's history
};

// One register: storage for one chunk of a single type. Only the vector matching type is filled,
// the other two stay empty.
struct RegisterFile {
    ValueType type;
    std::vector<std::int32_t> i;
    std::vector<float> f;
    std::vector<double> d;

    void Allocate(std::size_t n)
    {
        switch (type) {
        case VALUE_INT: i.assign(n, 0); break;
        case VALUE_FLOAT: f.assign(n, 0.0f); break;
        case VALUE_DOUBLE: d.assign(n, 0.0); break;
        }
    }
    void* Data()
    {
        switch (type) {
        case VALUE_INT: return i.data();
        case VALUE_FLOAT: return f.data();
        default: return d.data();
        }
    }
};

} // namespace

// derivative and integral over a block: 0 until two values are in, then f(previous, last).
// Past the first samples of a frame each result needs only the value before it, so the loop
// runs without the history's bookkeeping; the history keeps the block's last two values.
template <class F>
void RunLastTwo(LastTwo& h, const double* x, double* out, std::size_t len, F f)
{
    // Warm-up, one value at a time. With an empty history and x = 1, 3, 6 it gives 0 and f(1, 3);
    // the code after the loop gives f(3, 6).
    std::size_t i = 0;
    for (; i < len && h.count < 2; ++i) {
        h.Append(x[i]);
        out[i] = h.count < 2 ? 0.0 : f(h.previous, h.last);
    }
    // The chunk ended during warm-up. Append has already updated the history, and x[i] below would
    // be past the end.
    if (i == len) {
        return;
    }
    // The first sample after warm-up pairs with the last value in the history, which may come from
    // the previous chunk.
    out[i] = f(h.last, x[i]);
    // x[k - 1] is read after out[k - 1] was written, so x and out must be different buffers.
    // RunCall ensures this by going through the scratch row when they would coincide.
    for (std::size_t k = i + 1; k < len; ++k) {
        out[k] = f(x[k - 1], x[k]);
    }
    // Must come before h.last is overwritten: when just one sample was left, the new previous
    // value is the old last one.
    h.previous = len - i >= 2 ? x[len - 2] : h.last;
    h.last = x[len - 1];
}

// The formula is held by reference and must outlive the machine; the data block is copied as a
// struct. The histories are created while planning and Run does not reset them.
struct FormulaMachine::Impl {
    const CompiledFormula& formula;
    FormulaDataBlock block;
    bool valid = false;
    std::vector<Step> steps;
    std::vector<RegisterFile> registers;
    std::size_t blockLength = kMaxBlock;
    std::vector<double> scratch;
    std::vector<LastTwo> lastTwo;                       // derivative, integral call sites
    std::vector<RunningCrossings> crossings;            // freq, duty call sites

    Impl(const CompiledFormula& f, const FormulaDataBlock& b) : formula(f), block(b)
    {
        valid = Plan();
    }

    // Runs once, from the constructor. When it returns false, the steps gathered so far are never
    // executed, as Run checks valid first.
    bool Plan();
    bool ReadOperand(const Operand& op, Ref& ref, const std::vector<char>& defined) const;
    void AllocateRegisters(const std::vector<std::int32_t>& lastUse);
    const void* Resolve(const Ref& ref, std::size_t start);
    void RunCall(const Step& step, std::size_t start, std::size_t len);
    bool Run();
};

// Translates an operand into a Ref, or refuses it. At this stage a Register ref still holds the
// temporary's number; AllocateRegisters replaces it later.
bool FormulaMachine::Impl::ReadOperand(const Operand& op, Ref& ref,
                                       const std::vector<char>& defined) const
{
    switch (op.kind) {
    case OPERAND_CONSTANT:
        if (op.index < 0 || static_cast<std::size_t>(op.index) >= formula.constants.size()) {
            return false;
        }
        ref = {Ref::Constant, formula.constants[op.index].type, op.index};
        return true;
    case OPERAND_CHANNEL:
        if (op.index < 0 || op.index > 4) {
            return false;
        }
        ref = {Ref::Channel, VALUE_FLOAT, op.index};
        return true;
    case OPERAND_TEMP:
        // A temporary must have been written by an earlier instruction. Without that check
        // AllocateRegisters would find no register for it and leave the index at -1.
        if (op.index < 0 || static_cast<std::size_t>(op.index) >= formula.temporaries.size() ||
            !defined[op.index]) {
            return false;
        }
        ref = {Ref::Register, formula.temporaries[op.index], op.index};
        return true;
    default: return false;
    }
}

// Checks the code and turns it into steps. The checks are those the instructions make
// while they run, done once: operand kinds and types, the destination's type, the argument
// list of each call. Code from the compiler always passes.
bool FormulaMachine::Impl::Plan()
{
    const auto& temps = formula.temporaries;
    std::vector<char> defined(temps.size(), 0);
    std::vector<std::int32_t> lastUse(temps.size(), -1);
    std::vector<Ref> pending;
    // The code must reach an OP_HALT to be accepted; whatever follows it is not looked at.
    bool halted = false;

    const auto destination = [&](const Operand& op, Step& step) {
        if (op.kind != OPERAND_TEMP || op.index < 0 ||
            static_cast<std::size_t>(op.index) >= temps.size()) {
            return false;
        }
        step.dest = op.index;
        return true;
    };

    for (const Instruction& ins : formula.code) {
        if (!pending.empty() && ins.opcode != OP_PUSHARG && ins.opcode != OP_CALL) {
            return false; // arguments must stand directly before their call
        }
        Step step;
        switch (ins.opcode) {
        case OP_MOV:
        case OP_NEG:
            // The order of the tests counts: destination sets step.dest only after a range check,
            // and only then may it index temps. The source is checked before the destination is
            // marked as defined, so a temporary can't supply its own first value.
            if (!ReadOperand(ins.first, step.a, defined) || !destination(ins.second, step) ||
                temps[step.dest] != step.a.type) {
                return false;
            }
            step.kind = Step::Unary;
            step.unary = ins.opcode == OP_MOV
                             ? SelectByType<MoveKernel, UnaryKernel>(step.a.type,
                                                                     step.a.kind == Ref::Constant)
                             : SelectByType<NegateKernel, UnaryKernel>(
                                   step.a.type, step.a.kind == Ref::Constant);
            break;
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_POW: {
            if (!ReadOperand(ins.first, step.a, defined) ||
                !ReadOperand(ins.second, step.b, defined) || !destination(ins.third, step)) {
                return false;
            }
            // Constants are the only scalar operands; channels and registers supply one value per
            // sample.
            const bool sa = step.a.kind == Ref::Constant;
            const bool sb = step.b.kind == Ref::Constant;
            step.kind = Step::Binary;
            if (ins.opcode == OP_POW) {
                step.binary = SelectPower(temps[step.dest], step.a.type, step.b.type, sa, sb);
                break;
            }
            // The kernel writes the promoted type, so the destination's register must have exactly
            // that type. Powers skip this test because their kernel is chosen by the destination.
            if (temps[step.dest] != PromoteType(step.a.type, step.b.type)) {
                return false;
            }
            switch (ins.opcode) {
            case OP_ADD: step.binary = SelectArithmetic<AddOp>(step.a.type, step.b.type, sa, sb); break;
            case OP_SUB: step.binary = SelectArithmetic<SubOp>(step.a.type, step.b.type, sa, sb); break;
            case OP_MUL: step.binary = SelectArithmetic<MulOp>(step.a.type, step.b.type, sa, sb); break;
            default: step.binary = SelectArithmetic<DivOp>(step.a.type, step.b.type, sa, sb); break;
            }
            break;
        }
        // The first operand names the row to index into, not a value to read, so it is
        // range-checked here and kept in step.row. The index expression goes into step.b, and the
        // result is always float.
        case OP_LOAD:
            if (ins.first.kind != OPERAND_CHANNEL || ins.first.index < 0 || ins.first.index > 4 ||
                !ReadOperand(ins.second, step.b, defined) || !destination(ins.third, step) ||
                temps[step.dest] != VALUE_FLOAT) {
                return false;
            }
            step.kind = Step::Load;
            step.row = ins.first.index;
            step.load = VisitType(step.b.type, [&]<class T>() {
                return VisitScalar(step.b.kind == Ref::Constant,
                                   [&]<bool S>() -> LoadKernel { return &LoadKernelOf<T, S>; });
            });
            break;
        case OP_PUSHARG: {
            Ref arg;
            if (!ReadOperand(ins.first, arg, defined)) {
                return false;
            }
            pending.push_back(arg);
            // A pushed argument makes no step of its own. The call copies it into step.a, so its
            // last use is recorded at the call and its register stays taken until then.
            continue;
        }
        case OP_CALL: {
            // The function id and the argument count come as int entries of the constant table, so
            // their value is fetched during planning.
            const auto intConstant = [&](const Operand& op, std::int32_t& value) {
                if (op.kind != OPERAND_CONSTANT || op.index < 0 ||
                    static_cast<std::size_t>(op.index) >= formula.constants.size() ||
                    formula.constants[op.index].type != VALUE_INT) {
                    return false;
                }
                value = formula.constants[op.index].i;
                return true;
            };
            std::int32_t id = 0;
            std::int32_t count = 0;
            if (!intConstant(ins.first, id) || !intConstant(ins.second, count) || id < 0 ||
                id >= FUNCTION_COUNT || !destination(ins.third, step) ||
                temps[step.dest] != VALUE_DOUBLE) {
                return false;
            }
            const BuiltinInfo& info = GetBuiltin(id);
            // Three counts must agree: the function's arity, the count given by the call and the
            // arguments actually pushed, all 1.
            if (!info.available || info.arity != 1 || count != 1 || pending.size() != 1) {
                return false;
            }
            step.kind = Step::Call;
            step.function = id;
            step.a = pending.front();
            pending.clear();
            step.widen = SelectByType<WidenKernelOf, WidenKernel>(step.a.type,
                                                                  step.a.kind == Ref::Constant);
            // Each call site gets a history of its own, so two derivatives in one formula don't
            // mix their samples. The step stores an index, since a pointer would dangle when the
            // vector grows.
            if (id == FN_DERIVATIVE || id == FN_INTEGRAL) {
                step.history = static_cast<std::int32_t>(lastTwo.size());
                lastTwo.emplace_back();
            } else if (id == FN_FREQ || id == FN_DUTY) {
                step.history = static_cast<std::int32_t>(crossings.size());
                crossings.emplace_back(block.count);
            }
            break;
        }
        case OP_STORE:
            if (!ReadOperand(ins.first, step.a, defined)) {
                return false;
            }
            step.kind = Step::Store;
            step.store = SelectByType<StoreKernelOf, StoreKernel>(step.a.type,
                                                                  step.a.kind == Ref::Constant);
            break;
        case OP_HALT: halted = true; break;
        default: return false;
        }
        if (halted) {
            break;
        }
        // The number this step is about to get. Later reads overwrite earlier ones, so lastUse
        // ends up with the last reading step, or -1 for a temporary that is never read.
        const auto index = static_cast<std::int32_t>(steps.size());
        for (const Ref* r : {&step.a, &step.b}) {
            if (r->kind == Ref::Register) {
                lastUse[r->index] = index;
            }
        }
        if (step.dest >= 0) {
            defined[step.dest] = 1;
        }
        steps.push_back(step);
    }
    if (!halted) {
        return false;
    }
    AllocateRegisters(lastUse);
    return true;
}

// Temporaries are written once and read once, so a few registers serve them all: a
// register is taken when its temporary is written and given back after its last read.
void FormulaMachine::Impl::AllocateRegisters(const std::vector<std::int32_t>& lastUse)
{
    // Maps each temporary to its current register, -1 while it has none. For t0 = A + B, t1 = C +
    // D, t2 = t0 * t1 the registers are 0, 1 and 2; after the third step 0 and 1 are free again
    // for later temporaries of their type.
    std::vector<std::int32_t> registerOf(formula.temporaries.size(), -1);
    // One pool per value type, indexed by the ValueType, because a register's storage has a fixed
    // type.
    std::vector<std::int32_t> freeRegisters[3];
    std::vector<std::int32_t> release;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        Step& step = steps[s];
        release.clear();
        for (Ref* r : {&step.a, &step.b}) {
            if (r->kind != Ref::Register) {
                continue;
            }
            // Kept aside because the next line overwrites the index with the register number,
            // while lastUse goes by temporary.
            const std::int32_t temp = r->index;
            r->index = registerOf[temp];
            if (lastUse[temp] == static_cast<std::int32_t>(s)) {
                release.push_back(temp);
            }
        }
        if (step.dest >= 0) {
            const std::int32_t temp = step.dest;
            // A temporary that still has a register is being rewritten before its last read and
            // keeps it. A new one takes its register before this step's operands are given back,
            // so it never shares one with them.
            if (registerOf[temp] < 0) {
                auto& pool = freeRegisters[formula.temporaries[temp]];
                if (pool.empty()) {
                    registerOf[temp] = static_cast<std::int32_t>(registers.size());
                    registers.push_back({formula.temporaries[temp], {}, {}, {}});
                } else {
                    registerOf[temp] = pool.back();
                    pool.pop_back();
                }
            }
            step.dest = registerOf[temp];
            if (lastUse[temp] <= static_cast<std::int32_t>(s)) {
                release.push_back(temp); // never read afterwards
            }
        }
        for (std::int32_t temp : release) {
            // A temporary can be listed twice, as in t0 * t0. The test keeps its register from
            // entering the pool twice and then serving two temporaries at once.
            if (registerOf[temp] >= 0) {
                freeRegisters[formula.temporaries[temp]].push_back(registerOf[temp]);
                registerOf[temp] = -1;
            }
        }
    }
    // Up to 128 registers allow the full 512 samples; with 200 registers it is 65536 / 200 = 327.
    // The inner maximum avoids a division by zero for a formula without registers, such as one
    // that stores a channel directly.
    blockLength = std::clamp<std::size_t>(kRegisterBudget / std::max<std::size_t>(registers.size(), 1),
                                          1, kMaxBlock);
    // A short block needs no longer registers. The length stays at least 1 even for an empty
    // block, as Run advances by it.
    blockLength = std::min<std::size_t>(blockLength, std::max<std::uint32_t>(block.count, 1));
    for (RegisterFile& r : registers) {
        r.Allocate(blockLength);
    }
    scratch.assign(blockLength, 0.0);
}

// Gives the address of an operand's data for the current chunk. Only channel rows are shifted by
// start: registers hold just this chunk and a constant is a single value. The data has the type
// ref.type, for which the step's kernel was selected.
const void* FormulaMachine::Impl::Resolve(const Ref& ref, std::size_t start)
{
    switch (ref.kind) {
    case Ref::Channel: {
        const float* row = block.rows[ref.index];
        return row ? row + start : kZeroRow; // a missing row reads as 0
    }
    case Ref::Constant: {
        const TypedValue& c = formula.constants[ref.index];
        switch (c.type) {
        case VALUE_INT: return &c.i;
        case VALUE_FLOAT: return &c.f;
        default: return &c.d;
        }
    }
    default: return registers[ref.index].Data();
    }
}

void FormulaMachine::Impl::RunCall(const Step& step, std::size_t start, std::size_t len)
{
    double* out = registers[step.dest].d.data();
    const double* x;
    const void* arg = Resolve(step.a, start);
    // The argument is used directly only if it is already an array of doubles apart from the
    // output; a constant has just one value and must be spread out first.
    if (step.a.type == VALUE_DOUBLE && step.a.kind != Ref::Constant && arg != out) {
        x = static_cast<const double*>(arg);
    } else {
        // Widened into the scratch row; also when hand-built code calls in place.
        step.widen(arg, scratch.data(), len);
        x = scratch.data();
    }
    const double dt = block.dt;
    // A history function appends each value to its call site's history, then reads it.
    const auto run = [&](auto& history, auto result) {
        for (std::size_t i = 0; i < len; ++i) {
            history.Append(x[i]);
            out[i] = result(history);
        }
    };
    switch (step.function) {
    case FN_DERIVATIVE:
        // With dt 0.001, previous 2 and last 5 this gives 3000.
        RunLastTwo(lastTwo[step.history], x, out, len,
                   [dt](double previous, double last) { return (last - previous) / dt; });
        break;
    case FN_INTEGRAL:
        // The trapezoid of the latest interval alone, not a running sum: with dt 0.001, previous 2
        // and last 5 it gives 0.0035.
        RunLastTwo(lastTwo[step.history], x, out, len,
                   [dt](double previous, double last) { return dt * (previous + last) * 0.5; });
        break;
    case FN_FREQ:
        // The result is taken after every Append, so each sample sees the crossings up to and
        // including itself.
        run(crossings[step.history], [dt](const RunningCrossings& h) { return h.Frequency(dt); });
        break;
    case FN_DUTY:
        run(crossings[step.history], [dt](const RunningCrossings& h) { return h.DutyCycle(dt); });
        break;
    case FN_NORM: std::copy(x, x + len, out); break;
    default: {
        const BuiltinFunction f = GetBuiltin(step.function).function;
        for (std::size_t i = 0; i < len; ++i) {
            out[i] = f(x[i]);
        }
        break;
    }
    }
}

// The order of the checks decides the result: a refused formula fails even for an empty block, and
// an empty block succeeds even without an output row.
bool FormulaMachine::Impl::Run()
{
    if (!valid) {
        return false;
    }
    const std::size_t n = block.count;
    if (n == 0) {
        return true;
    }
    if (!block.output) {
        return false;
    }
    // All steps finish one chunk before the next begins; 1200 samples run as 512, 512 and 176 when
    // the chunk length is 512. The output must not overlap a row that a Load reads, because later
    // chunks can look back at samples already written.
    for (std::size_t start = 0; start < n; start += blockLength) {
        const std::size_t len = std::min(blockLength, n - start);
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Binary:
                step.binary(Resolve(step.a, start), Resolve(step.b, start),
                            registers[step.dest].Data(), len);
                break;
            case Step::Unary:
                step.unary(Resolve(step.a, start), registers[step.dest].Data(), len);
                break;
            case Step::Load:
                // Gets the unshifted row and the full sample count, since its index can point
                // anywhere in the block, not just into this chunk.
                step.load(block.rows[step.row], static_cast<std::int64_t>(start),
                          static_cast<std::int64_t>(n), Resolve(step.b, start),
                          registers[step.dest].f.data(), len);
                break;
            case Step::Call: RunCall(step, start, len); break;
            case Step::Store: step.store(Resolve(step.a, start), block.output + start, len); break;
            }
        }
    }
    return true;
}

FormulaMachine::FormulaMachine(const CompiledFormula& formula, const FormulaDataBlock& block)
    : impl_(std::make_unique<Impl>(formula, block))
{
}

// Defined here because deleting through the unique_ptr needs the complete Impl.
FormulaMachine::~FormulaMachine() = default;

// Tells whether planning accepted the code; it says nothing about the output pointer, which Run
// checks itself.
bool FormulaMachine::IsValid() const
{
    return impl_->valid;
}

bool FormulaMachine::Run()
{
    return impl_->Run();
}

// Plans anew on each call, so every call starts with empty histories. False means a refused
// formula or a missing output row for a non-empty block.
bool RunFormula(const CompiledFormula& formula, const FormulaDataBlock& block)
{
    FormulaMachine machine(formula, block);
    return machine.Run();
}

} // namespace Tessaryn
