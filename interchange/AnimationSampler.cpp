/*
 * Reads a glTF animation sampler's key times and values into float arrays and evaluates the
 * sampler at a time. Read checks key times once per input accessor and stores them in the caller's
 * `times` map, so a later sampler on the same accessor reuses them unchecked. It then checks that
 * the output holds one value per key, or three per key for cubic splines. Evaluate holds the end
 * values outside the key range and finds the enclosing key from a cursor the caller keeps between
 * calls. It then applies step, linear, spherical (four components) or cubic Hermite interpolation.
 */
#include "AnimationSampler.h"

#include "GltfDocument.h"

#include <algorithm>
#include <cmath>

namespace Quarvo
{
namespace Interchange
{

TAnimationSampler TAnimationSampler::Read(const TGltfDocument& document,
                                          const tinygltf::AnimationSampler& sampler, int components,
                                          const std::string& pointer, TTimes& times)
{
    TAnimationSampler result;
    result.m_Components = components;
    // Any name other than STEP or CUBICSPLINE, an empty one included, is read as linear.
    result.m_Interpolation = sampler.interpolation == "STEP"          ? EInterpolation::Step
                             : sampler.interpolation == "CUBICSPLINE" ? EInterpolation::CubicSpline
                                                                      : EInterpolation::Linear;
    const auto known = times.find(sampler.input);
    result.m_Times = known != times.end() ? known->second
                                          : document.ReadFloats(sampler.input, TINYGLTF_TYPE_SCALAR,
                                                                pointer + "/input");
    result.m_Values = document.ReadFloats(sampler.output,
                                          components == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                                          pointer + "/output");
    if (known == times.end())
    {
        if (result.m_Times.empty())
        {
            document.Fail(pointer + "/input", "no key times");
        }
        // Only newly read times are checked. Times 0, 0.5, 0.5 fail at index 2, since each time
        // must exceed the one before it.
        for (std::size_t i = 0; i < result.m_Times.size; ++i)
        {
            if (result.m_Times[i] < 0.0f || (i > 0 && result.m_Times[i] <= result.m_Times[i - 1]))
            {
                document.Fail(pointer + "/input",
                              "key times must be non-negative and strictly increasing");
            }
        }
        times.emplace(sampler.input, result.m_Times);
    }
    // A cubic spline stores in-tangent, value and out-tangent per key. For example, 4 keys of a
    // 4-component rotation need 4 * 3 * 4 = 48 floats.
    const std::size_t parts = result.m_Interpolation == EInterpolation::CubicSpline ? 3 : 1;
    if (result.m_Values.size != result.m_Times.size * parts * components)
    {
        document.Fail(pointer + "/output",
                      "holds " + std::to_string(result.m_Values.size / components) +
                          " values for " + std::to_string(result.m_Times.size) + " keys");
    }
    return result;
}

void TAnimationSampler::Evaluate(double time, double* out, std::size_t& cursor) const
{
    const int valuePart = ValuePart();
    const auto copy = [&](const float* value)
    {
        for (int c = 0; c < m_Components; ++c)
        {
            out[c] = value[c];
        }
    };
    const std::size_t keys = m_Times.size;
    if (time <= m_Times[0])
    {
        copy(Value(0, valuePart));
        return;
    }
    if (time >= m_Times[keys - 1])
    {
        copy(Value(keys - 1, valuePart));
        return;
    }
    // The key k with times[k] <= time < times[k + 1]: from the cursor when time went forward.
    if (cursor >= keys || static_cast<double>(m_Times[cursor]) > time)
    {
        // A cursor past the end or after `time` (time went back) restarts the forward scan at key
        // 0. For example, times 0, 1, 2 at time 1.5 move a cursor of 0 to 1.
        cursor = 0;
    }
    while (cursor + 1 < keys && static_cast<double>(m_Times[cursor + 1]) <= time)
    {
        ++cursor;
    }
    const std::size_t k = cursor;
    const std::size_t next = k + 1;
    // On a key every interpolation gives the key's value. Key times are floats: a time that
    // rounds to one is on it (frames at a rate such as 30 fps are not floats themselves).
    const auto rounded = static_cast<float>(time);
    if (rounded == m_Times[k])
    {
        copy(Value(k, valuePart));
        return;
    }
    if (rounded == m_Times[next])
    {
        copy(Value(next, valuePart));
        return;
    }
    const double t0 = m_Times[k];
    const double span = static_cast<double>(m_Times[next]) - t0;
    // u lies strictly between 0 and 1 here, and span is positive because key times strictly
    // increase.
    const double u = (time - t0) / span;

    if (m_Interpolation == EInterpolation::Step)
    {
        // Step keeps the earlier key's value up to the next key, whose own time the checks above
        // already handled.
        copy(Value(k, 0));
        return;
    }
    if (m_Interpolation == EInterpolation::CubicSpline)
    {
        const double u2 = u * u, u3 = u2 * u;
        const float* v0 = Value(k, 1);
        const float* b0 = Value(k, 2);
        const float* v1 = Value(next, 1);
        const float* a1 = Value(next, 0);
        for (int c = 0; c < m_Components; ++c)
        {
            // Hermite basis on value and tangents, with the tangents scaled by the key span as
            // glTF's cubic spline defines them.
            out[c] = (2 * u3 - 3 * u2 + 1) * v0[c] + span * (u3 - 2 * u2 + u) * b0[c] +
                     (-2 * u3 + 3 * u2) * v1[c] + span * (u3 - u2) * a1[c];
        }
        return;
    }
    const float* a = Value(k, 0);
    const float* b = Value(next, 0);
    if (m_Components != 4)
    {
        for (int c = 0; c < m_Components; ++c)
        {
            out[c] = (1 - u) * a[c] + u * b[c];
        }
        return;
    }
    // Spherical interpolation on the shorter arc.
    double dot = 0.0;
    for (int c = 0; c < 4; ++c)
    {
        dot += static_cast<double>(a[c]) * b[c];
    }
    // q and -q are the same rotation, so negating b when the dot is negative takes the shorter
    // arc.
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    dot = std::fabs(dot);
    double wa = 1 - u, wb = u;
    // For nearly equal quaternions the sine nears zero, so the linear weights set above are kept.
    if (dot < 1.0 - 1e-9)
    {
        const double angle = std::acos(std::fmin(1.0, dot));
        const double sine = std::sin(angle);
        wa = std::sin((1 - u) * angle) / sine;
        wb = std::sin(u * angle) / sine;
    }
    for (int c = 0; c < 4; ++c)
    {
        out[c] = wa * a[c] + sign * wb * b[c];
    }
}

} // namespace Interchange
} // namespace Quarvo
