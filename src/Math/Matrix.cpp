#include <Quarvo/Math/Matrix.h>

#include <Quarvo/Math/MathFunctions.h>

#include <cmath>
#include <cstddef>
#include <math.h>

namespace Quarvo
{
namespace Math
{

namespace
{

// Adding +0 turns -0 into +0 and leaves every other value alone. -sin(0) would otherwise put
// negative zeros into a rotation by 0, which then print as "-0" when angles are written out.
float WithoutNegativeZero(float v)
{
    return v + 0.0f;
}

// std::sin and std::cos of one angle. glibc's sincosf shares the range reduction and computes
// each result exactly as sinf and cosf do; elsewhere the two calls are made.
void SinCos(float angle, float& sine, float& cosine)
{
#if defined(__GLIBC__)
    ::sincosf(angle, &sine, &cosine);
#else
    sine = std::sin(angle);
    cosine = std::cos(angle);
#endif
}

Mat33 FromRows(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
               float m21, float m22)
{
    return Mat33(
        Con3x3f(WithoutNegativeZero(m00), WithoutNegativeZero(m01), WithoutNegativeZero(m02),
                WithoutNegativeZero(m10), WithoutNegativeZero(m11), WithoutNegativeZero(m12),
                WithoutNegativeZero(m20), WithoutNegativeZero(m21), WithoutNegativeZero(m22)));
}

} // namespace

Con3x3f::Con3x3f() : m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}

Con3x3f::Con3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                 float m21, float m22)
    : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
{
}

void Con3x3f::AssignTo(Con3x3f& target) const
{
    target = *this;
}

Quaternion Con3x3f::ToQuaternion() const
{
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    const float trace = m00 + m11 + m22;

    Quaternion q;
    if (trace >= m00 && trace >= m11 && trace >= m22)
    {
        // 4w^2 = 1 + trace is the largest candidate.
        const float s = 2.0f * std::sqrt(1.0f + trace);
        q = Quaternion((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s);
    }
    else if (m00 >= m11 && m00 >= m22)
    {
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        q = Quaternion(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
    }
    else if (m11 >= m22)
    {
        const float s = 2.0f * std::sqrt(1.0f - m00 + m11 - m22);
        q = Quaternion((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f - m00 - m11 + m22);
        q = Quaternion((m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s);
    }

    // One canonical sign keeps equal rotations equal component by component.
    if (q.w < 0.0f)
    {
        q = -q;
    }
    return Normalize(q);
}

Con3x3f Con3x3f::FromQuaternion(const Quaternion& q)
{
    const float lengthSquared = Dot(q, q);
    if (lengthSquared == 0.0f)
    {
        return Con3x3f();
    }
    // Dividing by the squared length here makes the result a rotation for any non-zero q.
    const float s = 2.0f / lengthSquared;
    const float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
    const float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
    const float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
    return Con3x3f(1.0f - (yy + zz), xy - wz, xz + wy, //
                   xy + wz, 1.0f - (xx + zz), yz - wx, //
                   xz - wy, yz + wx, 1.0f - (xx + yy));
}

Con3x3f Con3x3f::Transposed() const
{
    return Con3x3f(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
}

float Con3x3f::Determinant() const
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Con3x3f operator*(const Con3x3f& a, const Con3x3f& b)
{
    Con3x3f r;
    ETAssign::MMulM(r, a, b);
    return r;
}

Vec3 operator*(const Con3x3f& m, const Vec3& v)
{
    return Vec3(m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z,
                m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z);
}

Mat33 Mat33::RotationX(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return FromRows(1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);
}

Mat33 Mat33::RotationY(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return FromRows(c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
}

Mat33 Mat33::RotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return FromRows(c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

Mat33 Mat33::Rotation(float aboutY, float aboutX, float aboutZ)
{
    if (std::isfinite(aboutY) && std::isfinite(aboutX) && std::isfinite(aboutZ))
    {
        // (Rz x Ry) x Rx as below, with the same operations in the same order, leaving out only
        // the products with a zero entry of a factor. With finite angles every such product is
        // a zero, and adding a zero to a sum that starts at +0 changes none of its bits (the sum
        // is never -0), so the result is the same to the bit. A NaN or infinite angle makes those
        // products NaN: such angles take the general path.
        float sinZ, cosZ, sinY, cosY, sinX, cosX;
        SinCos(aboutZ, sinZ, cosZ);
        SinCos(aboutY, sinY, cosY);
        SinCos(aboutX, sinX, cosX);
        const float cz = WithoutNegativeZero(cosZ);
        const float sz = WithoutNegativeZero(sinZ);
        const float nsz = WithoutNegativeZero(-sinZ);
        const float cy = WithoutNegativeZero(cosY);
        const float sy = WithoutNegativeZero(sinY);
        const float nsy = WithoutNegativeZero(-sinY);
        const float cx = WithoutNegativeZero(cosX);
        const float sx = WithoutNegativeZero(sinX);
        const float nsx = WithoutNegativeZero(-sinX);
        // Rz x Ry; products by the factors' ones are exact and written as the entry itself.
        const float zy[9] = {0.0f + cz * cy, 0.0f + nsz, 0.0f + cz * sy, 0.0f + sz * cy, 0.0f + cz,
                             0.0f + sz * sy, 0.0f + nsy, 0.0f,           0.0f + cy};
        Mat33 r;
        for (std::size_t row = 0; row < 3; ++row)
        {
            const float* a = zy + row * 3;
            r.m[row * 3] = 0.0f + a[0];
            r.m[row * 3 + 1] = (0.0f + a[1] * cx) + a[2] * sx;
            r.m[row * 3 + 2] = (0.0f + a[1] * nsx) + a[2] * cx;
        }
        return r;
    }
    // Built exactly as the readers build it: (Rz x Ry) x Rx, each factor from its own call.
    Mat33 zy;
    ETAssign::MMulM(zy, RotationZ(aboutZ), RotationY(aboutY));
    Mat33 r;
    ETAssign::MMulM(r, zy, RotationX(aboutX));
    return r;
}

void ETAssign::MMulM(Con3x3f& r, const Con3x3f& a, const Con3x3f& b)
{
    // Accumulate into a local so that r may alias an operand; starting the sums at +0 keeps
    // exact-zero entries free of negative zeros.
    float product[9];
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                sum += a.m[row * 3 + k] * b.m[k * 3 + column];
            }
            product[row * 3 + column] = sum;
        }
    }
    for (int i = 0; i < 9; ++i)
    {
        r.m[i] = product[i];
    }
}

} // namespace Math
} // namespace Quarvo
