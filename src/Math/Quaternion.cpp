#include <Quarvo/Math/Quaternion.h>

#include <Quarvo/Math/MathFunctions.h>

#include <cmath>

namespace Quarvo
{
namespace Math
{

namespace
{

// Above this cosine the two rotations are less than about 3.6 degrees apart: sin(theta) is small
// enough that dividing by it costs precision, while the linear blend is already accurate.
constexpr float NearlyParallelCosine = 0.9995f;

Quaternion Blend(float wa, const Quaternion& a, float wb, const Quaternion& b)
{
    return Quaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                      wa * a.w + wb * b.w);
}

} // namespace

Quaternion Normalize(const Quaternion& q)
{
    const float lengthSquared = Dot(q, q);
    if (lengthSquared == 0.0f)
    {
        return Quaternion();
    }
    const float s = TMath::InvSqrt(lengthSquared);
    return Quaternion(q.x * s, q.y * s, q.z * s, q.w * s);
}

Quaternion Quaternion::FromAxisAngle(const Vec3& axis, float angle)
{
    const float axisLength = Length(axis);
    if (axisLength == 0.0f)
    {
        return Quaternion();
    }
    const float s = std::sin(0.5f * angle) / axisLength;
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
}

Quaternion Quaternion::Slerp(float t, const Quaternion& a, const Quaternion& b)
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

Vec3 Quaternion::Rotate(const Vec3& v) const
{
    // q v q* expanded: v + 2w (u x v) + 2 u x (u x v), with u the vector part.
    const Vec3 u(x, y, z);
    const Vec3 uv = Cross(u, v);
    const Vec3 uuv = Cross(u, uv);
    return v + (2.0f * w) * uv + 2.0f * uuv;
}

} // namespace Math
} // namespace Quarvo
