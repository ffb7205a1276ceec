/*
 * Picks round tick values for an axis and formats their labels. RoundStep snaps a raw spacing up
 * to 1, 2 or 5 times a power of ten. TicksWithin and TicksAround derive that spacing from the
 * range and the count, and enlarge the step until the ticks fit. Multiples then lists the values,
 * and Label reads its decimal count from the step of the struct it is called on.
 */
#include "AxisTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Quarvo
{
namespace Qres
{

namespace
{

// The smallest step of 1, 2 or 5 times a power of ten that is at least `raw`.
double RoundStep(double raw)
{
    // Zero, negative, NaN and infinite spacings all fall back to a step of 1.
    if (!(raw > 0.0) || !std::isfinite(raw))
    {
        return 1.0;
    }
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
    {
        // The tolerance lets a raw value that is already round survive rounding error. For
        // example, 23 gives magnitude 10 and step 50, 0.3 gives 0.5, and 20.0000000001 stays 20.
        if (factor * magnitude >= raw * (1.0 - 1e-9))
        {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

// Multiples of `step` from `first` to `last` (both multiples), with -0 made 0.
std::vector<double> Multiples(double first, double last, double step)
{
    std::vector<double> values;
    // Each value is built from its index rather than by adding the step again and again, so
    // rounding errors do not pile up along the axis.
    const long long count = std::llround((last - first) / step);
    for (long long i = 0; i <= count; ++i)
    {
        const double value = (std::round(first / step) + static_cast<double>(i)) * step;
        values.push_back(value == 0.0 ? 0.0 : value);
    }
    return values;
}

} // namespace

std::string TAxisTicks::Label(double value) const
{
    int decimals = 0;
    // The decimal count grows until step times 10^decimals is a whole number, up to 6. For a step
    // of 0.25 the test fails at 0 and 1 and stops at 2.
    while (decimals < 6 &&
           std::fabs(step * std::pow(10.0, decimals) -
                     std::round(step * std::pow(10.0, decimals))) > 1e-6 * std::pow(10.0, decimals))
    {
        ++decimals;
    }
    // Labels of huge or tiny values would not fit an axis in fixed notation.
    const double magnitude = std::fabs(value);
    char buffer[64];
    // Fixed notation would give long or all-zero text here, so values of at least 1e7 use three
    // significant digits. So do tiny values whose step needed the full 6 decimals.
    if (magnitude >= 1e7 || (magnitude > 0.0 && magnitude < 1e-4 && decimals >= 6))
    {
        std::snprintf(buffer, sizeof(buffer), "%.3g", value);
    }
    else
    {
        std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, value == 0.0 ? 0.0 : value);
    }
    std::string text = buffer;
    // A value that rounds to zero is labelled "0", never "-0".
    if (text[0] == '-' && std::strtod(text.c_str(), nullptr) == 0.0)
    {
        text.erase(0, 1);
    }
    return text;
}

TAxisTicks TicksWithin(double low, double high, int maxCount)
{
    TAxisTicks ticks;
    maxCount = std::max(maxCount, 2);
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low))
    {
        ticks.step = RoundStep(std::fabs(std::isfinite(low) ? low : 0.0));
        ticks.values = {std::isfinite(low) ? low : 0.0};
        return ticks;
    }
    // maxCount ticks span maxCount - 1 gaps. For [0, 10] with 5 ticks the raw gap is 2.5, the step
    // becomes 5, and the ticks are 0, 5 and 10.
    ticks.step = RoundStep((high - low) / (maxCount - 1));
    double first = std::ceil(low / ticks.step - 1e-9) * ticks.step;
    double last = std::floor(high / ticks.step + 1e-9) * ticks.step;
    // The rounded step can still leave more multiples inside the range than allowed. Each pass
    // pushes the step just past its current value to the next round one.
    while (std::llround((last - first) / ticks.step) + 1 > maxCount)
    {
        ticks.step = RoundStep(ticks.step * 1.01);
        first = std::ceil(low / ticks.step - 1e-9) * ticks.step;
        last = std::floor(high / ticks.step + 1e-9) * ticks.step;
    }
    ticks.values = Multiples(first, last, ticks.step);
    return ticks;
}

TAxisTicks TicksAround(double low, double high, int maxCount)
{
    maxCount = std::max(maxCount, 2);
    if (!std::isfinite(low) || !std::isfinite(high))
    {
        low = 0.0;
        high = 1.0;
    }
    if (!(high > low))
    {
        // A single value is widened by a tenth of itself, and by at least 1, so 50 becomes [45,
        // 55].
        const double pad = std::max(1.0, std::fabs(low) * 0.1);
        low -= pad;
        high += pad;
    }
    TAxisTicks ticks;
    // The count bounds gaps here, not ticks, because the outer ticks may lie beyond the range.
    ticks.step = RoundStep((high - low) / maxCount);
    double first = std::floor(low / ticks.step + 1e-9) * ticks.step;
    double last = std::ceil(high / ticks.step - 1e-9) * ticks.step;
    while (std::llround((last - first) / ticks.step) > maxCount)
    {
        ticks.step = RoundStep(ticks.step * 1.01);
        first = std::floor(low / ticks.step + 1e-9) * ticks.step;
        last = std::ceil(high / ticks.step - 1e-9) * ticks.step;
    }
    ticks.values = Multiples(first, last, ticks.step);
    return ticks;
}

} // namespace Qres
} // namespace Quarvo
