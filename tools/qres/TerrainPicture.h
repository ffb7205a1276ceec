#ifndef QUARVO_TOOLS_QRES_TERRAINPICTURE_H
#define QUARVO_TOOLS_QRES_TERRAINPICTURE_H

#include "BitmapFont.h"
#include "PngWriter.h"

#include <Quarvo/Resource.h>

namespace Quarvo
{
namespace Qres
{

/// How a terrain is drawn.
struct TTerrainPictureOptions
{
    /// Picture pixels per vertex along each axis (1 or more); heights and shading are
    /// interpolated between the vertices.
    int scale = 1;
    /// Draw the legend (height scale, cell size, grid size) below the map, in a frame.
    bool legend = true;
};

/// A terrain drawn as a picture, and where its map lies in it.
struct TTerrainPicture
{
    TRgbImage image;
    /// The map's top-left pixel: the vertex (x, y) is drawn around the centre of the
    /// scale x scale block at (mapLeft + x * scale, mapTop + (H - 1 - y) * scale), H being the
    /// number of vertex rows (north, the last row, is at the top).
    int mapLeft = 0;
    int mapTop = 0;
    int scale = 1;
};

/// The most pixels a picture may have.
constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;

/// A hypsometric shaded-relief picture of a loaded terrain of at least one vertex: heights of 0
/// and above are land (green lowland, ochre hills, brown rock, white peaks, spread from sea
/// level, or the lowest ground when all of it is higher, to the highest ground), heights below 0
/// are water (light blue at sea level to deep blue at the lowest), lit from the north-west by
/// the vertex normals. Throws std::runtime_error when the picture would exceed
/// kMaxPicturePixels.
TTerrainPicture DrawTerrain(const Resource::TTerrain& terrain,
                            const TTerrainPictureOptions& options = {});

/// The unshaded colour of `height` on a terrain whose heights span [low, high].
TRgb HypsometricColour(float height, float low, float high);

} // namespace Qres
} // namespace Quarvo

#endif
