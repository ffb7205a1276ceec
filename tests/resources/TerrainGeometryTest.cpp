/*
 * Tests terrain geometry built by MakeTerrain from a vertex-grid size, a height function and
 * sometimes a cell size. A vertex (x, y) sits at (x·cell, height, y·cell), and edges and
 * triangular faces are addressed by a vertex plus a type number. The tests check positions, the
 * normals of faces, edges (the average of adjacent faces) and vertices (angle-weighted),
 * degenerate and tiny faces, the vertex rectangle under a box, and range checks. AllEdges walks
 * every edge through GetEdgeIndices, so the per-edge checks cover the whole mesh.
 */
#include <Quarvo/Resource/resources/Terrain.h>

#include "resources/TerrainTestHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Math::TAabb3;
using Math::TPoint;
using Math::TRectangle;
using Math::Vec3;
using MathTest::VecNear;
using System::TSharedPtr;
using Testing::MakeTerrain;

const Vec3 Up(0.0f, 1.0f, 0.0f);

// True for the exact zero vector or for a length within 1e-5 of one.
bool IsUnitOrZero(const Vec3& n)
{
    return n == Vec3() || std::fabs(Math::Length(n) - 1.0f) < 1e-5f;
}

/// Every edge of the mesh as (vertex, type).
std::vector<std::pair<TPoint, int>> AllEdges(const TTerrain& terrain)
{
    // GetEdgeIndices writes at most three types per vertex and returns how many it wrote; vertices
    // on the border give fewer.
    std::vector<std::pair<TPoint, int>> edges;
    for (int y = 0; y < terrain.GetSize().height; ++y)
    {
        for (int x = 0; x < terrain.GetSize().width; ++x)
        {
            int types[3];
            const int count = terrain.GetEdgeIndices(TPoint(x, y), types);
            for (int i = 0; i < count; ++i)
            {
                edges.emplace_back(TPoint(x, y), types[i]);
            }
        }
    }
    return edges;
}

TEST(TerrainGeometryTest, PositionsScaleTheGridByTheCellSize)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(
        3, 3, [](int x, int y) { return x == 1 && y == 1 ? 2.0f : 0.5f * x; }, 2.0f);
    // Vertex (1,1) has height 2 and cell size 2, giving (2,2,2). Vertex (2,0) has height 0.5·2 =
    // 1, giving (4,1,0).
    EXPECT_EQ(terrain->GetVertexPosition(TPoint(1, 1)), Vec3(2, 2, 2));
    EXPECT_EQ(terrain->GetVertexPosition(TPoint(2, 0)), Vec3(4, 1, 0));

    Vec3 ends[2];
    // Type 0 runs along x to (x+1,y), type 1 runs diagonally to (x+1,y+1), and type 8 from (0,1)
    // runs along z to (0,2).
    terrain->GetEdgePositions(TPoint(1, 0), 0, ends);
    EXPECT_THAT(ends, ::testing::ElementsAre(Vec3(2, 0.5f, 0), Vec3(4, 1, 0)));
    terrain->GetEdgePositions(TPoint(0, 0), 1, ends);
    EXPECT_THAT(ends, ::testing::ElementsAre(Vec3(0, 0, 0), Vec3(2, 2, 2)));
    terrain->GetEdgePositions(TPoint(0, 1), 8, ends);
    EXPECT_THAT(ends, ::testing::ElementsAre(Vec3(0, 0, 2), Vec3(0, 0, 4)));

    Vec3 corners[3];
    // Face 0 of cell (1,0) has corners (1,0), (2,1) and (2,0). Face 4 of cell (0,0) has corners
    // (0,0), (0,1) and (1,1).
    terrain->GetFacePositions(TPoint(1, 0), 0, corners);
    EXPECT_THAT(corners, ::testing::ElementsAre(Vec3(2, 0.5f, 0), Vec3(4, 1, 2), Vec3(4, 1, 0)));
    terrain->GetFacePositions(TPoint(0, 0), 4, corners);
    EXPECT_THAT(corners, ::testing::ElementsAre(Vec3(0, 0, 0), Vec3(0, 0, 2), Vec3(2, 2, 2)));
}

