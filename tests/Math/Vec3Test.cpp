/*
 * Tests the three-float vector. It covers the zero default and the x, y, z memory layout, the
 * component-wise operators and Dot, Cross under the right-hand rule, and Normalize and Length. The
 * Normalize cases include inputs whose squared length would overflow or underflow float, and the
 * zero vector.
 */
#include "MathTestHelpers.h"

#include <cstddef>

namespace MathTest
{
namespace
{

TEST(Vec3Test, DefaultIsZeroAndComponentsAreLaidOutXYZ)
{
    const Vec3 v;
    EXPECT_EQ(v, Vec3(0.0f, 0.0f, 0.0f));

    // Animation keys copy vectors byte for byte, so the order is part of the format.
    EXPECT_EQ(offsetof(Vec3, x), 0u);
    // Offsets of one and two floats mean there is no padding between the components.
    EXPECT_EQ(offsetof(Vec3, y), sizeof(float));
    EXPECT_EQ(offsetof(Vec3, z), 2 * sizeof(float));
}

TEST(Vec3Test, ArithmeticWorksComponentWise)
{
    const Vec3 a(1.0f, 2.0f, 3.0f);
    const Vec3 b(4.0f, -5.0f, 0.5f);

    EXPECT_EQ(a + b, Vec3(5.0f, -3.0f, 3.5f));
    EXPECT_EQ(a - b, Vec3(-3.0f, 7.0f, 2.5f));
    EXPECT_EQ(-a, Vec3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(a * 2.0f, Vec3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(2.0f * a, Vec3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(b / 2.0f, Vec3(2.0f, -2.5f, 0.25f));
    EXPECT_FLOAT_EQ(Dot(a, b), 4.0f - 10.0f + 1.5f);

    // Traced: a + b is (5, -3, 3.5), minus 1 gives (4, -4, 2.5), times 2 gives (8, -8, 5), and
    // divided by 4 gives (2, -2, 1.25).
    Vec3 c = a;
    c += b;
    c -= Vec3(1.0f, 1.0f, 1.0f);
    c *= 2.0f;
    c /= 4.0f;
    EXPECT_EQ(c, Vec3(2.0f, -2.0f, 1.25f));
}

TEST(Vec3Test, CrossFollowsTheRightHandRule)
{
    struct Case
    {
        Vec3 a;
        Vec3 b;
        Vec3 expected;
    };
    // For example, (1, 2, 3) x (4, 5, 6) is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3);
    // swapping the operands negates the result, and parallel vectors give zero.
    const Case cases[] = {
        {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
        {Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(-3, 6, -3)},
        {Vec3(2, 0, 0), Vec3(4, 0, 0), Vec3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " x " + ::testing::PrintToString(c.b));
        EXPECT_EQ(Cross(c.a, c.b), c.expected);
    }
}

TEST(Vec3Test, NormalizeGivesUnitLengthAndLeavesZeroAlone)
{
    struct Case
    {
        Vec3 v;
        Vec3 expected;
    };
    // (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0); (1, 1, 1) has length sqrt 3, so each
    // component becomes 1 / sqrt 3.
    const Case cases[] = {
        {Vec3(3, 4, 0), Vec3(0.6f, 0.8f, 0)},
        {Vec3(0, -2, 0), Vec3(0, -1, 0)},
        {Vec3(1, 1, 1), Vec3(0.57735027f, 0.57735027f, 0.57735027f)},
        {Vec3(1e-10f, 0, 0), Vec3(1, 0, 0)},
        // Squared lengths that overflow or underflow float.
        {Vec3(1e20f, 1e20f, 0), Vec3(0.70710678f, 0.70710678f, 0)},
        {Vec3(0, -3e38f, 3e38f), Vec3(0, -0.70710678f, 0.70710678f)},
        {Vec3(1e-30f, 0, -1e-30f), Vec3(0.70710678f, 0, -0.70710678f)},
        {Vec3(0, 0, 1e-44f), Vec3(0, 0, 1)},
        // No direction to keep: must stay exactly zero, not become NaN.
        {Vec3(0, 0, 0), Vec3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.v));
        const Vec3 n = Normalize(c.v);
        EXPECT_TRUE(VecNear(n, c.expected, 1e-6f));
    }
    // VecNear only checks within 1e-6, so this line separately requires the zero vector to come
    // back exactly.
    EXPECT_EQ(Normalize(Vec3()), Vec3());
    // 2*2 + 3*3 + 6*6 = 49, whose square root is 7.
    EXPECT_FLOAT_EQ(Length(Vec3(2, 3, 6)), 7.0f);
}

} // namespace
} // namespace MathTest
