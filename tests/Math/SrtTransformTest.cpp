/*
 * Checks the scale-rotation-translation transform: its identity default, the order in which scale,
 * rotation and translation act on points, vectors and the 3x4 matrix, and how the changed flag
 * keeps cached results up to date. Tests set the members directly and then set changed to true
 * before any read. A read, even through a const reference, rebuilds the cache and clears the flag
 * again.
 */
#include "MathTestHelpers.h"

namespace MathTest
{
namespace
{

const float Pi = TMath::Pi;

// Compares all twelve entries of a 3x4 matrix in row order; each row holds three rotation-scale
// entries followed by one translation component.
void ExpectMatrixRows(const float* actual, const float (&expected)[12])
{
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(actual[i], expected[i], Tolerance) << "entry " << i;
    }
}

TEST(SrtTransformTest, DefaultIsTheIdentityTransform)
{
    const TSrtTransform t;
    EXPECT_EQ(t.scale, 1.0f);
    EXPECT_TRUE(MatrixNear(t.rotation, Con3x3f(), 0.0f));
    EXPECT_EQ(t.translation, Vec3());
    EXPECT_EQ(t.TransformPoint(Vec3(1, -2, 3)), Vec3(1, -2, 3));
    ExpectMatrixRows(t.GetMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
}

TEST(SrtTransformTest, ScalesThenRotatesThenTranslates)
{
    TSrtTransform t;
    t.scale = 2.0f;
    t.rotation = Mat33::Rotation(0, 0, Pi / 2);
    t.translation = Vec3(1, 2, 3);
    t.changed = true;

    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0), moves to (1, 4, 3).
    EXPECT_TRUE(VecNear(t.TransformPoint(Vec3(1, 0, 0)), Vec3(1, 4, 3)));
    EXPECT_TRUE(VecNear(t.TransformVector(Vec3(1, 0, 0)), Vec3(0, 2, 0)));
    // With scale 2 and a quarter turn about z, row 0 holds (0, -2, 0) and row 1 holds (2, 0, 0);
    // the last entry of the three rows gives the translation 1, 2, 3.
    ExpectMatrixRows(t.GetMatrix(), {0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3});
}

TEST(SrtTransformTest, ChangedFlagMakesTheCacheFollowTheMembers)
{
    TSrtTransform t;
    const TSrtTransform& view = t;
    EXPECT_EQ(view.TransformPoint(Vec3(1, 1, 1)), Vec3(1, 1, 1));

    // Readers write the members one after the other and then mark the transform changed.
    t.translation = Vec3(10, 0, 0);
    t.scale = 3.0f;
    t.changed = true;
    EXPECT_TRUE(VecNear(view.TransformPoint(Vec3(1, 1, 1)), Vec3(13, 3, 3)));
    // The read through the const view rebuilt the cache and cleared the flag.
    EXPECT_FALSE(t.changed);

    t.rotation = Mat33::Rotation(Pi / 2, 0, 0);
    t.changed = true;
    // (0, 0, 1) scales to (0, 0, 3), the new rotation turns it to (3, 0, 0), and the translation
    // moves it to (13, 0, 0).
    EXPECT_TRUE(VecNear(view.TransformPoint(Vec3(0, 0, 1)), Vec3(13, 0, 0)));

    // A copy carries the values and the cache with it.
    const TSrtTransform copy = t;
    EXPECT_TRUE(VecNear(copy.TransformPoint(Vec3(0, 0, 1)), Vec3(13, 0, 0)));
    TSrtTransform assigned;
    assigned = t;
    EXPECT_TRUE(VecNear(assigned.TransformPoint(Vec3(0, 0, 1)), Vec3(13, 0, 0)));
}

} // namespace
} // namespace MathTest
