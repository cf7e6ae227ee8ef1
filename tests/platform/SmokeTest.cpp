#include <gtest/gtest.h>
#include <thread>

// The toolchain builds and runs threads; the platform layer's own tests sit beside this one.
TEST(Toolchain, RunsAThread)
{
    int value = 0;
    std::thread t([&] { value = 42; });
    t.join();
    EXPECT_EQ(value, 42);
}
