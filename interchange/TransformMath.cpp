/*
 * Implements double-precision transform helpers: building 4x4 column-major matrices from TRS,
 * multiplying them, inverting them as affine, and decomposing them back. It also converts between
 * quaternions, row-major 3x3 rotation arrays and the library's uniform-scale transforms. Element
 * (row, column) of a matrix sits at index column*4+row, while the internal 3x3 arrays are
 * row-major, so each conversion transposes between the two. Quaternions are stored x, y, z, w and
 * are normalized on the way into and out of the rotation-array conversions.
 */
#include "TransformMath.h"

#include <cmath>

namespace Quarvo
{
namespace Interchange
{

TMatrix4 IdentityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 r{};
    for (std::size_t column = 0; column < 4; ++column)
    {
        for (std::size_t row = 0; row < 4; ++row)
        {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k)
            {
                // a[k*4+row] is a(row,k) and b[column*4+k] is b(k,column), so r = a*b, and applied
                // to a point r acts with b first and then a.
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            r[column * 4 + row] = sum;
        }
    }
    return r;
}

namespace
{

// Rotation matrix of a unit quaternion, row by row.
void RowsFromQuaternion(const std::array<double, 4>& q, double rows[9])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // The formula assumes unit length, and the callers pass Normalized quaternions. For example, q
    // = (0,0,0,1) gives the identity rows.
    rows[0] = 1 - 2 * (y * y + z * z);
    rows[1] = 2 * (x * y - w * z);
    rows[2] = 2 * (x * z + w * y);
    rows[3] = 2 * (x * y + w * z);
    rows[4] = 1 - 2 * (x * x + z * z);
    rows[5] = 2 * (y * z - w * x);
    rows[6] = 2 * (x * z - w * y);
    rows[7] = 2 * (y * z + w * x);
    rows[8] = 1 - 2 * (x * x + y * y);
}

} // namespace

TMatrix4 ToMatrix(const TTrs& trs)
{
    double rows[9];
    RowsFromQuaternion(Normalized(trs.rotation), rows);
    TMatrix4 m{};
    for (std::size_t row = 0; row < 3; ++row)
    {
        for (std::size_t column = 0; column < 3; ++column)
        {
            // Column c of the rotation is scaled by scale[c], giving M = T*R*S, and the
            // translation fills indices 12 to 14 of the last column.
            m[column * 4 + row] = rows[row * 3 + column] * trs.scale[column];
        }
        m[12 + row] = trs.translation[row];
    }
    m[15] = 1.0;
    return m;
}

