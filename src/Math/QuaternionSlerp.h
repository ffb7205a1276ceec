#ifndef QUARVO_SRC_MATH_QUATERNIONSLERP_H
#define QUARVO_SRC_MATH_QUATERNIONSLERP_H

#include <Quarvo/Math/Quaternion.h>

#include <cmath>

/// Forces a small hot function into its callers, whatever the optimiser's size estimates say.
#define QUARVO_ALWAYS_INLINE inline __attribute__((always_inline))

namespace Quarvo
{
namespace Math
{
namespace Detail
{

// Above this cosine the two rotations are less than about 3.6 degrees apart: sin(theta) is small
// enough that dividing by it costs precision, while the linear blend is already accurate.
constexpr float NearlyParallelCosine = 0.9995f;

QUARVO_ALWAYS_INLINE Quaternion Blend(float wa, const Quaternion& a, float wb, const Quaternion& b)
{
    return Quaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                      wa * a.w + wb * b.w);
}

/// Normalize(q): `q` scaled to unit length, the zero quaternion giving the identity. Inline for
/// Slerp, which needs it for nearly parallel rotations.
QUARVO_ALWAYS_INLINE Quaternion NormalizeQuaternion(const Quaternion& q)
{
    const float lengthSquared = Dot(q, q);
    if (lengthSquared == 0.0f)
    {
        return Quaternion();
    }
    const float s = 1.0f / std::sqrt(lengthSquared);
    return Quaternion(q.x * s, q.y * s, q.z * s, q.w * s);
}

/// Quaternion::Slerp, inline for the animation samplers that call it once a bone: one body, so
/// that both give the same numbers.
QUARVO_ALWAYS_INLINE Quaternion Slerp(float t, const Quaternion& a, const Quaternion& b)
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
        return NormalizeQuaternion(Blend(1.0f - t, a, t, target));
    }

    // The cosine lies in [0, 0.9995] here, or is NaN: TMath::ACos's clamping to [-1, 1] would
    // change nothing.
    const float theta = std::acos(cosine);
    const float sine = std::sin(theta);
    return Blend(std::sin((1.0f - t) * theta) / sine, a, std::sin(t * theta) / sine, target);
}

} // namespace Detail
} // namespace Math
} // namespace Quarvo

#endif
