/*
 * Tests Quaternion. It covers the identity default, the x, y, z, w memory layout, FromAxisAngle
 * under the right-hand rule, and products where the right factor acts first. It also covers
 * Normalize and Slerp: its endpoints, its constant angular speed, its choice of the shorter arc,
 * and its result for equal inputs. Wherever either sign of a quaternion is acceptable, the checks
 * go through SameRotation.
 */
#include "MathTestHelpers.h"

#include <cstddef>

namespace MathTest
{
namespace
{

const float Pi = TMath::Pi;

// Builds the turns about z used for the shorter-arc cases.
Quaternion AboutZ(float angle)
{
    return Quaternion::FromAxisAngle(Vec3(0, 0, 1), angle);
}

TEST(QuaternionTest, DefaultIsIdentityAndComponentsAreLaidOutXYZW)
{
    const Quaternion q;
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));

    // Files hold the four floats in this order, w last.
    EXPECT_EQ(offsetof(Quaternion, x), 0u);
    EXPECT_EQ(offsetof(Quaternion, y), sizeof(float));
    EXPECT_EQ(offsetof(Quaternion, z), 2 * sizeof(float));
    EXPECT_EQ(offsetof(Quaternion, w), 3 * sizeof(float));
}

TEST(QuaternionTest, AxisAngleRotationsFollowTheRightHandRule)
{
    struct Case
    {
        Vec3 axis;
        float angle;
        Vec3 input;
        Vec3 expected;
    };
    const Case cases[] = {
        {Vec3(1, 0, 0), Pi / 2, Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 1, 0), Pi / 2, Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 0, 1), Pi / 2, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 0, 1), -Pi / 2, Vec3(1, 0, 0), Vec3(0, -1, 0)},
        // The axis length does not matter.
        {Vec3(0, 0, 5), Pi / 2, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        // A third of a turn about the diagonal cycles the axes.
        {Vec3(1, 1, 1), 2 * Pi / 3, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 0, 0), 1.0f, Vec3(1, 2, 3), Vec3(1, 2, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "axis " << ::testing::PrintToString(c.axis) << ", angle " << c.angle);
        const Quaternion q = Quaternion::FromAxisAngle(c.axis, c.angle);
        // Every case, the zero axis included, must yield a unit quaternion, and the conjugate must
        // undo the rotation.
        EXPECT_NEAR(Dot(q, q), 1.0f, 1e-6f);
        EXPECT_TRUE(VecNear(q.Rotate(c.input), c.expected));
        EXPECT_TRUE(VecNear(q.Conjugate().Rotate(c.expected), c.input));
    }
}

TEST(QuaternionTest, ProductAppliesTheRightFactorFirst)
{
    const Quaternion a = Quaternion::FromAxisAngle(Vec3(1, 0, 0), Pi / 2);
    const Quaternion b = Quaternion::FromAxisAngle(Vec3(0, 0, 1), Pi / 2);
    const Vec3 v(1, 0, 0);

    // b turns x to y, then a turns y to z.
    EXPECT_TRUE(VecNear((a * b).Rotate(v), Vec3(0, 0, 1)));
    EXPECT_TRUE(VecNear((b * a).Rotate(v), Vec3(0, 1, 0)));

    const Quaternion p = Normalize(Quaternion(0.3f, -0.5f, 0.2f, 0.7f));
    const Quaternion q = Normalize(Quaternion(-0.1f, 0.4f, 0.8f, -0.2f));
    const Vec3 u(0.4f, -1.5f, 2.0f);
    // The same composition rule must hold for general normalized quaternions: (p q) applied to u
    // equals p applied to the result of q applied to u.
    EXPECT_TRUE(VecNear((p * q).Rotate(u), p.Rotate(q.Rotate(u))));
}

TEST(QuaternionTest, NormalizeScalesToUnitLengthAndTurnsZeroIntoIdentity)
{
    EXPECT_TRUE(QuaternionNear(Normalize(Quaternion(0, 0, 3, 4)), Quaternion(0, 0, 0.6f, 0.8f)));
    // The check uses exact equality: a zero quaternion must normalize to the identity (0, 0, 0,
    // 1), not to NaN.
    EXPECT_EQ(Normalize(Quaternion(0, 0, 0, 0)), Quaternion());
}