TEST(TerrainGeometryTest, FlatTerrainFacesUpEverywhere)
{
    // The grid has 4×3 vertices, so faces exist only in cells with x < 3 and y < 2.
    TSharedPtr<TTerrain> terrain = MakeTerrain(
        4, 3, [](int, int) { return 7.0f; }, 0.5f);
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(terrain->GetVertexNormal(TPoint(x, y)), Up) << x << ", " << y;
            if (x < 3 && y < 2)
            {
                EXPECT_EQ(terrain->GetFaceNormal(TPoint(x, y), 0), Up);
                EXPECT_EQ(terrain->GetFaceNormal(TPoint(x, y), 1), Up);
            }
        }
    }
    for (const auto& [vertex, type] : AllEdges(*terrain))
    {
        EXPECT_EQ(terrain->GetEdgeNormal(vertex, type), Up)
            << vertex.x << ", " << vertex.y << " type " << type;
    }
}

TEST(TerrainGeometryTest, SlopesTiltEveryNormalDownhill)
{
    // Each expected normal leans 45 degrees away from the direction in which height grows; "along
    // z" uses the y grid index.
    const float r = 1.0f / std::sqrt(2.0f);
    struct TCase
    {
        const char* name;
        float (*height)(int, int);
        Vec3 normal;
    };
    const TCase cases[] = {
        {"rising along x", [](int x, int) { return static_cast<float>(x); }, Vec3(-r, r, 0)},
        {"rising along z", [](int, int y) { return static_cast<float>(y); }, Vec3(0, r, -r)},
        {"falling along x", [](int x, int) { return -static_cast<float>(x); }, Vec3(r, r, 0)},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        TSharedPtr<TTerrain> terrain = MakeTerrain(3, 4, test.height);
        EXPECT_TRUE(VecNear(terrain->GetFaceNormal(TPoint(1, 1), 0), test.normal));
        EXPECT_TRUE(VecNear(terrain->GetFaceNormal(TPoint(1, 1), 1), test.normal));
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 3; ++x)
            {
                EXPECT_TRUE(VecNear(terrain->GetVertexNormal(TPoint(x, y)), test.normal));
            }
        }
        for (const auto& [vertex, type] : AllEdges(*terrain))
        {
            EXPECT_TRUE(VecNear(terrain->GetEdgeNormal(vertex, type), test.normal));
        }
    }
}

TEST(TerrainGeometryTest, EdgeNormalsAverageTheFacesOnTheirSides)
{
    // A bumpy terrain, so that neighbouring faces differ.
    TSharedPtr<TTerrain> terrain =
        MakeTerrain(4, 3, [](int x, int y) { return static_cast<float>((x * 7 + y * 5) % 4); });
    for (const auto& [vertex, type] : AllEdges(*terrain))
    {
        SCOPED_TRACE(::testing::Message() << vertex.x << ", " << vertex.y << " type " << type);
        TPoint cells[2];
        int types[2];
        // A border edge has one adjacent face and an inner edge has two. With one face, the
        // expected value is that face's normal unchanged; with two, it is their normalised sum.
        const int count = terrain->GetAdjacentFace(vertex, type, cells, types);
        Vec3 expected = terrain->GetFaceNormal(cells[0], types[0]);
        if (count == 2)
        {
            expected = Math::Normalize(expected + terrain->GetFaceNormal(cells[1], types[1]));
        }
        EXPECT_TRUE(VecNear(terrain->GetEdgeNormal(vertex, type), expected));
    }
}

