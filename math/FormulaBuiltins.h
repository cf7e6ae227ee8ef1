#pragma once
// The built-in functions of the formula language.
//
// Every function takes one argument and returns a double. Four of them look at the history
// of their argument within one evaluation (samples 0..s of the current frame): freq, duty,
// derivative and integral. Each call site keeps its own history, so derivative(A) +
// derivative(B) differentiates both channels. The names min, max, average, peak and the four
// filters belong to the language but have no implementation; the compiler rejects them.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Tessaryn {

enum FunctionId : int {
    FN_LN = 0,
    FN_EXP = 1,
    FN_FREQ = 2,
    FN_DUTY = 3,
    FN_LOG = 4,
    FN_DERIVATIVE = 5,
    FN_INTEGRAL = 6,
    FN_SQRT = 7,
    FN_NORM = 8,
    FN_ABS = 9,
    FN_SIN = 10,
    FN_COS = 11,
    FN_TAN = 12,
    FN_SINH = 13,
    FN_COSH = 14,
    FN_TANH = 15,
    FN_ASIN = 16,
    FN_ACOS = 17,
    FN_ATAN = 18,
    FN_MIN = 19,
    FN_MAX = 20,
    FN_AVERAGE = 21,
    FN_PEAK = 22,
    FN_HIGHPASS = 23,
    FN_LOWPASS = 24,
    FN_BANDPASS = 25,
    FN_BANDSTOP = 26,
    FUNCTION_COUNT = 27,
};

using BuiltinFunction = double (*)(double);

struct BuiltinInfo {
    const char* name;
    int arity;
    BuiltinFunction function; // null for the history functions and the unavailable ones
    bool history;             // freq, duty, derivative, integral
    bool available;           // false for min, max, average, peak and the filters
};

// The entry of a function id (0-26).
const BuiltinInfo& GetBuiltin(int id);

// Kept for the callers, which call it once before their first evaluation. The tables are
// constant data, so calling it is optional and harmless.
void InitBuiltins();

// Maximum and minimum of the values, both starting at the first one; a later value raises
// the maximum when greater, otherwise lowers the minimum when smaller. An empty history
// gives (0, 0).
std::pair<double, double> HistoryMinMax(const std::vector<double>& values);

// Frequency and duty cycle (percent) of a whole history, scanning it once; dt is the time
// between two values. 0 until two rising crossings of the 5 % band around the middle of the
// range have been seen.
double FormulaFrequency(const std::vector<double>& values, double dt);
double FormulaDutyCycle(const std::vector<double>& values, double dt);

// Minimum and maximum search over an append-only sequence: finds the first value after a
// position that lies below or above a threshold in logarithmic time.
class CrossingIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit CrossingIndex(std::size_t capacity);
    void Append(double value);
    std::size_t size() const { return values_.size(); }
    // First index in [from, size) whose value is < x (> x), or npos. NaN values never match.
    std::size_t FirstBelow(std::size_t from, double x) const;
    std::size_t FirstAbove(std::size_t from, double x) const;

private:
    template <bool Below>
    std::size_t First(std::size_t from, double x) const;
    void BuildLevels(std::size_t capacity);
    void AddToLevels(std::size_t index, double value);

    std::size_t capacity_ = 0; // values the levels cover; they grow by doubling
    std::vector<double> values_;
    std::vector<std::vector<double>> minLevels_; // min and max of groups of the level below
    std::vector<std::vector<double>> maxLevels_;
};

// freq and duty of the growing history of one call site. Append(v) gives the same result as
// FormulaFrequency / FormulaDutyCycle over all values appended so far, without rescanning
// the history: the crossings are only searched again when the band moves.
class RunningCrossings {
public:
    explicit RunningCrossings(std::size_t capacity);
    void Append(double value);
    double Frequency(double dt) const;
    double DutyCycle(double dt) const;

private:
    void Advance(std::size_t index, double value);
    void Search();

    CrossingIndex index_;
    double max_ = 0.0;
    double min_ = 0.0;
    double low_ = 0.0;
    double high_ = 0.0;
    int phase_ = 0; // 0 no low yet, 1 low seen, 2 first rise, 3 low after it, 4 second rise
    std::size_t firstRise_ = 0;
    std::size_t fall_ = 0;
    std::size_t secondRise_ = 0;
};

// derivative and integral keep the last two values of their argument.
struct LastTwo {
    double previous = 0.0;
    double last = 0.0;
    int count = 0; // values appended so far, at most 2

    void Append(double value)
    {
        previous = last;
        last = value;
        count = count < 2 ? count + 1 : 2;
    }
};

} // namespace Tessaryn
