#include <Quarvo/Math/Quaternion.h>

#include "Math/QuaternionSlerp.h"

#include <cmath>

namespace Quarvo
{
namespace Math
{

Quaternion Normalize(const Quaternion& q)
{
    return Detail::NormalizeQuaternion(q);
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
    return Detail::Slerp(t, a, b);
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
