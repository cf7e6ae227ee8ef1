// Cost of evaluating math-channel formulas over a 1M-sample frame, in ns per sample, beside
// the same formulas in muparser (one Eval per sample, and its bulk mode), beside a
// hand-written C++ loop, and beside memcpy of one row of the frame (x_memcpy).
// Run muparser's bulk mode single-threaded for a fair figure: OMP_NUM_THREADS=1.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/MemcpyAnchor.h"
#include "math/FormulaBuiltins.h"
#include "math/FormulaCompiler.h"
#include "math/FormulaRegistry.h"

using namespace Tessaryn;

namespace {

constexpr std::size_t kSamples = 1 << 20;

struct Frame {
    std::vector<float> rows[5];
    std::vector<double> wide[5]; // the same values for muparser's bulk mode
    std::vector<float> output = std::vector<float>(kSamples);

    Frame()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (int r = 0; r < 5; ++r) {
            rows[r].resize(kSamples);
            wide[r].resize(kSamples);
            for (std::size_t s = 0; s < kSamples; ++s) {
                rows[r][s] = r == 0 ? static_cast<float>(s) * 1e-6f : value(random);
                wide[r][s] = rows[r][s];
            }
        }
    }
    FormulaDataBlock Block()
    {
        FormulaDataBlock block;
        block.count = kSamples;
        block.output = output.data();
        for (int r = 0; r < 5; ++r) {
            block.rows[r] = rows[r].data();
        }
        return block;
    }
};

Frame& TheFrame()
{
    static Frame frame;
    return frame;
}

using HandLoop = std::function<void(const float* const* rows, float* out, std::size_t n)>;

struct FormulaCase {
    const char* text;
    const char* muparserText; // null: muparser cannot express it
    HandLoop hand;
};

const std::vector<FormulaCase>& Cases()
{
    static const std::vector<FormulaCase> cases = {
        {"derivative(A)*2+B", nullptr,
         [](const float* const* r, float* out, std::size_t n) {
             out[0] = r[2][0];
             for (std::size_t i = 1; i < n; ++i) {
                 out[i] = static_cast<float>((double(r[1][i]) - double(r[1][i - 1])) * 2 + r[2][i]);
             }
         }},
        {"A*2+B", "A*2+B",
         [](const float* const* r, float* out, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) {
                 out[i] = static_cast<float>(double(r[1][i]) * 2 + r[2][i]);
             }
         }},
        {"A*B+C*D", "A*B+C*D",
         [](const float* const* r, float* out, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) {
                 out[i] = r[1][i] * r[2][i] + r[3][i] * r[4][i];
             }
         }},
        {"sqrt(A^2+B^2)", "sqrt(A^2+B^2)",
         [](const float* const* r, float* out, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) {
                 const double a = r[1][i], b = r[2][i];
                 out[i] = static_cast<float>(std::sqrt(a * a + b * b));
             }
         }},
        {"sin(A)*cos(B)+0.5*C", "sin(A)*cos(B)+0.5*C",
         [](const float* const* r, float* out, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) {
                 out[i] = static_cast<float>(std::sin(double(r[1][i])) * std::cos(double(r[2][i])) +
                                             0.5 * r[3][i]);
             }
         }},
        {"(A-B)/(C*C+2.5)", "(A-B)/(C*C+2.5)",
         [](const float* const* r, float* out, std::size_t n) {
             for (std::size_t i = 0; i < n; ++i) {
                 out[i] = static_cast<float>((r[1][i] - r[2][i]) / (double(r[3][i] * r[3][i]) + 2.5));
             }
         }},
        // freq and duty look at the whole history of the frame at every sample.
        {"freq(A)", nullptr, nullptr},
        {"duty(A)+freq(T)", nullptr, nullptr}, // T is a ramp: the band moves at every sample
    };
    return cases;
}

void Finish(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kSamples),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs body once per iteration, with the memcpy anchor and the per-sample figures.
template <class Body>
void Measure(benchmark::State& state, Body body)
{
    {
        TessarynBench::AnchoredLoop anchor(state, kSamples * sizeof(float));
        for (auto _ : state) {
            body();
            benchmark::ClobberMemory();
        }
    }
    Finish(state);
}

// A muparser with T and A-D bound to the given storage; false (and the benchmark skipped)
// when muparser cannot express the case's formula.
bool PrepareMuparser(benchmark::State& state, const FormulaCase& c, mu::Parser& parser,
                     double* const (&storage)[5])
{
    state.SetLabel(c.text);
    if (!c.muparserText) {
        state.SkipWithError("muparser has no history functions");
        return false;
    }
    const char* names[] = {"T", "A", "B", "C", "D"};
    for (int r = 0; r < 5; ++r) {
        parser.DefineVar(names[r], storage[r]);
    }
    parser.SetExpr(c.muparserText);
    return true;
}

