#ifndef QUARVO_TOOLS_QRES_AXISTICKS_H
#define QUARVO_TOOLS_QRES_AXISTICKS_H

#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// Round tick values for an axis: steps of 1, 2 or 5 times a power of ten.
struct TAxisTicks
{
    /// The step between neighbouring ticks.
    double step = 1.0;
    /// The ticks in increasing order, each a multiple of the step.
    std::vector<double> values;

    /// `value` as a label with as many decimals as the step needs ("0.25", "-4", "100").
    std::string Label(double value) const;
};

/// At most `maxCount` (at least 2) round ticks inside [low, high]. An empty or degenerate range
/// (low >= high, or not finite) gets the single tick nearest to `low`.
TAxisTicks TicksWithin(double low, double high, int maxCount);

/// Round ticks whose first and last values enclose [low, high], at most `maxCount` + 1 of them:
/// an axis drawn from the first tick to the last starts and ends on round numbers. An empty
/// range is widened around its value first.
TAxisTicks TicksAround(double low, double high, int maxCount);

} // namespace Qres
} // namespace Quarvo

#endif
