#include "FormulaTestSupport.h"
#include "math/FormulaBuiltins.h"
#include "math/FormulaRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Tessaryn;
using namespace Tessaryn::FormulaTest;

namespace {

class FormulaRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBuiltins();
        GetFormulaRegistry().Clear();
    }
    void TearDown() override { GetFormulaRegistry().Clear(); }

    // The main window's path at acquisition start: compile the text, register the result.
    static void Register(int id, const std::string& text)
    {
        FormulaCompiler& compiler = GetFormulaCompiler();
        ASSERT_TRUE(compiler.Compile(text)) << compiler.LastError().message;
        GetFormulaRegistry().SetFormula(id, compiler.Result());
    }
};

} // namespace

TEST_F(FormulaRegistryTest, RegistersEvaluatesAndForgets)
{
    FormulaRegistry& registry = GetFormulaRegistry();
    Frame frame;
    frame.rows[1] = {1, 2, 3};
    frame.rows[2] = {10, 20, 30};
    std::vector<float> output(3, -1.0f);

    EXPECT_EQ(registry.FindFormula(20), nullptr);
    EXPECT_FALSE(EvaluateFormula(20, frame.Block(output)));
    EXPECT_EQ(output, std::vector<float>(3, -1.0f)); // untouched

    Register(20, "A+1");
    Register(20, "A*B"); // the second registration replaces the first
    Register(21, "2+3");
    ASSERT_TRUE(EvaluateFormula(20, frame.Block(output)));
    EXPECT_EQ(output, (std::vector<float>{10, 40, 90}));
    ASSERT_TRUE(EvaluateFormula(21, frame.Block(output)));
    EXPECT_EQ(output, (std::vector<float>{5, 5, 5}));

    Register(22, "A*B+A");
    EXPECT_EQ(registry.GetChannelNames(22), (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(registry.GetChannelNames(21).empty());
    EXPECT_TRUE(registry.GetChannelNames(99).empty());
    EXPECT_EQ(registry.CopyFormula(22).channelNames, (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(registry.CopyFormula(99).empty());

    // A failed compile registers nothing and leaves the old entry alone.
    EXPECT_FALSE(GetFormulaCompiler().Compile("A+"));
    ASSERT_TRUE(EvaluateFormula(20, frame.Block(output)));

    registry.Clear();
    std::fill(output.begin(), output.end(), -1.0f);
    for (int id : {20, 21, 22}) {
        EXPECT_FALSE(EvaluateFormula(id, frame.Block(output))) << id;
    }
    EXPECT_EQ(output, std::vector<float>(3, -1.0f));
}

TEST_F(FormulaRegistryTest, AFoundFormulaOutlivesClear)
{
    Register(20, "A*2");
    const std::shared_ptr<const CompiledFormula> held = GetFormulaRegistry().FindFormula(20);
    GetFormulaRegistry().Clear();
    Register(20, "A*3");
    Frame frame;
    frame.rows[1] = {1, 2};
    std::vector<float> output(2);
    ASSERT_TRUE(RunFormula(*held, frame.Block(output)));
    EXPECT_EQ(output, (std::vector<float>{2, 4}));
}

TEST_F(FormulaRegistryTest, EvaluatesFromSeveralThreadsWhileTheTableChanges)
{
    // Views and the FFT stage evaluate while the main window clears and refills the
    // registry. Every evaluation must give the result of one of the two formulas that were
    // ever registered under the id, or fail without touching the output.
    const std::uint32_t n = 700; // more than one block of the interpreter
    Frame frame;
    for (std::uint32_t s = 0; s < n; ++s) {
        frame.rows[1].push_back(static_cast<float>(s));
        frame.rows[2].push_back(1.0f);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> evaluations{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<float> output(n);
            while (!stop.load() || evaluations.load() < 200) {
                std::fill(output.begin(), output.end(), -1.0f);
                const int id = 20 + t % 2;
                if (EvaluateFormula(id, frame.Block(output))) {
                    // derivative(A)*2+B gives 3 after sample 0; A*0+B+2 gives 3 everywhere.
                    for (std::uint32_t s = 1; s < n; ++s) {
                        if (output[s] != 3.0f) {
                            ++wrong;
                            break;
                        }
                    }
                } else if (output[0] != -1.0f) {
                    ++wrong;
                }
                ++evaluations;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        GetFormulaRegistry().Clear();
        Register(20, round % 2 ? "derivative(A)*2+B" : "A*0+B+2");
        Register(21, round % 2 ? "A*0+B+2" : "derivative(A)*2+B");
        std::this_thread::yield();
    }
    stop = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
