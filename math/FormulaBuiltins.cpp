#include "math/FormulaBuiltins.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessaryn {

namespace {

double Ln(double x) { return x > 0.0 ? std::log(x) : 0.0; }
double Exp(double x) { return std::exp(x); }
double Log10(double x) { return x > 0.0 ? std::log10(x) : 0.0; }
double Sqrt(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }
double Norm(double x) { return x; }
double Abs(double x) { return std::fabs(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }

constexpr BuiltinInfo kBuiltins[FUNCTION_COUNT] = {
    {"ln", 1, Ln, false, true},
    {"exp", 1, Exp, false, true},
    {"freq", 1, nullptr, true, true},
    {"duty", 1, nullptr, true, true},
    {"log", 1, Log10, false, true},
    {"derivative", 1, nullptr, true, true},
    {"integral", 1, nullptr, true, true},
    {"sqrt", 1, Sqrt, false, true},
    {"norm", 1, Norm, false, true},
    {"abs", 1, Abs, false, true},
    {"sin", 1, Sin, false, true},
    {"cos", 1, Cos, false, true},
    {"tan", 1, Tan, false, true},
    {"sinh", 1, Sinh, false, true},
    {"cosh", 1, Cosh, false, true},
    {"tanh", 1, Tanh, false, true},
    {"asin", 1, Asin, false, true},
    {"acos", 1, Acos, false, true},
    {"atan", 1, Atan, false, true},
    {"min", 1, nullptr, false, false},
    {"max", 1, nullptr, false, false},
    {"average", 1, nullptr, false, false},
    {"peak", 1, nullptr, false, false},
    {"HighPass", 2, nullptr, false, false},
    {"LowPass", 2, nullptr, false, false},
    {"BandPass", 3, nullptr, false, false},
    {"BandStop", 3, nullptr, false, false},
};

struct Band {
    double low;
    double high;
};

Band BandOf(double max, double min)
{
    const double mid = (max + min) * 0.5;
    const double band = std::fabs(max - min) * 0.05;
    return {mid - band, mid + band};
}

// One scan of a whole history as the running functions define it. Returns true at the
// second rising crossing, with the times of the first rising crossing, the last falling
// crossing and the second rising crossing.
bool ScanCrossings(const std::vector<double>& v, double dt, double& rise1, double& fall,
                   double& rise2)
{
    if (v.empty()) {
        return false;
    }
    const auto [max, min] = HistoryMinMax(v);
    const Band b = BandOf(max, min);
    bool seenLow = false;
    bool seenHigh = false;
    bool haveFirst = false;
    rise1 = 0.0;
    fall = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = dt * static_cast<double>(i);
        if (v[i] < b.low) {
            seenLow = true;
        }
        if (v[i] > b.high) {
            seenHigh = true;
        }
        if (v[i] < b.low && seenHigh) {
            seenHigh = false;
            fall = t;
        }
        if (v[i] > b.high && seenLow) {
            if (haveFirst) {
                rise2 = t;
                return true;
            }
            haveFirst = true;
            rise1 = t;
            seenLow = false;
        }
    }
    return false;
}

// Fan-out of the crossing index: each level holds the minimum and maximum of groups of
// kFan entries of the level below.
constexpr unsigned kShift = 4;
constexpr std::size_t kFan = std::size_t{1} << kShift;
constexpr std::size_t kMask = kFan - 1;

bool SameThreshold(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

const BuiltinInfo& GetBuiltin(int id)
{
    return kBuiltins[id];
}

void InitBuiltins()
{
}

std::pair<double, double> HistoryMinMax(const std::vector<double>& values)
{
    if (values.empty()) {
        return {0.0, 0.0};
    }
    double max = values[0];
    double min = values[0];
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] > max) {
            max = values[i];
        } else if (values[i] < min) {
            min = values[i];
        }
    }
    return {max, min};
}

double FormulaFrequency(const std::vector<double>& values, double dt)
{
    double rise1 = 0.0, fall = 0.0, rise2 = 0.0;
    if (!ScanCrossings(values, dt, rise1, fall, rise2)) {
        return 0.0;
    }
    return 1.0 / (rise2 - rise1);
}

double FormulaDutyCycle(const std::vector<double>& values, double dt)
{
    double rise1 = 0.0, fall = 0.0, rise2 = 0.0;
    if (!ScanCrossings(values, dt, rise1, fall, rise2)) {
        return 0.0;
    }
    return (fall - rise1) * 100.0 / (rise2 - rise1);
}

// ---- CrossingIndex ----

CrossingIndex::CrossingIndex(std::size_t capacity)
{
    values_.reserve(capacity);
    BuildLevels(std::max<std::size_t>(capacity, kFan));
}

void CrossingIndex::BuildLevels(std::size_t capacity)
{
    capacity_ = capacity;
    minLevels_.clear();
    maxLevels_.clear();
    for (std::size_t n = (capacity + kMask) / kFan;; n = (n + kMask) / kFan) {
        minLevels_.emplace_back(n, std::numeric_limits<double>::infinity());
        maxLevels_.emplace_back(n, -std::numeric_limits<double>::infinity());
        if (n == 1) {
            break;
        }
    }
    for (std::size_t i = 0; i < values_.size(); ++i) {
        AddToLevels(i, values_[i]);
    }
}

