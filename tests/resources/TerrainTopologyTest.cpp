/*
 * Checks the grid topology queries of a terrain, where vertices sit at integer points and each
 * cell (x, y) holds two triangular faces, type 0 and type 1. Each vertex starts up to three edges:
 * type 0 towards (x + 1, y), type 1 on the diagonal to (x + 1, y + 1) and type 2 towards (x, y +
 * 1). The helpers call the queries that fill caller arrays and return a count, then copy just the
 * filled entries into vectors so gmock can compare whole lists in order. Terrains come from the
 * shared MakeTerrain with height 10 x + y. The tests pin edge and face incidence, neighbour
 * orders, border cases and what a point outside the mesh returns.
 */
#include <Quarvo/Resource/resources/Terrain.h>

#include "resources/TerrainTestHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Math::TPoint;
using Math::TSize;
using Math::Vec3;
using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

/// A terrain of `width` x `height` vertices whose height at (x, y) is 10 x + y, so that every
/// position tells which vertex it belongs to.
TSharedPtr<TTerrain> MakeTerrain(int width, int height)
{
    // With height 10 x + y, the vertex (2, 1) has height 21.
    return Testing::MakeTerrain(width, height,
                                [](int x, int y) { return static_cast<float>(10 * x + y); });
}

std::vector<int> EdgeTypes(const TTerrain& terrain, const TPoint& vertex)
{
    // GetEdgeIndices fills at most three types, one per edge starting at the vertex, and returns
    // how many; the vector holds just those.
    int types[3];
    return std::vector<int>(types, types + terrain.GetEdgeIndices(vertex, types));
}

std::vector<int> FaceTypes(const TTerrain& terrain, const TPoint& cell)
{
    // A cell has at most two faces, so two slots suffice.
    int types[2];
    return std::vector<int>(types, types + terrain.GetFaceIndices(cell, types));
}

/// A face or an edge: a grid point and a type.
using TName = std::pair<TPoint, int>;

std::vector<TName> AdjacentFaces(const TTerrain& terrain, const TPoint& vertex, int type)
{
    TPoint cells[2];
    int types[2];
    // Up to two faces border an edge; only the first count entries of cells and types are filled.
    const int count = terrain.GetAdjacentFace(vertex, type, cells, types);
    std::vector<TName> faces;
    for (int i = 0; i < count; ++i)
    {
        faces.emplace_back(cells[i], types[i]);
    }
    return faces;
}

std::vector<TName> FaceEdges(const TTerrain& terrain, const TName& face)
{
    TPoint points[3];
    int types[3];
    // Every face has exactly three edges, so all three slots are read.
    terrain.GetFaceEdges(face.first, face.second, points, types);
    return {{points[0], types[0]}, {points[1], types[1]}, {points[2], types[2]}};
}

std::vector<TPoint> Neighbours(const TTerrain& terrain, const TPoint& vertex)
{
    // An inner vertex has eight neighbours, the most any vertex can have.
    TPoint points[8];
    return std::vector<TPoint>(points, points + terrain.GetAdjacentVertice(vertex, points));
}

/// The grid point at a world position of MakeTerrain.
TPoint PointAt(const Vec3& position)
{
    // With cell size 1 the x and z of a position are the grid x and y, which the adjacent-edge
    // test checks against GetVertexPosition.
    return TPoint(static_cast<int>(position.x), static_cast<int>(position.z));
}

TEST(TerrainTopologyTest, TwoByTwoGridHasOneCell)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(2, 2);
    // Only (0, 0) starts all three edge types; (1, 0) starts just the type-2 edge to (1, 1), and
    // (0, 1) just the type-0 edge to (1, 1).
    EXPECT_THAT(EdgeTypes(*terrain, TPoint(0, 0)), ElementsAre(0, 1, 2));
    EXPECT_THAT(EdgeTypes(*terrain, TPoint(1, 0)), ElementsAre(2));
    EXPECT_THAT(EdgeTypes(*terrain, TPoint(0, 1)), ElementsAre(0));
    EXPECT_THAT(EdgeTypes(*terrain, TPoint(1, 1)), IsEmpty());
    // The one cell is (0, 0); a vertex on the last row or column starts no cell.
    EXPECT_THAT(FaceTypes(*terrain, TPoint(0, 0)), ElementsAre(0, 1));
    EXPECT_THAT(FaceTypes(*terrain, TPoint(1, 0)), IsEmpty());
    EXPECT_THAT(FaceTypes(*terrain, TPoint(0, 1)), IsEmpty());
    EXPECT_THAT(FaceTypes(*terrain, TPoint(1, 1)), IsEmpty());
}

