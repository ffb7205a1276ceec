#ifndef QUARVO_RESOURCE_RESOURCES_TERRAIN_H
#define QUARVO_RESOURCE_RESOURCES_TERRAIN_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Geometry.h>
#include <Quarvo/Math/UniformGrid2.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/core/Resource.h>

#include <string>
#include <utility>

namespace Quarvo
{
namespace Resource
{

class TTerrainManager;

/// A height field: a grid of W x H vertices spaced the cell size apart on the ground plane, one
/// height per vertex, laid out as a triangle mesh.
///
/// On disk a terrain is a text description (extension "ted") holding the name of a raw file,
/// the bytes per sample (always 2), width, height, cell size, and the heights that the samples
/// 0 and 65535 stand for; the raw file holds W x H unsigned 16-bit little-endian samples, the
/// top row (y = H - 1) first.
///
/// Mesh naming. A vertex is a grid point (x, y). A cell is named by its lower corner and is
/// split along its diagonal from (x, y) to (x + 1, y + 1). An edge is named by its endpoint with
/// the smaller coordinates and a type: 0 runs to (x + 1, y), 1 to (x + 1, y + 1), 2 to
/// (x, y + 1). A face is named by its cell and a type: face 0 is (x, y), (x + 1, y + 1),
/// (x + 1, y) and face 1 is (x, y), (x, y + 1), (x + 1, y + 1), so that both face world +y.
///
/// World geometry. The vertex (x, y) lies at (x * cell size, height, y * cell size): grid x is
/// world x, grid y is world z and heights run along world y.
///
/// The counting queries write nothing and return 0 for points outside the grid and on grids
/// with fewer than two vertices along an axis. Positions and normals of points outside the grid
/// throw std::out_of_range.
class QUARVO_API TTerrain : public TResource
{
public:
    /// An unloaded, writable terrain without manager: cell size 1, min and max 0, empty grid.
    TTerrain();
    /// The terrain of the description `id` in `manager`'s file system; throws
    /// TResourceNotFoundException when the file is missing.
    TTerrain(TTerrainManager* manager, const TFileID& id);

    /// The raw file's name, relative to the directory of the description.
    const std::string& GetRawFileID() const { return m_RawFileID; }
    /// Names the raw file that the next save writes the samples to.
    void SetRawFileID(const std::string& rawFileID) { m_RawFileID = rawFileID; }

    /// The heights, for editing before a save.
    Math::TUniformGrid2& GetHeightField() { return m_HeightField; }
    /// The heights.
    const Math::TUniformGrid2& GetHeightField() const { return m_HeightField; }
    /// The height field's size: (vertex columns along x, vertex rows along y); (0, 0) unloaded.
    /// It hides TResource::GetSize, the byte count the cache accounts for, which stays reachable
    /// through a TResource reference.
    const Math::TSize& GetSize() const { return m_HeightField.GetSize(); }

    /// The distance between neighbouring vertices along both ground axes.
    float GetCellSize() const { return m_CellSize; }
    /// Sets the distance between neighbouring vertices.
    void SetCellSize(float cellSize) { m_CellSize = cellSize; }
    /// The height that sample 0 stands for, as last loaded or saved.
    float GetMin() const { return m_Min; }
    /// The height that sample 65535 stands for, as last loaded or saved.
    float GetMax() const { return m_Max; }

    /// Terrains can be saved.
    bool IsSavable() const override;
    /// A detached copy with the same heights, cell size, min and max, but no manager,
    /// identifier or raw file name.
    TSharedPtr<TResource> Clone() const override;