TEST(TerrainGeometryTest, VertexNormalsWeighFacesByTheirCornerAngle)
{
    // A bump on a saddle, unchanged by a half turn about its top, which also maps the mesh and
    // the weights onto themselves: the weighted faces cancel sideways and leave straight up.
    TSharedPtr<TTerrain> terrain =
        MakeTerrain(3, 3,
                    [](int x, int y)
                    { return x == 1 && y == 1 ? 1.0f : static_cast<float>((x - 1) * (y - 1)); });
    EXPECT_TRUE(VecNear(terrain->GetVertexNormal(TPoint(1, 1)), Up));

    // The weights: a half for the faces of the cells that the diagonal crosses at the vertex,
    // one for the two faces with a right angle there; corners take the faces they touch.
    TSharedPtr<TTerrain> tilted =
        MakeTerrain(3, 3, [](int x, int y) { return static_cast<float>((x * 7 + y * 5) % 4); });
    const auto n = [&](int x, int y, int type)
    { return tilted->GetFaceNormal(TPoint(x, y), type); };
    // Six faces meet at (1,1): both faces of cells (0,0) and (1,1), which the diagonal crosses,
    // plus face 1 of cell (1,0) and face 0 of cell (0,1).
    EXPECT_TRUE(VecNear(tilted->GetVertexNormal(TPoint(1, 1)),
                        Math::Normalize(0.5f * (n(0, 0, 0) + n(0, 0, 1) + n(1, 1, 0) + n(1, 1, 1)) +
                                        n(1, 0, 1) + n(0, 1, 0))));
    EXPECT_TRUE(
        VecNear(tilted->GetVertexNormal(TPoint(0, 0)), Math::Normalize(n(0, 0, 0) + n(0, 0, 1))));
    // Corner (2,0) touches only face 0 of cell (1,0), and corner (0,2) touches only face 1 of cell
    // (0,1), so their normals equal those faces' normals.
    EXPECT_TRUE(VecNear(tilted->GetVertexNormal(TPoint(2, 0)), n(1, 0, 0)));
    EXPECT_TRUE(VecNear(tilted->GetVertexNormal(TPoint(0, 2)), n(0, 1, 1)));
    EXPECT_TRUE(
        VecNear(tilted->GetVertexNormal(TPoint(2, 2)), Math::Normalize(n(1, 1, 0) + n(1, 1, 1))));

    // On any terrain, every vertex normal has unit length and leans upwards.
    TSharedPtr<TTerrain> bumpy = MakeTerrain(
        5, 4, [](int x, int y) { return static_cast<float>((x * 13 + y * 7) % 5) * 0.7f; });
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            const Vec3 n = bumpy->GetVertexNormal(TPoint(x, y));
            EXPECT_NEAR(Math::Length(n), 1.0f, 1e-5f) << x << ", " << y;
            // Each normal must point upward, so none may be flipped by winding or cancellation.
            EXPECT_GT(n.y, 0.0f);
        }
    }
}

TEST(TerrainGeometryTest, DegenerateFacesHaveTheZeroNormal)
{
    // With cell size 0 every face collapses onto a vertical line.
    TSharedPtr<TTerrain> terrain = MakeTerrain(
        3, 3, [](int x, int y) { return static_cast<float>(x * y); }, 0.0f);
    // A collapsed face yields exactly the zero vector, and averages that contain only such faces
    // stay zero.
    EXPECT_EQ(terrain->GetFaceNormal(TPoint(1, 1), 0), Vec3());
    EXPECT_EQ(terrain->GetFaceNormal(TPoint(0, 1), 1), Vec3());
    EXPECT_EQ(terrain->GetVertexNormal(TPoint(1, 1)), Vec3());
    EXPECT_EQ(terrain->GetEdgeNormal(TPoint(1, 1), 2), Vec3());

    // Faces far too small for their squared lengths in float still normalise.
    TSharedPtr<TTerrain> tiny = MakeTerrain(
        2, 2, [](int x, int) { return static_cast<float>(x) * 1e-20f; }, 1e-20f);
    // The cross product here is about 1e-40 per component, and its square underflows to zero in
    // float. The test still demands a nonzero unit normal.
    EXPECT_TRUE(IsUnitOrZero(tiny->GetFaceNormal(TPoint(0, 0), 0)));
    EXPECT_NE(tiny->GetFaceNormal(TPoint(0, 0), 0), Vec3());
}

