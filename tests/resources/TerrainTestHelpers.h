#ifndef QUARVO_TESTS_RESOURCES_TERRAINTESTHELPERS_H
#define QUARVO_TESTS_RESOURCES_TERRAINTESTHELPERS_H

#include <Quarvo/Resource/resources/Terrain.h>

#include "Math/MathTestHelpers.h"

#include <functional>
#include <ostream>

namespace Quarvo
{
namespace Math
{

// Readable failure messages for the grid types.
inline void PrintTo(const TPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const TRectangle& r, std::ostream* os)
{
    *os << "(" << r.x0 << ", " << r.y0 << ") - (" << r.x1 << ", " << r.y1 << ")";
}

} // namespace Math

namespace Testing
{

/// An unmanaged terrain of `width` x `height` vertices with the heights `height(x, y)`.
inline System::TSharedPtr<Resource::TTerrain>
MakeTerrain(int width, int height, const std::function<float(int, int)>& heightAt,
            float cellSize = 1.0f)
{
    System::TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
    terrain->SetCellSize(cellSize);
    terrain->GetHeightField().Resize(Math::TSize(width, height));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            terrain->GetHeightField().SetValue(Math::TPoint(x, y), heightAt(x, y));
        }
    }
    return terrain;
}

} // namespace Testing
} // namespace Quarvo

#endif