TEST(TerrainTopologyTest, EdgeAndFaceCornersFollowTheirTypes)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(4, 3);
    const TPoint p(1, 1);
    TPoint ends[2];
    const std::pair<int, TPoint> edgeCases[] = {
        {0, TPoint(2, 1)}, {1, TPoint(2, 2)}, {2, TPoint(1, 2)}, {7, TPoint(1, 2)}};
    for (const auto& [type, end] : edgeCases)
    {
        terrain->GetEdgeVertices(p, type, ends);
        EXPECT_THAT(ends, ElementsAre(p, end)) << "type " << type;
    }

    TPoint corners[3];
    // Face 0 has the corners p, (x + 1, y + 1) and (x + 1, y); face 1, and type 5 as well, has p,
    // (x, y + 1) and (x + 1, y + 1).
    terrain->GetFaceVertices(p, 0, corners);
    EXPECT_THAT(corners, ElementsAre(TPoint(1, 1), TPoint(2, 2), TPoint(2, 1)));
    for (int type : {1, 5})
    {
        terrain->GetFaceVertices(p, type, corners);
        EXPECT_THAT(corners, ElementsAre(TPoint(1, 1), TPoint(1, 2), TPoint(2, 2)));
    }
    // Face 0 is bounded by the type-0 and diagonal edges of p and the type-2 edge of (x + 1, y);
    // type 3 lists the edges face 1 has, closing with the type-0 edge of (x, y + 1).
    EXPECT_THAT(
        FaceEdges(*terrain, {p, 0}),
        ElementsAre(TName(TPoint(1, 1), 0), TName(TPoint(1, 1), 1), TName(TPoint(2, 1), 2)));
    EXPECT_THAT(
        FaceEdges(*terrain, {p, 3}),
        ElementsAre(TName(TPoint(1, 1), 1), TName(TPoint(1, 1), 2), TName(TPoint(1, 2), 0)));
}

TEST(TerrainTopologyTest, AdjacentFacesOfEdgesOnANonSquareGrid)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(4, 3);
    struct TCase
    {
        TPoint vertex;
        int type;
        std::vector<TName> faces;
    };
    const TCase cases[] = {
        // The diagonal always has both faces of its cell, face 0 first.
        {TPoint(1, 1), 1, {{TPoint(1, 1), 0}, {TPoint(1, 1), 1}}},
        {TPoint(0, 0), 1, {{TPoint(0, 0), 0}, {TPoint(0, 0), 1}}},
        {TPoint(1, 1), 0, {{TPoint(1, 1), 0}, {TPoint(1, 0), 1}}},
        {TPoint(1, 1), 2, {{TPoint(1, 1), 1}, {TPoint(0, 1), 0}}},
        // Edges along the first row and column have one side only.
        {TPoint(2, 0), 0, {{TPoint(2, 0), 0}}},
        {TPoint(0, 1), 2, {{TPoint(0, 1), 1}}},
        // On the last column and row the type is ignored.
        {TPoint(3, 1), 0, {{TPoint(2, 1), 0}}},
        {TPoint(1, 2), 2, {{TPoint(1, 1), 1}}},
        // The far corner starts no edge; it gives the two faces that touch it.
        {TPoint(3, 2), 0, {{TPoint(2, 1), 0}, {TPoint(2, 1), 1}}},
        {TPoint(3, 2), 9, {{TPoint(2, 1), 0}, {TPoint(2, 1), 1}}},
        {TPoint(1, 1), 3, {}},
    };
    // Type 3 at an inner vertex names no edge and gives no faces, while at the far corner any type
    // gives that corner's two faces.
    for (const TCase& test : cases)
    {
        EXPECT_THAT(AdjacentFaces(*terrain, test.vertex, test.type), ElementsAreArray(test.faces))
            << "vertex (" << test.vertex.x << ", " << test.vertex.y << "), type " << test.type;
    }
}