    /// Writes the types of the edges that `vertex` names into `types` (room for 3) and returns
    /// their number.
    int GetEdgeIndices(const Math::TPoint& vertex, int* types) const;
    /// Writes the two ends of the edge (`vertex`, `type`) into `ends`; a type other than 0 or 1
    /// counts as 2. The point is not checked against the grid.
    void GetEdgeVertices(const Math::TPoint& vertex, int type, Math::TPoint* ends) const;
    /// Writes the face types of `cell` into `types` (room for 2) and returns their number.
    int GetFaceIndices(const Math::TPoint& cell, int* types) const;
    /// Writes the three vertices of the face (`cell`, `type`) into `vertices`, in face order;
    /// a type other than 0 counts as 1. The cell is not checked against the grid.
    void GetFaceVertices(const Math::TPoint& cell, int type, Math::TPoint* vertices) const;
    /// Writes the three edges of the face (`cell`, `type`) as (point, type) pairs into `points`
    /// and `types` (room for 3 each); a type other than 0 counts as 1. Not checked either.
    void GetFaceEdges(const Math::TPoint& cell, int type, Math::TPoint* points, int* types) const;
    /// Writes the faces on the two sides of the edge (`vertex`, `type`) as (cell, face type)
    /// into `cells` and `types` (room for 2 each) and returns their number. On the last column
    /// or row the type is ignored: the one edge starting there is meant, and at the far corner,
    /// which starts no edge, the two faces touching it are given.
    int GetAdjacentFace(const Math::TPoint& vertex, int type, Math::TPoint* cells,
                        int* types) const;
    /// As above, each face given as the triangle of its world positions (room for 2).
    int GetAdjacentFace(const Math::TPoint& vertex, int type, Math::TTriangle3* triangles) const;
    /// Writes the grid points of the 3 x 3 block around `vertex`, itself excluded, into
    /// `neighbours` (room for 8) and returns their number.
    int GetAdjacentVertice(const Math::TPoint& vertex, Math::TPoint* neighbours) const;
    /// Writes every edge that meets at `vertex` as (position of the vertex, position of the
    /// other end) into `edges` (room for 6) and returns their number. The other ends come in
    /// the order (x-1, y-1), (x-1, y), (x, y-1), (x+1, y+1), (x+1, y), (x, y+1), each only when
    /// it lies in the grid.
    int GetAdjacentEdge(const Math::TPoint& vertex, std::pair<Math::Vec3, Math::Vec3>* edges) const;

    /// The world position of `vertex`; throws std::out_of_range outside the grid.
    Math::Vec3 GetVertexPosition(const Math::TPoint& vertex) const;
    /// Writes the world positions of the edge's two ends into `positions` (room for 2); throws
    /// std::out_of_range when an end lies outside the grid.
    void GetEdgePositions(const Math::TPoint& vertex, int type, Math::Vec3* positions) const;
    /// Writes the world positions of the face's vertices into `positions` (room for 3), in face
    /// order; throws std::out_of_range when the cell lies outside the grid.
    void GetFacePositions(const Math::TPoint& cell, int type, Math::Vec3* positions) const;
    /// The unit normal of the face (`cell`, `type`), or (0, 0, 0) when the face is degenerate;
    /// throws std::out_of_range when the cell lies outside the grid.
    Math::Vec3 GetFaceNormal(const Math::TPoint& cell, int type) const;
    /// The normal at `vertex`: the faces around it, weighted by their corner angle there on the
    /// flat grid, summed and normalised; (0, 0, 0) when they cancel out. Throws
    /// std::out_of_range outside the grid.
    Math::Vec3 GetVertexNormal(const Math::TPoint& vertex) const;
    /// The normal of the edge (`vertex`, `type`): the normalised sum of the normals of the faces
    /// on its two sides, or the one face's normal on the border. Throws std::out_of_range when
    /// the edge does not lie in the grid.
    Math::Vec3 GetEdgeNormal(const Math::TPoint& vertex, int type) const;
    /// The block of grid points under the ground footprint of `box` (its extent along world y
    /// is ignored), as inclusive vertex bounds clamped to the grid. A box beyond a border gives
    /// the border row or column; an empty grid gives -1 for all four bounds.
    Math::TRectangle GetOverlapArea(const Math::TAabb3& box) const;

protected:
    ~TTerrain() override;

private:
    // Only Clone copies: a copy is a new, detached resource.
    TTerrain(const TTerrain& other);

    void LoadResource() override;
    void UnloadResource() override;
    void SaveResource() override;

    bool IsMesh() const;
    bool IsMeshVertex(const Math::TPoint& vertex) const;
    void RequireVertex(const Math::TPoint& vertex) const;
    void RequireCell(const Math::TPoint& cell) const;

    float m_CellSize = 1.0f;
    float m_Min = 0.0f;
    float m_Max = 0.0f;
    Math::TUniformGrid2 m_HeightField;
    std::string m_RawFileID;
};

} // namespace Resource
} // namespace Quarvo

#endif
