/*
 * Tests a two-dimensional float grid addressed by (x, y) points. It covers storage order, bounds
 * checks on every access, resizing that keeps overlapping values, rejection of negative or
 * oversized extents, a min/max search that skips NaN, and copy and move behaviour. Most tests
 * start from NumberedGrid, whose value x + 10 y identifies each point in the expectations. Failing
 * calls are compared against a saved copy to show that they leave the grid unchanged.
 */
#include "MathTestHelpers.h"

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace MathTest
{
namespace
{

// A 3 x 2 grid whose value at (x, y) is x + 10 y, so every point is recognisable.
TUniformGrid2 NumberedGrid()
{
    TUniformGrid2 grid;
    grid.Resize(TSize(3, 2));
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            grid.SetValue(TPoint(x, y), static_cast<float>(x + 10 * y));
        }
    }
    return grid;
}

TEST(UniformGrid2Test, DefaultGridIsEmpty)
{
    const TUniformGrid2 grid;
    EXPECT_EQ(grid.GetSize(), TSize(0, 0));
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_EQ(grid.GetData(), nullptr);
    EXPECT_THROW(grid.GetValue(TPoint(0, 0)), std::out_of_range);
}

TEST(UniformGrid2Test, ValuesAreAddressedByXAndYAndStoredRowByRow)
{
    TUniformGrid2 grid;
    grid.Resize(TSize(3, 2));
    EXPECT_EQ(grid.GetSize(), TSize(3, 2));
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(grid.GetValue(TPoint(x, y)), 0.0f);
        }
    }

    grid = NumberedGrid();
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(grid.GetValue(TPoint(x, y)), static_cast<float>(x + 10 * y));
        }
    }
    // Rows are stored one after another with y = 0 first, so point (x, y) sits at flat index x + 3
    // y; for example, (2, 1) holding 12 is stored at index 5.
    const std::vector<float> stored(grid.GetData(), grid.GetData() + 6);
    EXPECT_EQ(stored, (std::vector<float>{0, 1, 2, 10, 11, 12}));

    grid.Fill(-4.0f);
    EXPECT_EQ(grid.GetValue(TPoint(2, 1)), -4.0f);
    EXPECT_EQ(TUniformGrid2(TSize(2, 5)).GetSize(), TSize(2, 5));
}

TEST(UniformGrid2Test, PointsOutsideTheGridThrowAndChangeNothing)
{
    // Each point misses the 3 x 2 grid on at least one axis; the INT_MIN and INT_MAX coordinates
    // also test the bounds check on extreme values.
    const TPoint outside[] = {
        TPoint(-1, 0),
        TPoint(0, -1),
        TPoint(3, 0),
        TPoint(0, 2),
        TPoint(3, 1),
        TPoint(2, 2),
        TPoint(INT_MIN, 0),
        TPoint(INT_MAX, INT_MAX),
        // Flat index 5 lies inside the storage: only a check of each axis rejects it.
        TPoint(5, 0),
    };
    TUniformGrid2 grid = NumberedGrid();
    const TUniformGrid2 before = grid;
    for (const TPoint& point : outside)
    {
        SCOPED_TRACE(::testing::Message() << "(" << point.x << ", " << point.y << ")");
        EXPECT_FALSE(grid.Contains(point));
        EXPECT_THROW(grid.GetValue(point), std::out_of_range);
        EXPECT_THROW(grid.SetValue(point, 99.0f), std::out_of_range);
        // Equality with the saved copy shows that the failed SetValue wrote nothing.
        EXPECT_EQ(grid, before);
    }
}

TEST(UniformGrid2Test, ResizeKeepsTheOverlapAndZeroesNewPoints)
{
    TUniformGrid2 grid = NumberedGrid();

    grid.Resize(TSize(2, 3));
    EXPECT_EQ(grid.GetSize(), TSize(2, 3));
    // Indexed [y][x]. Narrowing to width 2 drops column x = 2, rows 0 and 1 keep their first two
    // values, and the added row 2 starts at zero.
    const float narrowed[3][2] = {{0, 1}, {10, 11}, {0, 0}};
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 2; ++x)
        {
            EXPECT_EQ(grid.GetValue(TPoint(x, y)), narrowed[y][x]) << x << ", " << y;
        }
    }
    EXPECT_THROW(grid.GetValue(TPoint(2, 0)), std::out_of_range);

    grid.Resize(TSize(4, 4));
    // (1, 1) has kept 11 through both resizes, while (2, 0), dropped by the narrowing, comes back
    // as zero instead of its old value 2.
    EXPECT_EQ(grid.GetValue(TPoint(1, 1)), 11.0f);
    EXPECT_EQ(grid.GetValue(TPoint(3, 3)), 0.0f);
    EXPECT_EQ(grid.GetValue(TPoint(2, 0)), 0.0f);

    // A zero extent empties the grid but keeps the size it was given.
    grid.Resize(TSize(0, 5));
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_EQ(grid.GetSize(), TSize(0, 5));
    EXPECT_THROW(grid.GetValue(TPoint(0, 0)), std::out_of_range);
    // Growing from an empty grid gives zeroed storage.
    grid.Resize(TSize(1, 1));
    EXPECT_EQ(grid.GetValue(TPoint(0, 0)), 0.0f);
}