TEST(TerrainGeometryTest, OverlapAreaIsTheClampedBlockUnderTheBox)
{
    struct TCase
    {
        const char* name;
        float cellSize;
        TAabb3 box;
        TRectangle expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A rectangle is (min x, min z, max x, max z) in vertex indices: the box's bounds divided by
    // the cell size, rounded outward and clamped to the 5×4 grid. For "inside", x 3..5 over cell
    // size 2 gives 1.5..2.5 and so 1..3, and z 1..2.5 gives 0.5..1.25 and so 0..2. Exact multiples
    // stay as they are.
    const TCase cases[] = {
        {"corner", 1.0f, TAabb3(Vec3(-5, 0, -5), Vec3(0.5f, 9, 0.5f)), TRectangle(0, 0, 1, 1)},
        {"inside", 2.0f, TAabb3(Vec3(3, -100, 1), Vec3(5, 100, 2.5f)), TRectangle(1, 0, 3, 2)},
        {"exact", 1.0f, TAabb3(Vec3(1, 0, 2), Vec3(3, 0, 3)), TRectangle(1, 2, 3, 3)},
        {"beyond x", 1.0f, TAabb3(Vec3(50, 0, 1), Vec3(60, 0, 2)), TRectangle(4, 1, 4, 2)},
        {"before z", 1.0f, TAabb3(Vec3(1, 0, -9), Vec3(2, 0, -3)), TRectangle(1, 0, 2, 0)},
        {"huge", 1.0f, TAabb3(Vec3(-1e30f, 0, -inf), Vec3(1e30f, 0, inf)), TRectangle(0, 0, 4, 3)},
        {"cell size 0", 0.0f, TAabb3(Vec3(-1, 0, 0), Vec3(1, 0, 0)), TRectangle(0, 0, 4, 0)},
    };
    for (const TCase& test : cases)
    {
        TSharedPtr<TTerrain> terrain = MakeTerrain(5, 4, [](int, int) { return 0.0f; });
        terrain->SetCellSize(test.cellSize);
        EXPECT_EQ(terrain->GetOverlapArea(test.box), test.expected) << test.name;
    }

    // A terrain with no grid reports the rectangle (-1,-1,-1,-1).
    TSharedPtr<TTerrain> empty(new TTerrain());
    EXPECT_EQ(empty->GetOverlapArea(TAabb3(Vec3(0, 0, 0), Vec3(1, 1, 1))),
              TRectangle(-1, -1, -1, -1));
}

TEST(TerrainGeometryTest, GeometryOutsideTheGridThrows)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(3, 2, [](int, int) { return 0.0f; });
    Vec3 positions[3];
    EXPECT_THROW(terrain->GetVertexPosition(TPoint(3, 0)), std::out_of_range);
    EXPECT_THROW(terrain->GetVertexNormal(TPoint(0, -1)), std::out_of_range);
    // Each call throws when any vertex it needs is outside the 3×2 grid. Edge 0 at (2,0) would
    // need (3,0), and face 1 of cell (0,1) would need row 2.
    EXPECT_THROW(terrain->GetEdgePositions(TPoint(2, 0), 0, positions), std::out_of_range);
    EXPECT_THROW(terrain->GetFacePositions(TPoint(2, 0), 0, positions), std::out_of_range);
    EXPECT_THROW(terrain->GetFaceNormal(TPoint(0, 1), 1), std::out_of_range);
    EXPECT_THROW(terrain->GetFaceNormal(TPoint(-1, 0), 0), std::out_of_range);
    EXPECT_THROW(terrain->GetEdgeNormal(TPoint(2, 0), 0), std::out_of_range);
    // An x at the int maximum still throws out_of_range, even though x + 1 cannot be formed there.
    EXPECT_THROW(terrain->GetEdgeNormal(TPoint(2147483647, 0), 1), std::out_of_range);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