TEST(QuaternionTest, SlerpReturnsTheEndpointsUnchanged)
{
    const Quaternion a = Normalize(Quaternion(0.1f, 0.2f, 0.3f, 0.9f));
    const Quaternion b = Normalize(Quaternion(-0.6f, 0.1f, 0.0f, 0.5f));
    const Quaternion pairs[][2] = {
        {a, b},
        {a, -b}, // opposite hemisphere: still b itself at t = 1
        {a, a},
        {Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1)},
    };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(::testing::PrintToString(pair[0]) + " to " +
                     ::testing::PrintToString(pair[1]));
        // Exact equality holds at t = 0 and t = 1 even for the opposite-hemisphere pairs. Slerp
        // must hand back the endpoints exactly as given, including b = -a at t = 1.
        EXPECT_EQ(Quaternion::Slerp(0.0f, pair[0], pair[1]), pair[0]);
        EXPECT_EQ(Quaternion::Slerp(1.0f, pair[0], pair[1]), pair[1]);
    }
}

TEST(QuaternionTest, SlerpTurnsAtConstantSpeedAboutTheCommonAxis)
{
    struct Case
    {
        Vec3 axis;
        float from;
        float to;
    };
    const Case cases[] = {
        {Vec3(0, 0, 1), 0.0f, Pi / 2},
        {Vec3(1, 0, 0), 0.2f, 2.5f},
        {Vec3(1, -2, 0.5f), -1.0f, 1.0f},
        // Below the nearly-parallel threshold, where the blend is linear.
        {Vec3(0, 1, 0), 0.001f, 0.003f},
    };
    const float ts[] = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
    for (const Case& c : cases)
    {
        const Quaternion a = Quaternion::FromAxisAngle(c.axis, c.from);
        const Quaternion b = Quaternion::FromAxisAngle(c.axis, c.to);
        for (float t : ts)
        {
            SCOPED_TRACE(::testing::Message() << "axis " << ::testing::PrintToString(c.axis) << ", "
                                              << c.from << " to " << c.to << ", t " << t);
            // The expected value is the axis-angle rotation at the linearly interpolated angle, so
            // the turn is uniform in t. A negated result is also accepted.
            const Quaternion r = Quaternion::Slerp(t, a, b);
            const Quaternion expected =
                Quaternion::FromAxisAngle(c.axis, c.from + t * (c.to - c.from));
            // Unit length is required for every t, including the small-angle case.
            EXPECT_NEAR(Dot(r, r), 1.0f, 1e-5f);
            EXPECT_TRUE(SameRotation(r, expected));
        }
    }
}

TEST(QuaternionTest, SlerpTakesTheShorterArc)
{
    struct Case
    {
        Quaternion a;
        Quaternion b;
        Quaternion midpoint;
    };
    const Case cases[] = {
        // b given from the other hemisphere: still a quarter turn, so the midpoint is 45 degrees.
        {Quaternion(), -AboutZ(Pi / 2), AboutZ(Pi / 4)},
        // 170 and -170 degrees are 20 degrees apart across the half turn, not 340 through zero.
        {AboutZ(170.0f * Pi / 180), AboutZ(-170.0f * Pi / 180), AboutZ(Pi)},
        {AboutZ(-170.0f * Pi / 180), AboutZ(170.0f * Pi / 180), AboutZ(Pi)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " to " + ::testing::PrintToString(c.b));
        // Worked case: AboutZ(170 degrees) and AboutZ(-170 degrees) both have w = cos 85 degrees,
        // which is positive, and z components of opposite sign. Their dot product is cos^2 85
        // minus sin^2 85, which equals cos 170 degrees and is negative. The shorter arc therefore
        // runs through the half turn, so the midpoint is AboutZ(pi).
        const Quaternion r = Quaternion::Slerp(0.5f, c.a, c.b);
        EXPECT_TRUE(SameRotation(r, c.midpoint));
        // On the shorter arc, the result never lies further from a than half the total.
        EXPECT_NEAR(AngleBetween(c.a, r), 0.5f * AngleBetween(c.a, c.b), 1e-5f);
    }
}

TEST(QuaternionTest, SlerpOfEqualRotationsIsThatRotation)
{
    const Quaternion q = Normalize(Quaternion(0.3f, -0.2f, 0.5f, 0.8f));
    const Quaternion pairs[][2] = {{q, q}, {q, -q}};
    for (const auto& pair : pairs)
    {
        const Quaternion r = Quaternion::Slerp(0.3f, pair[0], pair[1]);
        // With -q as the second endpoint, the shorter-arc flip makes both endpoints equal. The
        // angle between them is then zero, and the result must still be q rather than NaN.
        EXPECT_TRUE(QuaternionNear(r, q, 1e-6f)) << ::testing::PrintToString(r);
    }
}

} // namespace
} // namespace MathTest
