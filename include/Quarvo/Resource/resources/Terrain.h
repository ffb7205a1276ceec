#ifndef QUARVO_RESOURCE_RESOURCES_TERRAIN_H
#define QUARVO_RESOURCE_RESOURCES_TERRAIN_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Geometry.h>
#include <Quarvo/Math/UniformGrid2.h>
#include <Quarvo/Resource/core/Resource.h>

#include <string>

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

protected:
    ~TTerrain() override;

private:
    // Only Clone copies: a copy is a new, detached resource.
    TTerrain(const TTerrain& other);

    void LoadResource() override;
    void UnloadResource() override;
    void SaveResource() override;

    float m_CellSize = 1.0f;
    float m_Min = 0.0f;
    float m_Max = 0.0f;
    Math::TUniformGrid2 m_HeightField;
    std::string m_RawFileID;
};

} // namespace Resource
} // namespace Quarvo

#endif
