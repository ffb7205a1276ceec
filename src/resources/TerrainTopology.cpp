// How the terrain's triangle mesh is named: which edges and faces a grid point owns, their
// corners, and what lies around a vertex or an edge.
#include <Quarvo/Resource/resources/Terrain.h>

namespace Quarvo
{
namespace Resource
{

using Math::TPoint;

// A mesh needs at least two vertices in each direction; a 1 by n grid has points but no cells, so
// every topology query below returns nothing for it.
bool TTerrain::IsMesh() const
{
    return GetSize().width >= 2 && GetSize().height >= 2;
}

bool TTerrain::IsMeshVertex(const TPoint& vertex) const
{
    return IsMesh() && m_HeightField.Contains(vertex);
}

// Edge types name the direction from the owning vertex: 0 to (x+1, y), 1 to (x+1, y+1), 2 to (x,
// y+1), as GetEdgeVertices spells out. A vertex owns only the edges leaving it in these
// directions, so each edge has one owner; types needs room for three.
int TTerrain::GetEdgeIndices(const TPoint& vertex, int* types) const
{
    if (!IsMeshVertex(vertex))
    {
        return 0;
    }
    const bool lastColumn = vertex.x == GetSize().width - 1;
    const bool lastRow = vertex.y == GetSize().height - 1;
    // The far corner has no right or upper neighbour, so it owns no edge.
    if (lastColumn && lastRow)
    {
        return 0;
    }
    // On the last row only the edge along x stays inside; at (0, lastY) it reaches (1, lastY).
    if (lastRow)
    {
        types[0] = 0;
        return 1;
    }
    if (lastColumn)
    {
        types[0] = 2;
        return 1;
    }
    types[0] = 0;
    types[1] = 1;
    types[2] = 2;
    return 3;
}

// No range check here: any type other than 0 or 1 is taken as 2, and the far end may lie outside
// the grid, which GetEdgePositions checks.
void TTerrain::GetEdgeVertices(const TPoint& vertex, int type, TPoint* ends) const
{
    ends[0] = vertex;
    switch (type)
    {
    case 0:
        ends[1] = TPoint(vertex.x + 1, vertex.y);
        break;
    case 1:
        ends[1] = TPoint(vertex.x + 1, vertex.y + 1);
        break;
    default:
        ends[1] = TPoint(vertex.x, vertex.y + 1);
        break;
    }
}

// A cell is named by its lowest corner, so the last column and row name no cell; each cell splits
// along its diagonal into faces 0 and 1.
int TTerrain::GetFaceIndices(const TPoint& cell, int* types) const
{
    if (!IsMeshVertex(cell) || cell.x == GetSize().width - 1 || cell.y == GetSize().height - 1)
    {
        return 0;
    }
    types[0] = 0;
    types[1] = 1;
    return 2;
}

// Face 0 is the triangle on the (x+1, y) side of the diagonal, face 1 the one on the (x, y+1)
// side; positions use the same corner order, so normals built from it agree. Any nonzero type is
// face 1.
void TTerrain::GetFaceVertices(const TPoint& cell, int type, TPoint* vertices) const
{
    const int x = cell.x;
    const int y = cell.y;
    vertices[0] = cell;
    if (type == 0)
    {
        vertices[1] = TPoint(x + 1, y + 1);
        vertices[2] = TPoint(x + 1, y);
    }
    else
    {
        vertices[1] = TPoint(x, y + 1);
        vertices[2] = TPoint(x + 1, y + 1);
    }
}

// Each edge is named by its owning vertex and type: face 0 has the edge along x and the diagonal
// of the cell, plus the edge along y owned by (x+1, y); face 1 has the diagonal and the edge along
// y of the cell, plus the edge along x owned by (x, y+1).
void TTerrain::GetFaceEdges(const TPoint& cell, int type, TPoint* points, int* types) const
{
    const int x = cell.x;
    const int y = cell.y;
    if (type == 0)
    {
        points[0] = cell;
        types[0] = 0;
        points[1] = cell;
        types[1] = 1;
        points[2] = TPoint(x + 1, y);
        types[2] = 2;
    }
    else
    {
        points[0] = cell;
        types[0] = 1;
        points[1] = cell;
        types[1] = 2;
        points[2] = TPoint(x, y + 1);
        types[2] = 0;
    }
}

// Finds the one or two faces sharing the edge (vertex, type); cells and types need room for two.
// On the last column or row the type is not read: the border edge there has a single face, and the
// far corner returns both faces of the cell it closes.
int TTerrain::GetAdjacentFace(const TPoint& vertex, int type, TPoint* cells, int* types) const
{
    if (!IsMeshVertex(vertex))
    {
        return 0;
    }
    const int x = vertex.x;
    const int y = vertex.y;
    const bool lastColumn = x == GetSize().width - 1;
    const bool lastRow = y == GetSize().height - 1;
    // On a mesh the last column and row are never the first, so x - 1 and y - 1 lie in it.
    if (lastColumn && lastRow)
    {
        cells[0] = TPoint(x - 1, y - 1);
        types[0] = 0;
        cells[1] = TPoint(x - 1, y - 1);
        types[1] = 1;
        return 2;
    }
    // The edge along y on the right border: face 0 of the cell to its left holds (x, y) and (x,
    // y+1).
    if (lastColumn)
    {
        cells[0] = TPoint(x - 1, y);
        types[0] = 0;
        return 1;
    }
    if (lastRow)
    {
        cells[0] = TPoint(x, y - 1);
        types[0] = 1;
        return 1;
    }
    int count = 0;
    switch (type)
    {
    // The edge along x borders face 0 of its own cell and, unless it lies on the first row, face 1
    // of the cell below it.
    case 0:
        cells[count] = vertex;
        types[count++] = 0;
        if (y >= 1)
        {
            cells[count] = TPoint(x, y - 1);
            types[count++] = 1;
        }
        break;
    case 1:
        cells[count] = vertex;
        types[count++] = 0;
        cells[count] = vertex;
        types[count++] = 1;
        break;
    // The edge along y borders face 1 of its own cell and, off the first column, face 0 of the
    // cell to its left.
    case 2:
        cells[count] = vertex;
        types[count++] = 1;
        if (x >= 1)
        {
            cells[count] = TPoint(x - 1, y);
            types[count++] = 0;
        }
        break;
    // An unknown type yields no faces.
    default:
        break;
    }
    return count;
}

// GetFacePositions checks each cell again and would throw on a bad one, but every cell from the
// overload above lies inside the grid; triangles needs room for two.
int TTerrain::GetAdjacentFace(const TPoint& vertex, int type, Math::TTriangle3* triangles) const
{
    TPoint cells[2];
    int types[2];
    const int count = GetAdjacentFace(vertex, type, cells, types);
    for (int i = 0; i < count; ++i)
    {
        Math::Vec3 positions[3];
        GetFacePositions(cells[i], types[i], positions);
        triangles[i].SetVertice(positions[0], positions[1], positions[2]);
    }
    return count;
}

// The clipped 8-neighbourhood of a vertex: 3 points at a corner, 5 on a side, 8 inside; neighbours
// needs room for eight. With width and height at least 2 no point is both left and right.
int TTerrain::GetAdjacentVertice(const TPoint& vertex, TPoint* neighbours) const
{
    if (!IsMeshVertex(vertex))
    {
        return 0;
    }
    const int x = vertex.x;
    const int y = vertex.y;
    const bool left = x == 0;
    const bool right = x == GetSize().width - 1;
    const bool bottom = y == 0;
    const bool top = y == GetSize().height - 1;

    // The border orders are not one scheme: each case lists its points as callers have always
    // received them.
    int count = 0;
    const auto add = [&](int px, int py) { neighbours[count++] = TPoint(px, py); };
    if (left && bottom)
    {
        add(1, 0);
        add(0, 1);
        add(1, 1);
    }
    else if (right && bottom)
    {
        add(x - 1, 0);
        add(x - 1, 1);
        add(x, 1);
    }
    else if (left && top)
    {
        add(0, y - 1);
        add(1, y - 1);
        add(1, y);
    }
    else if (right && top)
    {
        add(x - 1, y);
        add(x - 1, y - 1);
        add(x, y - 1);
    }
    else if (bottom)
    {
        add(x - 1, 0);
        add(x + 1, 0);
        add(x - 1, 1);
        add(x, 1);
        add(x + 1, 1);
    }
    else if (top)
    {
        add(x - 1, y);
        add(x + 1, y);
        add(x - 1, y - 1);
        add(x, y - 1);
        add(x + 1, y - 1);
    }
    else if (left)
    {
        add(0, y - 1);
        add(0, y + 1);
        add(1, y - 1);
        add(1, y);
        add(1, y + 1);
    }
    else if (right)
    {
        add(x, y - 1);
        add(x, y + 1);
        add(x - 1, y - 1);
        add(x - 1, y);
        add(x - 1, y + 1);
    }
    else
    {
        add(x - 1, y - 1);
        add(x - 1, y);
        add(x - 1, y + 1);
        add(x, y - 1);
        add(x, y + 1);
        add(x + 1, y - 1);
        add(x + 1, y);
        add(x + 1, y + 1);
    }
    return count;
}

// Only the six neighbours joined by mesh edges: the diagonal runs from (x, y) to (x+1, y+1), so
// (x-1, y+1) and (x+1, y-1) are left out. Each pair starts at the vertex's own position; at (0, 0)
// the result is the three edges to (1, 1), (1, 0) and (0, 1). edges needs room for six.
int TTerrain::GetAdjacentEdge(const TPoint& vertex, std::pair<Math::Vec3, Math::Vec3>* edges) const
{
    if (!IsMeshVertex(vertex))
    {
        return 0;
    }
    const int x = vertex.x;
    const int y = vertex.y;
    const bool hasLeft = x >= 1;
    const bool hasBelow = y >= 1;
    const bool hasRight = x < GetSize().width - 1;
    const bool hasAbove = y < GetSize().height - 1;

    const Math::Vec3 origin = GetVertexPosition(vertex);
    int count = 0;
    const auto add = [&](int px, int py)
    { edges[count++] = std::make_pair(origin, GetVertexPosition(TPoint(px, py))); };
    if (hasLeft && hasBelow)
    {
        add(x - 1, y - 1);
    }
    if (hasLeft)
    {
        add(x - 1, y);
    }
    if (hasBelow)
    {
        add(x, y - 1);
    }
    if (hasRight && hasAbove)
    {
        add(x + 1, y + 1);
    }
    if (hasRight)
    {
        add(x + 1, y);
    }
    if (hasAbove)
    {
        add(x, y + 1);
    }
    return count;
}

} // namespace Resource
} // namespace Quarvo