TEST(UniformGrid2Test, ResizeRejectsImpossibleSizesWithoutChange)
{
    struct Case
    {
        TSize size;
        bool negative;
    };
    // Negative extents must throw invalid_argument from both Resize and the constructor; INT_MAX x
    // INT_MAX has no negative extent, so it must throw length_error instead.
    const Case cases[] = {
        {TSize(-1, 2), true},
        {TSize(2, -1), true},
        {TSize(-3, -3), true},
        {TSize(INT_MIN, INT_MIN), true},
        // Negative times negative would be a positive count.
        {TSize(-65536, -65536), true},
        {TSize(INT_MAX, INT_MAX), false},
    };
    TUniformGrid2 grid = NumberedGrid();
    const TUniformGrid2 before = grid;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.size.width << " x " << c.size.height);
        if (c.negative)
        {
            EXPECT_THROW(grid.Resize(c.size), std::invalid_argument);
            EXPECT_THROW(TUniformGrid2{c.size}, std::invalid_argument);
        }
        else
        {
            EXPECT_THROW(grid.Resize(c.size), std::length_error);
        }
        // Every rejected size leaves the grid equal to its saved copy, so the checks run before
        // anything is changed.
        EXPECT_EQ(grid, before);
    }
}

TEST(UniformGrid2Test, CalcMinMaxFindsTheExtremes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<float> values;
        float min;
        float max;
    };
    const Case cases[] = {
        {{5}, 5, 5},
        {{3, -2, 7, 0}, -2, 7},
        // Extremes that a start value of 0 or the first value alone would miss.
        {{-3, -1, -2}, -3, -1},
        {{4, 6, 9}, 4, 9},
        {{9, 6, 4}, 4, 9},
        {{1e30f, -1e30f, 0}, -1e30f, 1e30f},
        {{nan, 1, 2}, 1, 2},
        {{2, nan, -1}, -1, 2},
        // Nothing comparable: reported like an empty grid.
        {{nan, nan}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        TUniformGrid2 grid;
        // A single row with one column per listed value.
        grid.Resize(TSize(static_cast<int>(c.values.size()), 1));
        for (std::size_t i = 0; i < c.values.size(); ++i)
        {
            grid.SetValue(TPoint(static_cast<int>(i), 0), c.values[i]);
        }
        // The start values match no expected result, which shows that CalcMinMax overwrites both
        // outputs, including in the all-NaN case where both become 0.
        float min = 123.0f;
        float max = -123.0f;
        grid.CalcMinMax(min, max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }

    float min = 123.0f;
    float max = -123.0f;
    // A default grid has no values and reports 0 for both extremes.
    TUniformGrid2().CalcMinMax(min, max);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
}

TEST(UniformGrid2Test, CopiesAreIndependent)
{
    const TUniformGrid2 original = NumberedGrid();

    TUniformGrid2 copy(original);
    copy.SetValue(TPoint(0, 0), 42.0f);
    EXPECT_EQ(original.GetValue(TPoint(0, 0)), 0.0f);
    // EXPECT_NE shows that grid equality compares the stored values and not only the size.
    EXPECT_NE(copy, original);

    TUniformGrid2 assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
    // Resizing the assigned grid leaves the source's size alone, so assignment does not share
    // state with the source.
    assigned.Resize(TSize(1, 1));
    EXPECT_EQ(original.GetSize(), TSize(3, 2));

    TUniformGrid2 source = NumberedGrid();
    const TUniformGrid2 moved(std::move(source));
    EXPECT_EQ(moved, original);
    // A moved-from grid is left empty and consistent, not with a size but no storage.
    EXPECT_EQ(source.GetSize(), TSize(0, 0));
    EXPECT_THROW(source.GetValue(TPoint(0, 0)), std::out_of_range);
}

} // namespace
} // namespace MathTest
