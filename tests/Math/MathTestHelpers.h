/*
 * Shared support for the math tests. The PrintTo overloads let googletest print Vec3, Quaternion
 * and Con3x3f in failure messages. The Near helpers compare values component by component within
 * an absolute tolerance and return AssertionResult, so EXPECT_TRUE reports both values.
 * SameRotation accepts either sign of a quaternion, and IsProperRotation checks orthonormality and
 * then the determinant. AngleBetween measures the turn between two orientations for the Slerp
 * tests.
 */
#ifndef QUARVO_TESTS_MATH_MATHTESTHELPERS_H
#define QUARVO_TESTS_MATH_MATHTESTHELPERS_H

#include <Quarvo/Math/Math.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace Quarvo
{
namespace Math
{

// Readable failure messages for the math types.
inline void PrintTo(const Vec3& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Quaternion& q, std::ostream* os)
{
    *os << "(" << q.x << ", " << q.y << ", " << q.z << "; w " << q.w << ")";
}
// Prints the nine entries three per row, separated by semicolons, following the row-major layout
// of m.
inline void PrintTo(const Con3x3f& m, std::ostream* os)
{
    *os << "[" << m.m[0] << " " << m.m[1] << " " << m.m[2] << "; " << m.m[3] << " " << m.m[4] << " "
        << m.m[5] << "; " << m.m[6] << " " << m.m[7] << " " << m.m[8] << "]";
}

} // namespace Math
} // namespace Quarvo

namespace MathTest
{

using namespace Quarvo::Math;

// This is the default absolute per-component tolerance when a helper is called without one.
// Passing 0 instead demands exact equality.
constexpr float Tolerance = 1e-5f;

inline ::testing::AssertionResult VecNear(const Vec3& actual, const Vec3& expected,
                                          float tolerance = Tolerance)
{
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " differs from "
                                         << ::testing::PrintToString(expected);
}

inline ::testing::AssertionResult MatrixNear(const Con3x3f& actual, const Con3x3f& expected,
                                             float tolerance = Tolerance)
{
    for (int i = 0; i < 9; ++i)
    {
        // The check is written as a negated <= so that a NaN entry on either side fails. A plain
        // greater-than test would be false for NaN and let it pass.
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance))
        {
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(actual) << " differs from "
                   << ::testing::PrintToString(expected) << " at entry " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult
QuaternionNear(const Quaternion& actual, const Quaternion& expected, float tolerance = Tolerance)
{
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance &&
        std::fabs(actual.w - expected.w) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " differs from "
                                         << ::testing::PrintToString(expected);
}

/// q and -q are one rotation, so either sign of `expected` is accepted.
inline ::testing::AssertionResult SameRotation(const Quaternion& actual, const Quaternion& expected,
                                               float tolerance = Tolerance)
{
    if (QuaternionNear(actual, expected, tolerance) || QuaternionNear(actual, -expected, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(actual) << " is not the rotation "
           << ::testing::PrintToString(expected);
}

/// R R^T = I and det R = +1.
inline ::testing::AssertionResult IsProperRotation(const Con3x3f& r, float tolerance = Tolerance)
{
    // R times its transpose equals the identity only when the rows are orthonormal, and a default
    // Con3x3f is the identity.
    const ::testing::AssertionResult orthonormal =
        MatrixNear(r * r.Transposed(), Con3x3f(), tolerance);
    if (!orthonormal)
    {
        return ::testing::AssertionFailure() << "not orthonormal: " << orthonormal.message();
    }
    // An orthonormal matrix has determinant plus or minus one, so this step rejects reflections.
    // The negated form also fails on NaN.
    if (!(std::fabs(r.Determinant() - 1.0f) <= tolerance))
    {
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(r) << " has determinant " << r.Determinant();
    }
    return ::testing::AssertionSuccess();
}

/// The angle, in radians, of the rotation that takes `a` to `b`.
inline float AngleBetween(const Quaternion& a, const Quaternion& b)
{
    // atan2 of the relative rotation stays accurate for small angles, where acos of the dot
    // product loses most of its digits.
    const Quaternion d = Normalize(a).Conjugate() * Normalize(b);
    // d is the relative rotation. Its vector part has length sin(theta / 2) and |w| is cos(theta /
    // 2), so atan2 yields theta / 2. Taking |w| picks the shorter of the two equivalent turns,
    // which keeps the result in 0 to pi whatever the signs of a and b.
    return 2.0f * std::atan2(Length(Vec3(d.x, d.y, d.z)), std::fabs(d.w));
}

} // namespace MathTest

#endif