void BM_Formula(benchmark::State& state)
{
    const FormulaCase& c = Cases()[state.range(0)];
    state.SetLabel(c.text);
    InitBuiltins();
    FormulaCompiler compiler;
    if (!compiler.Compile(c.text)) {
        state.SkipWithError("does not compile");
        return;
    }
    const int id = 20 + static_cast<int>(state.range(0));
    GetFormulaRegistry().SetFormula(id, compiler.Result());
    const FormulaDataBlock block = TheFrame().Block();
    Measure(state, [&] { benchmark::DoNotOptimize(EvaluateFormula(id, block)); });
}

void BM_Muparser(benchmark::State& state)
{
    double vars[5] = {};
    mu::Parser parser;
    if (!PrepareMuparser(state, Cases()[state.range(0)], parser,
                         {&vars[0], &vars[1], &vars[2], &vars[3], &vars[4]})) {
        return;
    }
    Frame& frame = TheFrame();
    Measure(state, [&] {
        for (std::size_t s = 0; s < kSamples; ++s) {
            for (int r = 0; r < 5; ++r) {
                vars[r] = frame.rows[r][s];
            }
            frame.output[s] = static_cast<float>(parser.Eval());
        }
    });
}

void BM_MuparserBulk(benchmark::State& state)
{
    Frame& frame = TheFrame();
    mu::Parser parser;
    if (!PrepareMuparser(state, Cases()[state.range(0)], parser,
                         {frame.wide[0].data(), frame.wide[1].data(), frame.wide[2].data(),
                          frame.wide[3].data(), frame.wide[4].data()})) {
        return;
    }
    std::vector<double> results(kSamples);
    Measure(state, [&] {
        parser.Eval(results.data(), static_cast<int>(kSamples));
        for (std::size_t s = 0; s < kSamples; ++s) {
            frame.output[s] = static_cast<float>(results[s]);
        }
    });
}

void BM_HandLoop(benchmark::State& state)
{
    const FormulaCase& c = Cases()[state.range(0)];
    state.SetLabel(c.text);
    if (!c.hand) {
        state.SkipWithError("no hand-written loop");
        return;
    }
    Frame& frame = TheFrame();
    const float* rows[5];
    for (int r = 0; r < 5; ++r) {
        rows[r] = frame.rows[r].data();
    }
    Measure(state, [&] { c.hand(rows, frame.output.data(), kSamples); });
}

void AllFormulas(benchmark::internal::Benchmark* b)
{
    for (std::size_t k = 0; k < Cases().size(); ++k) {
        b->Arg(static_cast<int64_t>(k));
    }
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Formula)->Apply(AllFormulas);
BENCHMARK(BM_Muparser)->Apply(AllFormulas);
BENCHMARK(BM_MuparserBulk)->Apply(AllFormulas);
BENCHMARK(BM_HandLoop)->Apply(AllFormulas);

// Compiling at every keystroke: a typical formula text (argument 0), and a pasted formula of
// 10 000 characters (argument 1), compiled from scratch.
static std::string PastedFormula()
{
    std::string text = "A";
    for (int i = 0; text.size() < 10000; ++i) {
        text += (i % 3 == 0) ? "+sin(B*0.5)" : (i % 3 == 1) ? "-abs(C)/2" : "*(D+1.25e-3)";
    }
    text.resize(10000);
    while (text.back() != ')' && text.back() != 'A') {
        text.pop_back(); // end on a whole term
    }
    return text;
}
static void BM_Compile(benchmark::State& state)
{
    FormulaCompiler compiler;
    const std::string text = state.range(0) == 0 ? "sqrt(derivative(A)^2+B[-1]*0.5)/(C+2.5e-3)" : PastedFormula();
    if (!compiler.Compile(text)) {
        state.SkipWithError("the formula does not compile");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(compiler.Compile(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Compile)->Arg(0)->Arg(1);

// The views evaluate on at most 2048 display points per frame: the fixed cost of one
// evaluation (finding the formula, checking the code, setting up registers) shows here.
static void BM_ViewFrame(benchmark::State& state)
{
    FormulaCompiler compiler;
    compiler.Compile("derivative(A)*2+B");
    GetFormulaRegistry().SetFormula(99, compiler.Result());
    FormulaDataBlock block = TheFrame().Block();
    block.count = 2048;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateFormula(99, block));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * block.count));
}
BENCHMARK(BM_ViewFrame);
