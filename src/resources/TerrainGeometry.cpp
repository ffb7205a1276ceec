// The terrain's mesh in world space: positions, face, vertex and edge normals, and the grid
// block under a box.
#include <Quarvo/Resource/resources/Terrain.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{

using Math::TPoint;
using Math::Vec3;

namespace
{

std::string Describe(const char* what, const TPoint& point, const Math::TSize& size)
{
    return std::string("TTerrain: ") + what + " (" + std::to_string(point.x) + ", " +
           std::to_string(point.y) + ") outside the grid of size (" + std::to_string(size.width) +
           ", " + std::to_string(size.height) + ")";
}

// A grid bound from a floored or ceiled coordinate: raised to 0, then lowered to `last`. The
// clamping happens before the conversion, which would be undefined for values beyond int (a box
// far away, or a cell size of 0); NaN counts as 0.
int ClampToGrid(float value, int last)
{
    int bound = 0;
    if (value > 0.0f)
    {
        bound = value < static_cast<float>(last) ? static_cast<int>(value) : last;
    }
    return bound > last ? last : bound;
}

// The mesh over a height array, without range checks: callers check the points first. Kept
// local to this unit so that the loops over many vertices inline it.
class TMeshView
{
public:
    TMeshView(const Math::TUniformGrid2& field, float cellSize)
        : m_Heights(field.GetData()), m_Width(static_cast<std::size_t>(field.GetSize().width)),
          m_CellSize(cellSize)
    {
    }

    Vec3 Position(int x, int y) const
    {
        const std::size_t index =
            static_cast<std::size_t>(y) * m_Width + static_cast<std::size_t>(x);
        return Vec3(static_cast<float>(x) * m_CellSize, m_Heights[index],
                    static_cast<float>(y) * m_CellSize);
    }

    void FacePositions(int x, int y, int type, Vec3* positions) const
    {
        positions[0] = Position(x, y);
        if (type == 0)
        {
            positions[1] = Position(x + 1, y + 1);
            positions[2] = Position(x + 1, y);
        }
        else
        {
            positions[1] = Position(x, y + 1);
            positions[2] = Position(x + 1, y + 1);
        }
    }

    Vec3 FaceNormal(int x, int y, int type) const
    {
        Vec3 p[3];
        FacePositions(x, y, type, p);
        return Math::Normalize(Math::Cross(p[1] - p[0], p[2] - p[0]));
    }

private:
    const float* m_Heights;
    std::size_t m_Width;
    float m_CellSize;
};

} // namespace

void TTerrain::RequireVertex(const TPoint& vertex) const
{
    if (!m_HeightField.Contains(vertex))
    {
        throw std::out_of_range(Describe("vertex", vertex, GetSize()));
    }
}

void TTerrain::RequireCell(const TPoint& cell) const
{
    if (!m_HeightField.Contains(cell) || cell.x == GetSize().width - 1 ||
        cell.y == GetSize().height - 1)
    {
        throw std::out_of_range(Describe("cell", cell, GetSize()));
    }
}

Vec3 TTerrain::GetVertexPosition(const TPoint& vertex) const
{
    RequireVertex(vertex);
    return TMeshView(m_HeightField, m_CellSize).Position(vertex.x, vertex.y);
}

void TTerrain::GetEdgePositions(const TPoint& vertex, int type, Vec3* positions) const
{
    RequireVertex(vertex);
    TPoint ends[2];
    GetEdgeVertices(vertex, type, ends);
    RequireVertex(ends[1]);
    const TMeshView mesh(m_HeightField, m_CellSize);
    positions[0] = mesh.Position(ends[0].x, ends[0].y);
    positions[1] = mesh.Position(ends[1].x, ends[1].y);
}

void TTerrain::GetFacePositions(const TPoint& cell, int type, Vec3* positions) const
{
    RequireCell(cell);
    TMeshView(m_HeightField, m_CellSize).FacePositions(cell.x, cell.y, type, positions);
}

Vec3 TTerrain::GetFaceNormal(const TPoint& cell, int type) const
{
    RequireCell(cell);
    return TMeshView(m_HeightField, m_CellSize).FaceNormal(cell.x, cell.y, type);
}

Vec3 TTerrain::GetVertexNormal(const TPoint& vertex) const
{
    RequireVertex(vertex);
    const int x = vertex.x;
    const int y = vertex.y;
    const int lastX = GetSize().width - 1;
    const int lastY = GetSize().height - 1;
    // Each condition keeps its cells inside the grid, so the faces need no further checks.
    const TMeshView mesh(m_HeightField, m_CellSize);
    // Weighted by each face's corner angle at the vertex on the flat grid, in right angles: the
    // faces of the two cells that the diagonal runs through meet it at 45 degrees.
    Vec3 sum;
    if (x > 0 && y > 0)
    {
        sum += 0.5f * mesh.FaceNormal(x - 1, y - 1, 0);
        sum += 0.5f * mesh.FaceNormal(x - 1, y - 1, 1);
    }
    if (x < lastX && y < lastY)
    {
        sum += 0.5f * mesh.FaceNormal(x, y, 0);
        sum += 0.5f * mesh.FaceNormal(x, y, 1);
    }
    if (y > 0 && x < lastX)
    {
        sum += mesh.FaceNormal(x, y - 1, 1);
    }
    if (x > 0 && y < lastY)
    {
        sum += mesh.FaceNormal(x - 1, y, 0);
    }
    return Math::Normalize(sum);
}

Vec3 TTerrain::GetEdgeNormal(const TPoint& vertex, int type) const
{
    RequireVertex(vertex);
    const int x = vertex.x;
    const int y = vertex.y;
    if (type == 0)
    {
        if (y == GetSize().height - 1)
        {
            return GetFaceNormal(TPoint(x, y - 1), 1);
        }
        if (y == 0)
        {
            return GetFaceNormal(vertex, 0);
        }
        return Math::Normalize(GetFaceNormal(vertex, 0) + GetFaceNormal(TPoint(x, y - 1), 1));
    }
    if (type == 1)
    {
        return Math::Normalize(GetFaceNormal(vertex, 1) + GetFaceNormal(vertex, 0));
    }
    if (x == GetSize().width - 1)
    {
        return GetFaceNormal(TPoint(x - 1, y), 0);
    }
    if (x == 0)
    {
        return GetFaceNormal(vertex, 1);
    }
    return Math::Normalize(GetFaceNormal(vertex, 1) + GetFaceNormal(TPoint(x - 1, y), 0));
}

Math::TRectangle TTerrain::GetOverlapArea(const Math::TAabb3& box) const
{
    const int lastX = GetSize().width - 1;
    const int lastY = GetSize().height - 1;
    return Math::TRectangle(ClampToGrid(std::floor(box.min.x / m_CellSize), lastX),
                            ClampToGrid(std::floor(box.min.z / m_CellSize), lastY),
                            ClampToGrid(std::ceil(box.max.x / m_CellSize), lastX),
                            ClampToGrid(std::ceil(box.max.z / m_CellSize), lastY));
}

} // namespace Resource
} // namespace Quarvo