void CrossingIndex::AddToLevels(std::size_t index, double value)
{
    if (std::isnan(value)) {
        return; // a NaN never lies below or above a threshold
    }
    std::size_t node = index;
    for (std::size_t level = 0; level < minLevels_.size(); ++level) {
        node >>= kShift;
        double& lo = minLevels_[level][node];
        double& hi = maxLevels_[level][node];
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
}

void CrossingIndex::Append(double value)
{
    values_.push_back(value);
    if (values_.size() > capacity_) {
        BuildLevels(capacity_ * 2);
    } else {
        AddToLevels(values_.size() - 1, value);
    }
}

template <bool Below>
std::size_t CrossingIndex::First(std::size_t from, double x) const
{
    const auto hit = [x](double v) { return Below ? v < x : v > x; };
    const auto& levels = Below ? minLevels_ : maxLevels_;
    const std::size_t n = values_.size();
    // Nodes of level L cover 16^(L+1) values; only the ones holding appended values count.
    const auto used = [&](std::size_t level) {
        const std::size_t span = std::size_t{1} << (kShift * (level + 1));
        return std::min(levels[level].size(), (n + span - 1) / span);
    };
    const auto descend = [&](std::size_t level, std::size_t node) {
        // The node holds a match; walk down to the first matching value.
        for (std::size_t l = level + 1; l-- > 0;) {
            const std::size_t first = node * kFan;
            const std::size_t last = std::min(first + kFan, l == 0 ? n : used(l - 1));
            for (node = first; node < last; ++node) {
                if (hit(l == 0 ? values_[node] : levels[l - 1][node])) {
                    break;
                }
            }
        }
        return node;
    };

    if (from >= n) {
        return npos;
    }
    const std::size_t end0 = std::min(n, (from | kMask) + 1);
    for (std::size_t i = from; i < end0; ++i) {
        if (hit(values_[i])) {
            return i;
        }
    }
    std::size_t pos = from;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        pos = (pos >> kShift) + 1;
        const std::size_t count = used(level);
        if (pos >= count) {
            return npos;
        }
        const std::size_t end = std::min(count, (pos | kMask) + 1);
        for (std::size_t node = pos; node < end; ++node) {
            if (hit(levels[level][node])) {
                return descend(level, node);
            }
        }
        pos = end - 1;
    }
    return npos;
}

std::size_t CrossingIndex::FirstBelow(std::size_t from, double x) const
{
    return First<true>(from, x);
}

std::size_t CrossingIndex::FirstAbove(std::size_t from, double x) const
{
    return First<false>(from, x);
}

// ---- RunningCrossings ----

RunningCrossings::RunningCrossings(std::size_t capacity) : index_(capacity)
{
}

void RunningCrossings::Append(double value)
{
    const std::size_t i = index_.size();
    index_.Append(value);
    if (i == 0) {
        max_ = min_ = value;
    } else if (value > max_) {
        max_ = value;
    } else if (value < min_) {
        min_ = value;
    }
    const Band b = BandOf(max_, min_);
    if (i == 0 || !SameThreshold(b.low, low_) || !SameThreshold(b.high, high_)) {
        low_ = b.low;
        high_ = b.high;
        Search();
    } else {
        Advance(i, value);
    }
}

void RunningCrossings::Advance(std::size_t index, double value)
{
    switch (phase_) {
    case 0:
        if (value < low_) {
            phase_ = 1;
        }
        break;
    case 1:
        if (value > high_) {
            firstRise_ = index;
            phase_ = 2;
        }
        break;
    case 2:
        if (value < low_) {
            fall_ = index;
            phase_ = 3;
        }
        break;
    case 3:
        if (value > high_) {
            secondRise_ = index;
            phase_ = 4;
        }
        break;
    default: break;
    }
}

void RunningCrossings::Search()
{
    // The crossings are: the first value below the band, the first value above it after
    // that (first rise), the next value below (fall) and the next value above (second rise).
    phase_ = 0;
    const std::size_t low1 = index_.FirstBelow(0, low_);
    if (low1 == CrossingIndex::npos) {
        return;
    }
    phase_ = 1;
    firstRise_ = index_.FirstAbove(low1 + 1, high_);
    if (firstRise_ == CrossingIndex::npos) {
        return;
    }
    phase_ = 2;
    fall_ = index_.FirstBelow(firstRise_ + 1, low_);
    if (fall_ == CrossingIndex::npos) {
        return;
    }
    phase_ = 3;
    secondRise_ = index_.FirstAbove(fall_ + 1, high_);
    if (secondRise_ == CrossingIndex::npos) {
        return;
    }
    phase_ = 4;
}

double RunningCrossings::Frequency(double dt) const
{
    if (phase_ != 4) {
        return 0.0;
    }
    const double rise1 = dt * static_cast<double>(firstRise_);
    const double rise2 = dt * static_cast<double>(secondRise_);
    return 1.0 / (rise2 - rise1);
}

double RunningCrossings::DutyCycle(double dt) const
{
    if (phase_ != 4) {
        return 0.0;
    }
    const double rise1 = dt * static_cast<double>(firstRise_);
    const double fall = dt * static_cast<double>(fall_);
    const double rise2 = dt * static_cast<double>(secondRise_);
    return (fall - rise1) * 100.0 / (rise2 - rise1);
}

} // namespace Tessaryn
