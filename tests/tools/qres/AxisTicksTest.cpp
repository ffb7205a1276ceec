#include "AxisTicks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{
namespace
{

std::vector<std::string> Labels(const TAxisTicks& ticks)
{
    std::vector<std::string> labels;
    for (const double value : ticks.values)
    {
        labels.push_back(ticks.Label(value));
    }
    return labels;
}

TEST(AxisTicksTest, TicksAreRoundAndLabelledWithTheStepsDecimals)
{
    const struct
    {
        double low;
        double high;
        int count;
        bool around;
        std::vector<std::string> labels;
    } cases[] = {
        // Enclosing the range: the axis starts and ends on round numbers.
        {-4.16, 12.16, 5, true, {"-5", "0", "5", "10", "15"}},
        {0.02, 0.93, 5, true, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-0.3, 0.29, 5, true, {"-0.4", "-0.2", "0.0", "0.2", "0.4"}},
        // A flat range is widened around its value.
        {1.0, 1.0, 5, true, {"0.0", "0.5", "1.0", "1.5", "2.0"}},
        // Inside the range: never past its ends; zero never as "-0".
        {0.0, 1.0, 9, false, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-4.16, 12.16, 12, false, {"-4", "-2", "0", "2", "4", "6", "8", "10", "12"}},
        {-1e-12, 0.25, 6, false, {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25"}},
        {3.0, 3.0, 6, false, {"3"}},
    };
    for (const auto& c : cases)
    {
        const TAxisTicks ticks =
            c.around ? TicksAround(c.low, c.high, c.count) : TicksWithin(c.low, c.high, c.count);
        EXPECT_EQ(Labels(ticks), c.labels) << c.low << " to " << c.high;
        if (c.around)
        {
            EXPECT_LE(ticks.values.front(), c.low);
            EXPECT_GE(ticks.values.back(), c.high);
        }
    }
}

} // namespace
} // namespace Qres
} // namespace Quarvo