TEST(TerrainTopologyTest, EveryEdgeAndFaceKnowEachOther)
{
    for (const TSize& size : {TSize(2, 2), TSize(4, 3), TSize(2, 5), TSize(5, 2)})
    {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        TSharedPtr<TTerrain> terrain = MakeTerrain(size.width, size.height);
        const int w = size.width;
        const int h = size.height;
        int edgeCount = 0;
        std::vector<TName> facesFromEdges;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const TPoint vertex(x, y);
                for (int type : EdgeTypes(*terrain, vertex))
                {
                    ++edgeCount;
                    const TName edge(vertex, type);
                    // A type-0 edge on the first or last row, or a type-2 edge on the first or
                    // last column, borders only one face; every diagonal borders two.
                    const bool border = (type == 0 && (y == 0 || y == h - 1)) ||
                                        (type == 2 && (x == 0 || x == w - 1));
                    const std::vector<TName> faces = AdjacentFaces(*terrain, vertex, type);
                    EXPECT_EQ(faces.size(), border ? 1u : 2u)
                        << "edge (" << x << ", " << y << ") " << type;
                    for (const TName& face : faces)
                    {
                        EXPECT_EQ(FaceTypes(*terrain, face.first).size(), 2u);
                        EXPECT_THAT(FaceEdges(*terrain, face), ::testing::Contains(edge));
                        facesFromEdges.push_back(face);
                    }
                }
            }
        }
        // Type-0, type-2 and diagonal edges together: for 4 x 3 that is 9 + 8 + 6 = 23.
        EXPECT_EQ(edgeCount, (w - 1) * h + w * (h - 1) + (w - 1) * (h - 1));
        // Each face is reached from each of its three edges.
        EXPECT_EQ(facesFromEdges.size(), 6u * (w - 1) * (h - 1));
        for (int y = 0; y + 1 < h; ++y)
        {
            for (int x = 0; x + 1 < w; ++x)
            {
                for (int type : {0, 1})
                {
                    const TName face(TPoint(x, y), type);
                    // Counting each face on its own catches a face reached twice from one edge and
                    // missed from another, which the total alone would not.
                    EXPECT_EQ(std::count(facesFromEdges.begin(), facesFromEdges.end(), face), 3);
                }
            }
        }
    }
}

