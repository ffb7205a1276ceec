#ifndef QUARVO_MATH_MATRIX_H
#define QUARVO_MATH_MATRIX_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>

#include <cassert>
#include <type_traits>

namespace Quarvo
{
namespace Math
{

/// A 3x3 matrix of floats stored row by row: m[row * 3 + column]. Rotation matrices act on
/// column vectors (v' = M v), so the columns are the images of the x, y and z axes.
class QUARVO_API Con3x3f
{
public:
    float m[9];

    /// The identity.
    Con3x3f();
    /// The nine entries row by row.
    Con3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
            float m22);

    /// The entry in `row` and `column`, both 0 to 2 (unchecked outside debug builds).
    float& operator()(int row, int column)
    {
        assert(row >= 0 && row < 3 && column >= 0 && column < 3);
        return m[row * 3 + column];
    }
    float operator()(int row, int column) const
    {
        assert(row >= 0 && row < 3 && column >= 0 && column < 3);
        return m[row * 3 + column];
    }

    /// Copies all nine entries into `target`.
    void AssignTo(Con3x3f& target) const;

    /// The rotation as a unit quaternion with w >= 0. Uses Shepperd's method, which takes the
    /// square root of the largest of the four candidates 4w^2, 4x^2, 4y^2, 4z^2, so it stays
    /// accurate near half turns where the trace-only formula divides by almost zero. The matrix
    /// should be a rotation; a slightly drifted one gives the nearest normalised result.
    Quaternion ToQuaternion() const;

    /// The rotation matrix of `q` (active convention, R v = q v q*). `q` need not be of unit
    /// length: only its direction counts. The zero quaternion gives the identity.
    static Con3x3f FromQuaternion(const Quaternion& q);

    Con3x3f Transposed() const;
    float Determinant() const;
};

static_assert(sizeof(Con3x3f) == 9 * sizeof(float), "Con3x3f holds exactly its nine floats");
static_assert(std::is_standard_layout_v<Con3x3f> && std::is_trivially_copyable_v<Con3x3f>,
              "Con3x3f is copied as raw bytes inside transforms");

/// The matrix product a b.
QUARVO_API Con3x3f operator*(const Con3x3f& a, const Con3x3f& b);
/// The column vector m v.
QUARVO_API Vec3 operator*(const Con3x3f& m, const Vec3& v);

/// A 3x3 matrix with the rotation builders. It adds no data, so it converts to and from Con3x3f
/// freely.
class QUARVO_API Mat33 : public Con3x3f
{
public:
    /// The identity.
    Mat33() = default;
    Mat33(const Con3x3f& other) : Con3x3f(other) {}

    /// The right-handed rotation by `angle` radians about the x axis:
    /// rows (1, 0, 0), (0, cos, -sin), (0, sin, cos).
    static Mat33 RotationX(float angle);
    /// The right-handed rotation about the y axis: rows (cos, 0, sin), (0, 1, 0), (-sin, 0, cos).
    static Mat33 RotationY(float angle);
    /// The right-handed rotation about the z axis: rows (cos, -sin, 0), (sin, cos, 0), (0, 0, 1).
    static Mat33 RotationZ(float angle);

    /// Rz(aboutZ) x Ry(aboutY) x Rx(aboutX): note the argument order y, x, z. Applied to a
    /// vector, the x turn happens first, then y, then z. With a single non-zero angle this is
    /// the rotation about that one axis. Several angles give the product that the scene,
    /// skeleton and animation readers form one factor at a time with ETAssign::MMulM; it is
    /// computed the same way, so both agree to the last bit. No entry is a negative zero, so
    /// angles of 0 give exactly the identity.
    static Mat33 Rotation(float aboutY, float aboutX, float aboutZ);
};

static_assert(sizeof(Mat33) == sizeof(Con3x3f), "Mat33 adds no data to Con3x3f");

/// Assigning matrix operations written into a destination.
struct QUARVO_API ETAssign
{
    /// r = a x b. `r` may be the same object as `a` or `b`.
    static void MMulM(Con3x3f& r, const Con3x3f& a, const Con3x3f& b);
};

} // namespace Math
} // namespace Quarvo

#endif
