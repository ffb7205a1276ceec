#ifndef QUARVO_MATH_QUATERNION_H
#define QUARVO_MATH_QUATERNION_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Vec3.h>

#include <type_traits>

namespace Quarvo
{
namespace Math
{

/// A rotation as a quaternion: vector part x, y, z, then scalar part w, stored in that order
/// because animation keys and files hold the four floats byte for byte. A unit quaternion q
/// turns a vector v into q v q* (the active convention), and q and -q are the same rotation.
struct QUARVO_API Quaternion
{
    float x;
    float y;
    float z;
    float w;

    /// The identity rotation (0, 0, 0, 1).
    Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    /// The right-handed rotation by `angle` radians about `axis`, which need not be of unit
    /// length. A zero axis gives the identity.
    static Quaternion FromAxisAngle(const Vec3& axis, float angle);

    /// Spherical linear interpolation: `a` at t = 0, `b` at t = 1, turning at constant angular
    /// speed in between. The interpolation follows the shorter arc, so when a and b lie in
    /// opposite hemispheres the in-between results are taken towards -b. Nearly parallel inputs,
    /// where the spherical weights lose precision, fall back to a normalised linear blend.
    /// Exactly t = 0 and t = 1 return `a` and `b` unchanged, so sampling at a key gives the key.
    static Quaternion Slerp(float t, const Quaternion& a, const Quaternion& b);

    /// The inverse rotation of a unit quaternion.
    Quaternion Conjugate() const { return Quaternion(-x, -y, -z, w); }

    /// `v` turned by this rotation, q v q*. The quaternion is assumed to be of unit length.
    Vec3 Rotate(const Vec3& v) const;
};

static_assert(sizeof(Quaternion) == 4 * sizeof(float),
              "Quaternion is stored byte for byte in files");
static_assert(std::is_standard_layout_v<Quaternion> && std::is_trivially_copyable_v<Quaternion>,
              "Quaternion is copied as raw bytes");

/// The Hamilton product: a * b turns by b first, then by a, matching the matrix product of
/// their rotation matrices.
inline Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

/// All four components negated: the same rotation from the other hemisphere.
inline Quaternion operator-(const Quaternion& q)
{
    return Quaternion(-q.x, -q.y, -q.z, -q.w);
}

/// Exact component-wise comparison; q and -q compare unequal although they are one rotation.
inline bool operator==(const Quaternion& a, const Quaternion& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const Quaternion& a, const Quaternion& b)
{
    return !(a == b);
}

/// The four-component scalar product; its sign tells whether two rotations lie in the same
/// hemisphere.
inline float Dot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

/// `q` scaled to unit length. The zero quaternion stands for no rotation and gives the identity.
QUARVO_API Quaternion Normalize(const Quaternion& q);

} // namespace Math
} // namespace Quarvo

#endif
