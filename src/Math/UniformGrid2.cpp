/*
 * A width-by-height grid of floats stored row by row in one vector, entry (x, y) at index y *
 * width + x. Every read and write goes through IndexOf, which throws out_of_range for points that
 * Contains rejects. Resize keeps the overlap of the old and new sizes and zero-fills the rest.
 * Moves leave the source as a zero-size grid with no values.
 */
#include <Quarvo/Math/UniformGrid2.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quarvo
{
namespace Math
{

namespace
{

std::string Describe(const TPoint& point, const TSize& size)
{
    return "point (" + std::to_string(point.x) + ", " + std::to_string(point.y) +
           ") outside grid of size (" + std::to_string(size.width) + ", " +
           std::to_string(size.height) + ")";
}

} // namespace

TUniformGrid2::TUniformGrid2() = default;

TUniformGrid2::TUniformGrid2(const TSize& size)
{
    Resize(size);
}

TUniformGrid2::TUniformGrid2(const TUniformGrid2& other) = default;
TUniformGrid2::TUniformGrid2(TUniformGrid2&& other) noexcept
    : m_Size(std::exchange(other.m_Size, TSize())), m_Values(std::move(other.m_Values))
{
    // Clearing makes the source's values match its reset size.
    other.m_Values.clear();
}

TUniformGrid2& TUniformGrid2::operator=(const TUniformGrid2& other) = default;

TUniformGrid2& TUniformGrid2::operator=(TUniformGrid2&& other) noexcept
{
    // Without this guard, a self-move would reset the size and empty the grid's own values.
    if (this != &other)
    {
        m_Size = std::exchange(other.m_Size, TSize());
        m_Values = std::move(other.m_Values);
        other.m_Values.clear();
    }
    return *this;
}

TUniformGrid2::~TUniformGrid2() = default;

std::size_t TUniformGrid2::IndexOf(const TPoint& point, const char* operation) const
{
    if (!Contains(point))
    {
        throw std::out_of_range(std::string("TUniformGrid2::") + operation + ": " +
                                Describe(point, m_Size));
    }
    // For width 4, the point (1, 2) maps to 2 * 4 + 1 = 9.
    return static_cast<std::size_t>(point.y) * static_cast<std::size_t>(m_Size.width) +
           static_cast<std::size_t>(point.x);
}

float TUniformGrid2::GetValue(const TPoint& point) const
{
    return m_Values[IndexOf(point, "GetValue")];
}

void TUniformGrid2::SetValue(const TPoint& point, float value)
{
    m_Values[IndexOf(point, "SetValue")] = value;
}

void TUniformGrid2::Resize(const TSize& size)
{
    // A negative size is rejected before the cast to size_t would turn it into a huge count.
    if (size.width < 0 || size.height < 0)
    {
        throw std::invalid_argument("TUniformGrid2::Resize: negative size (" +
                                    std::to_string(size.width) + ", " +
                                    std::to_string(size.height) + ")");
    }
    const auto width = static_cast<std::size_t>(size.width);
    const auto height = static_cast<std::size_t>(size.height);
    std::vector<float> values;
    // Checked before multiplying: on a 32-bit target width * height can wrap around.
    if (width != 0 && height > values.max_size() / width)
    {
        throw std::length_error("TUniformGrid2::Resize: size too large");
    }
    values.assign(width * height, 0.0f);

    // Build aside and swap, so that a failed allocation leaves the grid as it was.
    const auto keepWidth = static_cast<std::size_t>(std::min(size.width, m_Size.width));
    const int keepHeight = std::min(size.height, m_Size.height);
    const auto oldWidth = static_cast<std::size_t>(m_Size.width);
    // Copies the first keepWidth entries of each of the first keepHeight rows. Resizing 4x3 to 2x5
    // gives keepWidth 2 and keepHeight 3, and row y moves from offset y*4 to y*2. Rows 3 and 4
    // stay zero. When either width is 0, nothing is copied.
    for (int y = 0; y < keepHeight && keepWidth != 0; ++y)
    {
        const auto row = static_cast<std::size_t>(y);
        std::copy_n(m_Values.begin() + static_cast<std::ptrdiff_t>(row * oldWidth), keepWidth,
                    values.begin() + static_cast<std::ptrdiff_t>(row * width));
    }

    m_Values.swap(values);
    // The size changes only after the swap, so a throw above leaves both members as they were.
    m_Size = size;
}

void TUniformGrid2::Fill(float value)
{
    std::fill(m_Values.begin(), m_Values.end(), value);
}

void TUniformGrid2::CalcMinMax(float& min, float& max) const
{
    bool found = false;
    float low = 0.0f;
    float high = 0.0f;
    for (float value : m_Values)
    {
        // NaNs are skipped. An empty grid or an all-NaN grid reports 0 for both min and max.
        if (std::isnan(value))
        {
            continue;
        }
        if (!found)
        {
            low = high = value;
            found = true;
        }
        else if (value < low)
        {
            low = value;
        }
        else if (value > high)
        {
            high = value;
        }
    }
    min = low;
    max = high;
}

bool TUniformGrid2::operator==(const TUniformGrid2& other) const
{
    // Values compare exactly, so a grid holding a NaN is unequal even to its own copy.
    return m_Size == other.m_Size && m_Values == other.m_Values;
}

} // namespace Math
} // namespace Quarvo
