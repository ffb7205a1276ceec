/*
 * Checks that TPoint, TSize, TRectangle and TAabb3 store their constructor arguments in the order
 * given, and that the defaults are zero. It also checks that TTriangle3 hands back its three
 * corners by index in the order they were set, and throws std::out_of_range for the indices -1 and
 * 3.
 */
#include "MathTestHelpers.h"

#include <stdexcept>

namespace MathTest
{
namespace
{

TEST(MathGeometryTest, ConstructorsFillTheFieldsInArgumentOrder)
{
    EXPECT_EQ(TPoint(), TPoint(0, 0));
    const TPoint p(1, 2);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);

    EXPECT_EQ(TSize(), TSize(0, 0));
    const TSize s(3, 4);
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 4);

    const TRectangle r(5, 6, 7, 8);
    EXPECT_EQ(r.x0, 5);
    EXPECT_EQ(r.y0, 6);
    EXPECT_EQ(r.x1, 7);
    EXPECT_EQ(r.y1, 8);
    // Swapping the middle two arguments must give an unequal rectangle, so y0 and x1 cannot be
    // mixed up without a test failing.
    EXPECT_NE(r, TRectangle(5, 7, 6, 8));

    const TAabb3 box(Vec3(-1, -2, -3), Vec3(1, 2, 3));
    EXPECT_EQ(box.min, Vec3(-1, -2, -3));
    EXPECT_EQ(box.max, Vec3(1, 2, 3));
}

TEST(MathGeometryTest, TriangleKeepsItsCornersInOrder)
{
    TTriangle3 triangle;
    triangle.SetVertice(Vec3(1, 0, 0), Vec3(0, 2, 0), Vec3(0, 0, 3));
    EXPECT_EQ(triangle.GetVertice(0), Vec3(1, 0, 0));
    EXPECT_EQ(triangle.GetVertice(1), Vec3(0, 2, 0));
    EXPECT_EQ(triangle.GetVertice(2), Vec3(0, 0, 3));

    EXPECT_THROW(triangle.GetVertice(-1), std::out_of_range);
    EXPECT_THROW(triangle.GetVertice(3), std::out_of_range);
}

} // namespace
} // namespace MathTest