TEST(TerrainTopologyTest, AdjacentVerticesInTheirFixedOrders)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(4, 3);
    using TPoints = std::vector<TPoint>;
    // The inner vertex lists column x - 1, then x, then x + 1, each from y - 1 to y + 1; border
    // vertices have their own orders, which these cases pin.
    const std::pair<TPoint, TPoints> cases[] = {
        {TPoint(1, 1), {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {TPoint(0, 0), {{1, 0}, {0, 1}, {1, 1}}},
        {TPoint(3, 0), {{2, 0}, {2, 1}, {3, 1}}},
        {TPoint(0, 2), {{0, 1}, {1, 1}, {1, 2}}},
        {TPoint(3, 2), {{2, 2}, {2, 1}, {3, 1}}},
        {TPoint(1, 0), {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {TPoint(2, 2), {{1, 2}, {3, 2}, {1, 1}, {2, 1}, {3, 1}}},
        {TPoint(0, 1), {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {TPoint(3, 1), {{3, 0}, {3, 2}, {2, 0}, {2, 1}, {2, 2}}},
    };
    for (const auto& [vertex, expected] : cases)
    {
        EXPECT_THAT(Neighbours(*terrain, vertex), ElementsAreArray(expected))
            << "vertex (" << vertex.x << ", " << vertex.y << ")";
    }
}

TEST(TerrainTopologyTest, AdjacentEdgesListEveryEdgeAtTheVertex)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(4, 3);
    using TPoints = std::vector<TPoint>;
    const std::pair<TPoint, TPoints> cases[] = {
        {TPoint(1, 1), {{0, 0}, {0, 1}, {1, 0}, {2, 2}, {2, 1}, {1, 2}}},
        {TPoint(0, 0), {{1, 1}, {1, 0}, {0, 1}}},
        {TPoint(2, 0), {{1, 0}, {3, 1}, {3, 0}, {2, 1}}},
        {TPoint(0, 1), {{0, 0}, {1, 2}, {1, 1}, {0, 2}}},
        // The last column and row, every edge included.
        {TPoint(3, 1), {{2, 0}, {2, 1}, {3, 0}, {3, 2}}},
        {TPoint(1, 2), {{0, 1}, {0, 2}, {1, 1}, {2, 2}}},
        {TPoint(3, 2), {{2, 1}, {2, 2}, {3, 1}}},
        {TPoint(3, 0), {{2, 0}, {3, 1}}},
        {TPoint(0, 2), {{0, 1}, {1, 2}}},
    };
    for (const auto& [vertex, expected] : cases)
    {
        SCOPED_TRACE(::testing::Message() << "vertex (" << vertex.x << ", " << vertex.y << ")");
        std::pair<Vec3, Vec3> edges[6];
        // Each pair starts at the vertex and ends at a neighbour's position; edges ending at the
        // vertex are listed too, so (1, 1) has six and the corner (3, 0) two.
        const int count = terrain->GetAdjacentEdge(vertex, edges);
        TPoints others;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(edges[i].first, terrain->GetVertexPosition(vertex));
            others.push_back(PointAt(edges[i].second));
            EXPECT_EQ(edges[i].second, terrain->GetVertexPosition(others.back()));
        }
        EXPECT_THAT(others, ElementsAreArray(expected));
    }
}

TEST(TerrainTopologyTest, AdjacentFaceTrianglesHoldTheFacePositions)
{
    TSharedPtr<TTerrain> terrain = MakeTerrain(3, 3);
    terrain->SetCellSize(2.0f);
    Math::TTriangle3 triangles[2];
    // The triangle form gives the same two faces as the point form, face 1 of (1, 1) then face 0
    // of (0, 1), with positions scaled by the cell size 2.
    ASSERT_EQ(terrain->GetAdjacentFace(TPoint(1, 1), 2, triangles), 2);
    const std::pair<TPoint, int> faces[] = {{TPoint(1, 1), 1}, {TPoint(0, 1), 0}};
    for (int i = 0; i < 2; ++i)
    {
        Vec3 positions[3];
        terrain->GetFacePositions(faces[i].first, faces[i].second, positions);
        for (int corner = 0; corner < 3; ++corner)
        {
            // Corners must come in the order GetFacePositions gives, not merely as the same set.
            EXPECT_EQ(triangles[i].GetVertice(corner), positions[corner]);
        }
    }
    // Type 3 names no edge, so no triangle is given.
    EXPECT_EQ(terrain->GetAdjacentFace(TPoint(1, 1), 3, triangles), 0);
}

TEST(TerrainTopologyTest, PointsOutsideAMeshGiveNothing)
{
    // Negative, past-the-end and very large coordinates, grids one vertex wide or tall that hold
    // no cell, and an empty grid.
    const std::pair<TSize, TPoint> cases[] = {
        {TSize(3, 3), TPoint(-1, 0)},
        {TSize(3, 3), TPoint(0, -1)},
        {TSize(3, 3), TPoint(3, 1)},
        {TSize(3, 3), TPoint(1, 3)},
        {TSize(3, 3), TPoint(-1000000, 2000000000)},
        {TSize(1, 4), TPoint(0, 1)},
        {TSize(4, 1), TPoint(1, 0)},
        {TSize(0, 0), TPoint(0, 0)},
    };
    for (const auto& [size, point] : cases)
    {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << " at ("
                                          << point.x << ", " << point.y << ")");
        TSharedPtr<TTerrain> terrain = MakeTerrain(size.width, size.height);
        // Sentinels show that nothing is written.
        const TPoint sentinel(-7, -7);
        // One types array and one points array serve every call, so the checks after the calls
        // cover them all.
        int types[3] = {-7, -7, -7};
        TPoint points[8] = {sentinel, sentinel, sentinel, sentinel,
                            sentinel, sentinel, sentinel, sentinel};
        std::pair<Vec3, Vec3> edges[6];
        Math::TTriangle3 triangles[2];
        EXPECT_EQ(terrain->GetEdgeIndices(point, types), 0);
        EXPECT_EQ(terrain->GetFaceIndices(point, types), 0);
        for (int type : {0, 1, 2})
        {
            EXPECT_EQ(terrain->GetAdjacentFace(point, type, points, types), 0);
            EXPECT_EQ(terrain->GetAdjacentFace(point, type, triangles), 0);
        }
        EXPECT_EQ(terrain->GetAdjacentVertice(point, points), 0);
        EXPECT_EQ(terrain->GetAdjacentEdge(point, edges), 0);
        EXPECT_THAT(types, ElementsAre(-7, -7, -7));
        EXPECT_TRUE(
            std::all_of(points, points + 8, [&](const TPoint& p) { return p == sentinel; }));
    }

    // Cells on the last column or row are outside too.
    TSharedPtr<TTerrain> terrain = MakeTerrain(3, 3);
    int types[2];
    // A 3 x 3 grid has cells 0 and 1 in each direction, so x = 2 or y = 2 starts none.
    EXPECT_EQ(terrain->GetFaceIndices(TPoint(2, 0), types), 0);
    EXPECT_EQ(terrain->GetFaceIndices(TPoint(0, 2), types), 0);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
