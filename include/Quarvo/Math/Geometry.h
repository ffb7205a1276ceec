#ifndef QUARVO_MATH_GEOMETRY_H
#define QUARVO_MATH_GEOMETRY_H

#include <Quarvo/Math/Vec3.h>

#include <stdexcept>

namespace Quarvo
{
namespace Math
{

/// A point of an integer grid.
struct TPoint
{
    int x;
    int y;

    TPoint() : x(0), y(0) {}
    TPoint(int x, int y) : x(x), y(y) {}
};

inline bool operator==(const TPoint& a, const TPoint& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const TPoint& a, const TPoint& b)
{
    return !(a == b);
}

/// The extent of an integer grid: `width` columns along x, `height` rows along y.
struct TSize
{
    int width;
    int height;

    TSize() : width(0), height(0) {}
    TSize(int width, int height) : width(width), height(height) {}
};

inline bool operator==(const TSize& a, const TSize& b)
{
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const TSize& a, const TSize& b)
{
    return !(a == b);
}

/// A block of grid points from corner (x0, y0) to corner (x1, y1). Whether the far corner is
/// included is up to the producer; the terrain queries give inclusive bounds.
struct TRectangle
{
    int x0;
    int y0;
    int x1;
    int y1;

    TRectangle() : x0(0), y0(0), x1(0), y1(0) {}
    TRectangle(int x0, int y0, int x1, int y1) : x0(x0), y0(y0), x1(x1), y1(y1) {}
};

inline bool operator==(const TRectangle& a, const TRectangle& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline bool operator!=(const TRectangle& a, const TRectangle& b)
{
    return !(a == b);
}

/// An axis-aligned box given by its minimum corner and its maximum corner.
struct TAabb3
{
    Vec3 min;
    Vec3 max;

    /// The degenerate box at the origin.
    TAabb3() = default;
    TAabb3(const Vec3& min, const Vec3& max) : min(min), max(max) {}
};

/// A triangle given by its three corners, in order.
class TTriangle3
{
public:
    /// All three corners at the origin.
    TTriangle3() = default;
    TTriangle3(const Vec3& a, const Vec3& b, const Vec3& c) : m_Vertices{a, b, c} {}

    /// Sets the corners 0, 1 and 2 to `a`, `b` and `c`.
    void SetVertice(const Vec3& a, const Vec3& b, const Vec3& c)
    {
        m_Vertices[0] = a;
        m_Vertices[1] = b;
        m_Vertices[2] = c;
    }

    /// Corner `index`; throws std::out_of_range unless `index` is 0, 1 or 2.
    const Vec3& GetVertice(int index) const
    {
        if (index < 0 || index > 2)
        {
            throw std::out_of_range("TTriangle3::GetVertice: index must be 0, 1 or 2");
        }
        return m_Vertices[index];
    }

private:
    Vec3 m_Vertices[3];
};

} // namespace Math
} // namespace Quarvo

#endif
