#ifndef QUARVO_MATH_UNIFORMGRID2_H
#define QUARVO_MATH_UNIFORMGRID2_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Geometry.h>

#include <cstddef>
#include <vector>

namespace Quarvo
{
namespace Math
{

/// A rectangular grid of floats addressed by TPoint(x, y), 0 <= x < width and 0 <= y < height.
/// Values are stored row by row from y = 0, x running fastest. Every access is range-checked:
/// the grid backs terrains whose sizes come from files, and a bad point must fail loudly rather
/// than read or write beside the storage.
class QUARVO_API TUniformGrid2
{
public:
    /// An empty grid of size (0, 0).
    TUniformGrid2();
    /// A grid of `size` filled with 0; throws as Resize does.
    explicit TUniformGrid2(const TSize& size);
    TUniformGrid2(const TUniformGrid2& other);
    TUniformGrid2(TUniformGrid2&& other) noexcept;
    TUniformGrid2& operator=(const TUniformGrid2& other);
    TUniformGrid2& operator=(TUniformGrid2&& other) noexcept;
    ~TUniformGrid2();

    /// The size last given to Resize (or the constructor).
    const TSize& GetSize() const { return m_Size; }

    /// True when the grid holds no values, that is when its width or height is 0.
    bool IsEmpty() const { return m_Values.empty(); }

    /// True when `point` addresses a value of the grid.
    bool Contains(const TPoint& point) const
    {
        return point.x >= 0 && point.y >= 0 && point.x < m_Size.width && point.y < m_Size.height;
    }

    /// The value at `point`; throws std::out_of_range when the grid does not contain it.
    float GetValue(const TPoint& point) const;

    /// Stores `value` at `point`; throws std::out_of_range when the grid does not contain it,
    /// leaving the grid unchanged.
    void SetValue(const TPoint& point, float value);

    /// Changes the size. Values at points inside both the old and the new size are kept, new
    /// points hold 0. A width or height of 0 gives an empty grid that still reports the size
    /// given. A negative width or height throws std::invalid_argument, and a size whose value
    /// count cannot be stored throws std::length_error or std::bad_alloc; on any exception the
    /// grid keeps its previous size and values.
    void Resize(const TSize& size);

    /// Sets every value to `value`.
    void Fill(float value);

    /// Stores the smallest and the largest value into `min` and `max`. NaN values are skipped.
    /// An empty grid, or one holding only NaN, has no extremes and gives 0 for both.
    void CalcMinMax(float& min, float& max) const;

    /// The values in storage order (row y = 0 first, x running fastest); width * height of them,
    /// or null when the grid is empty.
    const float* GetData() const { return m_Values.empty() ? nullptr : m_Values.data(); }
    /// As above, writable: bulk readers fill a grid through it without a range check per value.
    float* GetData() { return m_Values.empty() ? nullptr : m_Values.data(); }

    /// Same size and the same values at every point (so NaN values make grids unequal).
    bool operator==(const TUniformGrid2& other) const;
    bool operator!=(const TUniformGrid2& other) const { return !(*this == other); }

private:
    std::size_t IndexOf(const TPoint& point, const char* operation) const;

    TSize m_Size;
    std::vector<float> m_Values;
};

} // namespace Math
} // namespace Quarvo

#endif