TMatrix4 InverseAffine(const TMatrix4& m)
{
    // Invert the 3x3 part by cofactors, then the translation.
    const double a = m[0], b = m[4], c = m[8];
    const double d = m[1], e = m[5], f = m[9];
    const double g = m[2], h = m[6], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A singular 3x3 part (det 0) gives k = 0, so the linear part and the translation come out all
    // zero instead of dividing by zero.
    const double k = det != 0.0 ? 1.0 / det : 0.0;
    const double inv[9] = {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
                           (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
                           (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
    TMatrix4 r{};
    for (std::size_t row = 0; row < 3; ++row)
    {
        for (std::size_t column = 0; column < 3; ++column)
        {
            r[column * 4 + row] = inv[row * 3 + column];
        }
        // For M = [A | t] the inverse is [A^-1 | -A^-1 t]. This line is entry `row` of -A^-1 t,
        // using the row-major inv.
        r[12 + row] = -(inv[row * 3] * m[12] + inv[row * 3 + 1] * m[13] + inv[row * 3 + 2] * m[14]);
    }
    r[15] = 1.0;
    return r;
}

TTrs Decompose(const TMatrix4& m)
{
    TTrs trs;
    trs.translation = {m[12], m[13], m[14]};
    for (std::size_t column = 0; column < 3; ++column)
    {
        trs.scale[column] =
            std::sqrt(m[column * 4] * m[column * 4] + m[column * 4 + 1] * m[column * 4 + 1] +
                      m[column * 4 + 2] * m[column * 4 + 2]);
    }
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    // Each scale is the length of a basis column. A negative determinant means a reflection, which
    // goes into the x scale alone, so the remaining matrix is a proper rotation.
    if (det < 0.0)
    {
        trs.scale[0] = -trs.scale[0];
    }
    double rows[9];
    for (std::size_t row = 0; row < 3; ++row)
    {
        for (std::size_t column = 0; column < 3; ++column)
        {
            const double s = trs.scale[column];
            // Dividing each column by its scale leaves the rotation, transposed into row-major
            // order. A zero scale substitutes that column of the identity.
            rows[row * 3 + column] = s != 0.0 ? m[column * 4 + row] / s : (row == column ? 1 : 0);
        }
    }
    trs.rotation = QuaternionFromRows(rows);
    return trs;
}

std::array<double, 4> QuaternionFromRows(const double r[9])
{
    const double trace = r[0] + r[4] + r[8];
    std::array<double, 4> q{};
    if (trace > 0.0)
    {
        // The branch divides by the largest of 1+trace and the three diagonal terms, which keeps s
        // away from zero. For example, identity rows give trace 3, s = 4 and q = (0,0,0,1). The
        // other branches may return a negative w, and q and -q give the same rotation.
        const double s = 2.0 * std::sqrt(1.0 + trace);
        q = {(r[7] - r[5]) / s, (r[2] - r[6]) / s, (r[3] - r[1]) / s, 0.25 * s};
    }
    else if (r[0] >= r[4] && r[0] >= r[8])
    {
        // fmax clamps a slightly negative value from rounding before the square root.
        const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + r[0] - r[4] - r[8]));
        q = {0.25 * s, (r[1] + r[3]) / s, (r[2] + r[6]) / s, (r[7] - r[5]) / s};
    }
    else if (r[4] >= r[8])
    {
        const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + r[4] - r[0] - r[8]));
        q = {(r[1] + r[3]) / s, 0.25 * s, (r[5] + r[7]) / s, (r[2] - r[6]) / s};
    }
    else
    {
        const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + r[8] - r[0] - r[4]));
        q = {(r[2] + r[6]) / s, (r[5] + r[7]) / s, 0.25 * s, (r[3] - r[1]) / s};
    }
    return Normalized(q);
}

TTrs FromSrt(const Math::TSrtTransform& transform)
{
    TTrs trs;
    trs.translation = {transform.translation.x, transform.translation.y, transform.translation.z};
    double rows[9];
    for (int i = 0; i < 9; ++i)
    {
        // The library's m is copied in the same order as the row-major array, and ToSrt writes it
        // back in that order.
        rows[i] = transform.rotation.m[i];
    }
    trs.rotation = QuaternionFromRows(rows);
    // The single uniform scale fills all three axes.
    trs.scale = {transform.scale, transform.scale, transform.scale};
    return trs;
}

Math::TSrtTransform ToSrt(const TTrs& trs, float uniformScale)
{
    Math::TSrtTransform transform;
    transform.translation =
        Math::Vec3(static_cast<float>(trs.translation[0]), static_cast<float>(trs.translation[1]),
                   static_cast<float>(trs.translation[2]));
    double rows[9];
    RowsFromQuaternion(Normalized(trs.rotation), rows);
    for (int i = 0; i < 9; ++i)
    {
        transform.rotation.m[i] = static_cast<float>(rows[i]);
    }
    // Any non-uniform scale in trs is ignored, and the caller supplies the one value used.
    transform.scale = uniformScale;
    transform.changed = true;
    return transform;
}

std::array<double, 3> AnglesOf(const Math::Con3x3f& rotation)
{
    const float* m = rotation.m;
    // With R = Rz Ry Rx, row 2 column 0 (m[6]) is -sin y. The clamp stops rounding just past ±1
    // from making asin return NaN.
    const double ry = std::asin(std::fmax(-1.0, std::fmin(1.0, -static_cast<double>(m[6]))));
    const double halfPi = 1.5707963267948966;
    if (std::fabs(ry) < halfPi - 1e-7)
    {
        // Away from y = ±90 degrees, x comes from row 2 (cos y sin x, cos y cos x) and z from
        // column 0 (cos y sin z, cos y cos z).
        return {std::atan2(m[7], m[8]), ry, std::atan2(m[3], m[0])};
    }
    // At the lock, row 0 fixes only x - z (at +90 degrees) or x + z (at -90 degrees). x is set to
    // 0 and the whole angle goes to z, read from m[1] and m[2].
    if (ry > 0.0)
    {
        return {0.0, ry, -std::atan2(m[1], m[2])};
    }
    return {0.0, ry, std::atan2(-m[1], -m[2])};
}

} // namespace Interchange
} // namespace Quarvo
