#ifndef QUARVO_SRC_MATH_QUATERNIONSLERP_H
#define QUARVO_SRC_MATH_QUATERNIONSLERP_H

#include <Quarvo/Math/MathFunctions.h>
#include <Quarvo/Math/Quaternion.h>

#include <cmath>

namespace Quarvo
{
namespace Math
{
namespace Detail
{

// Above this cosine the two rotations are less than about 3.6 degrees apart: sin(theta) is small
// enough that dividing by it costs precision, while the linear blend is already accurate.
constexpr float NearlyParallelCosine = 0.9995f;

inline Quaternion Blend(float wa, const Quaternion& a, float wb, const Quaternion& b)
{
    return Quaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                      wa * a.w + wb * b.w);
}

/// Quaternion::Slerp, inline for the animation samplers that call it once a bone: one body, so
/// that both give the same numbers.
inline Quaternion Slerp(float t, const Quaternion& a, const Quaternion& b)
{
    if (t == 0.0f)
    {
        return a;
    }
    if (t == 1.0f)
    {
        return b;
    }

    float cosine = Dot(a, b);
    Quaternion target = b;
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        target = -b;
    }

    if (cosine > NearlyParallelCosine)
    {
        return Normalize(Blend(1.0f - t, a, t, target));
    }

    const float theta = TMath::ACos(cosine);
    const float sine = std::sin(theta);
    return Blend(std::sin((1.0f - t) * theta) / sine, a, std::sin(t * theta) / sine, target);
}

} // namespace Detail
} // namespace Math
} // namespace Quarvo

#endif
