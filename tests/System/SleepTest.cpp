#include <Quarvo/System/Sleep.h>

#include <gtest/gtest.h>

#include <chrono>

namespace Quarvo
{
namespace System
{
namespace
{

// Only the lower bound is checked: how much longer the scheduler takes is not ours to promise.
TEST(SleepTest, WaitsAtLeastTheRequestedMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

} // namespace
} // namespace System
} // namespace Quarvo
