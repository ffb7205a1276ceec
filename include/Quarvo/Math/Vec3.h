#ifndef QUARVO_MATH_VEC3_H
#define QUARVO_MATH_VEC3_H

#include <cmath>
#include <limits>
#include <type_traits>

namespace Quarvo
{
namespace Math
{

/// A vector or point of three floats. The components are public and laid out x, y, z with no
/// padding, because animation keys and binary files store them byte for byte.
struct Vec3
{
    float x;
    float y;
    float z;

    /// The zero vector.
    Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    Vec3& operator+=(const Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vec3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
};

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is stored byte for byte in files");
static_assert(std::is_standard_layout_v<Vec3> && std::is_trivially_copyable_v<Vec3>,
              "Vec3 is copied as raw bytes");

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vec3 operator-(const Vec3& v)
{
    return Vec3(-v.x, -v.y, -v.z);
}
inline Vec3 operator*(const Vec3& v, float s)
{
    return Vec3(v.x * s, v.y * s, v.z * s);
}
inline Vec3 operator*(float s, const Vec3& v)
{
    return Vec3(s * v.x, s * v.y, s * v.z);
}
inline Vec3 operator/(const Vec3& v, float s)
{
    return Vec3(v.x / s, v.y / s, v.z / s);
}

/// Exact component-wise comparison; use a tolerance for computed values.
inline bool operator==(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const Vec3& a, const Vec3& b)
{
    return !(a == b);
}

/// The scalar product.
inline float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

/// The right-handed vector product: Cross(x axis, y axis) is the z axis.
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

/// The squared length; cheaper than Length when only comparing.
inline float LengthSquared(const Vec3& v)
{
    return Dot(v, v);
}

/// The Euclidean length.
inline float Length(const Vec3& v)
{
    return std::sqrt(LengthSquared(v));
}

/// `v` scaled to unit length. The zero vector has no direction and is returned unchanged, so
/// sums of normals that cancel out stay (0, 0, 0) instead of turning into NaN. Very long and
/// very short vectors are normalised too; one with an infinite component comes back unchanged.
inline Vec3 Normalize(const Vec3& v)
{
    const float lengthSquared = LengthSquared(v);
    if (lengthSquared >= std::numeric_limits<float>::min() &&
        lengthSquared <= std::numeric_limits<float>::max())
    {
        return v * (1.0f / std::sqrt(lengthSquared));
    }
    // The squared length overflowed or lost its precision to underflow: divide by the largest
    // component first, which brings the length into [1, sqrt(3)].
    const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (largest == 0.0f || !std::isfinite(largest))
    {
        return v;
    }
    const Vec3 scaled = v / largest;
    return scaled * (1.0f / std::sqrt(LengthSquared(scaled)));
}

} // namespace Math
} // namespace Quarvo

#endif
