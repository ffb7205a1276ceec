#ifndef QUARVO_INTERCHANGE_TRANSFORMMATH_H
#define QUARVO_INTERCHANGE_TRANSFORMMATH_H

// Transforms as glTF states them (translation, rotation quaternion, scale, or a column-major
// 4x4 matrix), in double precision, and their links to the library's transforms.

#include <Quarvo/Math/Math.h>

#include <array>
#include <cmath>

namespace Quarvo
{
namespace Interchange
{

/// Column-major 4x4 matrix, glTF's layout.
using TMatrix4 = std::array<double, 16>;

struct TTrs
{
    std::array<double, 3> translation{0.0, 0.0, 0.0};
    std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0}; // x y z w
    std::array<double, 3> scale{1.0, 1.0, 1.0};
};

TMatrix4 IdentityMatrix();
TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b);
TMatrix4 ToMatrix(const TTrs& trs);
/// Inverse of a transform made of translation, rotation and scale (scale not zero).
TMatrix4 InverseAffine(const TMatrix4& m);
/// Splits an affine matrix into translation, rotation and (possibly negative) scale.
TTrs Decompose(const TMatrix4& m);

/// The unit quaternion of a rotation matrix given row by row.
std::array<double, 4> QuaternionFromRows(const double rows[9]);
/// `q` scaled to unit length; the identity for a zero quaternion. Inline: it runs per key.
inline std::array<double, 4> Normalized(const std::array<double, 4>& q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0.0) || !std::isfinite(length))
    {
        return {0.0, 0.0, 0.0, 1.0};
    }
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

/// The library's transform (uniform scale) as TRS.
TTrs FromSrt(const Math::TSrtTransform& transform);
/// TRS as the library's transform: the rotation matrix of the quaternion, the given scale.
Math::TSrtTransform ToSrt(const TTrs& trs, float uniformScale);

/// The angles (about x, y, z) of R = Rz(z) Ry(y) Rx(x), the order in which the XML readers
/// compose them; a gimbal-locked matrix gets x = 0.
std::array<double, 3> AnglesOf(const Math::Con3x3f& rotation);

} // namespace Interchange
} // namespace Quarvo

#endif
