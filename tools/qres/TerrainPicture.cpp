/*
 * Draws a loaded terrain as an RGB picture, map above and optional legend below. MeasureRelief
 * reads each vertex's height and a lighting factor from its normal. DrawMap samples both
 * bilinearly at every pixel centre and colours the pixel from a land or water ramp, scaled by that
 * light. DrawTerrain sizes the picture, rejects it above kMaxPicturePixels, draws the map and then
 * the legend: heading, cell and grid size, a framed colour bar with sea level marked, and tick
 * labels from PlaceLabels. One low/high pair from the height field drives both the map colours and
 * the legend, so they agree.
 */
#include "TerrainPicture.h"

#include "AxisTicks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Qres
{

namespace
{

using Math::TPoint;
using Math::Vec3;

struct TColour
{
    float r, g, b;
};

// A colour of a ramp, at a place from 0 to 1.
struct TStop
{
    float at;
    TColour colour;
};

// Interpolates linearly between the two stops around t, so stops must be sorted by `at` with
// distinct places. Example: kLand at t = 0.375 lies halfway between 0.25 and 0.5, so w = 0.5 and
// red = 0.52 + (0.84 - 0.52) * 0.5 = 0.68.
template <std::size_t N>
TColour Ramp(const std::array<TStop, N>& stops, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    for (std::size_t i = 1; i < stops.size(); ++i)
    {
        if (t <= stops[i].at)
        {
            const float w = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            const TColour& a = stops[i - 1].colour;
            const TColour& b = stops[i].colour;
            return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
        }
    }
    // Reached only when t lies beyond the last stop's place.
    return stops.back().colour;
}

// Land from sea level up: lowland green, meadow, ochre hills, brown rock, snow.
constexpr std::array<TStop, 5> kLand = {{
    {0.0f, {0.22f, 0.50f, 0.24f}},
    {0.25f, {0.52f, 0.68f, 0.34f}},
    {0.5f, {0.84f, 0.77f, 0.47f}},
    {0.78f, {0.60f, 0.44f, 0.30f}},
    {1.0f, {0.97f, 0.97f, 0.97f}},
}};
// Water from sea level down: shallows light blue, depths dark blue.
constexpr std::array<TStop, 2> kWater = {{
    {0.0f, {0.62f, 0.80f, 0.92f}},
    {1.0f, {0.09f, 0.24f, 0.50f}},
}};

// Land spans max(0, low) to high, so ground that is all above sea level still starts at lowland
// green. Water spans min(0, high) down to low. Example: low -20, high 80; height 40 gives t = 40 /
// 80 = 0.5 on kLand, and height -10 gives t = 10 / 20 = 0.5 on kWater. A zero span gives t = 0.
TColour HeightColour(float height, float low, float high)
{
    if (height >= 0.0f)
    {
        const float from = std::max(0.0f, low);
        return Ramp(kLand, high > from ? (height - from) / (high - from) : 0.0f);
    }
    const float from = std::min(0.0f, high);
    return Ramp(kWater, from > low ? (from - height) / (from - low) : 0.0f);
}

std::uint8_t ToByte(float value)
{
    // The clamp makes shaded values above 1 (up to 1.25) saturate at 255 instead of wrapping.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

const TRgb kBackground{242, 242, 240};
const TRgb kInk{40, 40, 40};
constexpr int kPad = 12;
constexpr int kFontZoom = 2;
constexpr int kBarHeight = 16;
constexpr int kTickLength = 5;

std::string Decimal(float value)
{
    char buffer[32];
    // %g gives the short form, e.g. 0.5 as "0.5" and 2.0 as "2".
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

// Per vertex, its height and how brightly it is lit (1 for flat ground).
struct TRelief
{
    int width = 0;
    int height = 0;
    // Both vectors are row-major (index y * width + x), with row 0 the southern edge.
    std::vector<float> heights;
    std::vector<float> light;

    float At(const std::vector<float>& values, int x, int y) const
    {
        // Clamping repeats the border vertex for samples just outside the grid; this needs width
        // and height of at least 1.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }

    // Bilinear between the vertices; (u, v) in vertex units, v growing northwards.
    float Sample(const std::vector<float>& values, float u, float v) const
    {
        // floor rather than truncation: u = -0.25 gives x = -1 and fx = 0.75, and At clamps both
        // neighbours to column 0.
        const int x = static_cast<int>(std::floor(u));
        const int y = static_cast<int>(std::floor(v));
        const float fx = u - static_cast<float>(x);
        const float fy = v - static_cast<float>(y);
        const float south = At(values, x, y) * (1 - fx) + At(values, x + 1, y) * fx;
        const float north = At(values, x, y + 1) * (1 - fx) + At(values, x + 1, y + 1) * fx;
        return south * (1 - fy) + north * fy;
    }
};

TRelief MeasureRelief(const Resource::TTerrain& terrain)
{
    const Math::TUniformGrid2& field = terrain.GetHeightField();
    TRelief relief;
    relief.width = field.GetSize().width;
    relief.height = field.GetSize().height;
    // Dividing by sun.y below makes a normal along +y give exactly 1; slopes facing the sun give
    // more than 1, slopes facing away less.
    const Vec3 sun = Math::Normalize(Vec3(-1.0f, 2.0f, 1.0f));
    // A single row or column has no normals here, so every vertex gets light 1.
    const bool hasNormals = relief.width >= 2 && relief.height >= 2;
    for (int y = 0; y < relief.height; ++y)
    {
        for (int x = 0; x < relief.width; ++x)
        {
            const TPoint vertex(x, y);
            relief.heights.push_back(field.GetValue(vertex));
            relief.light.push_back(
                hasNormals ? Math::Dot(terrain.GetVertexNormal(vertex), sun) / sun.y : 1.0f);
        }
    }
    return relief;
}

void DrawMap(TRgbImage& image, const TRelief& relief, int left, int top, int scale, float low,
             float high)
{
    const int mapWidth = relief.width * scale;
    const int mapHeight = relief.height * scale;
    for (int py = 0; py < mapHeight; ++py)
    {
        // Pixel centres, in vertex units; the top row of pixels is the northern edge.
        const float v = static_cast<float>(mapHeight - 1 - py) + 0.5f;
        // Subtracting 0.5 puts each vertex at the centre of its block. With scale 4, v = 2
        // (between the block's second and third rows) gives gridV = 0.
        const float gridV = v / static_cast<float>(scale) - 0.5f;
        for (int px = 0; px < mapWidth; ++px)
        {
            const float gridU = (static_cast<float>(px) + 0.5f) / static_cast<float>(scale) - 0.5f;
            const float height = relief.Sample(relief.heights, gridU, gridV);
            const float light = relief.Sample(relief.light, gridU, gridV);
            const TColour colour = HeightColour(height, low, high);
            // Water shows the relief of its floor, subdued.
            const float shade = height >= 0.0f ? std::clamp(0.3f + 0.7f * light, 0.3f, 1.25f)
                                               : std::clamp(0.7f + 0.3f * light, 0.7f, 1.1f);
            SetPixel(
                image, left + px, top + py,
                {ToByte(colour.r * shade), ToByte(colour.g * shade), ToByte(colour.b * shade)});
        }
    }
}

// The legend's height labels: round ticks whose labels, centred on their ticks and kept inside
// the picture, do not touch each other.
struct TLegendLabel
{
    int tickX;
    int textX;
    std::string text;
};

std::vector<TLegendLabel> PlaceLabels(const TBitmapFont& font, int barLeft, int barWidth,
                                      int pictureWidth, float low, float high)
{
    // The least space between two labels: one space's width plus 2 pixels.
    const int gap = font.TextWidth(" ") + 2;
    const auto xOf = [&](double value)
    {
        // Uses barWidth - 1 so `high` lands on the bar's last column. A flat terrain puts every
        // tick at the middle.
        const double t = high > low ? (value - low) / (high - low) : 0.5;
        return barLeft + static_cast<int>(std::lround(t * (barWidth - 1)));
    };
    // Tries from 12 ticks down and returns the first set whose labels do not overlap. If even 2
    // overlap, only the first label is kept.
    for (int count = 12; count >= 2; --count)
    {
        const TAxisTicks ticks = TicksWithin(low, high, count);
        std::vector<TLegendLabel> labels;
        for (const double value : ticks.values)
        {
            const std::string text = ticks.Label(value);
            const int width = font.TextWidth(text);
            const int tickX = xOf(value);
            // Keeps each label at least kPad / 2 pixels inside the picture, so edge labels may sit
            // off-centre from their ticks.
            const int textX =
                std::clamp(tickX - width / 2, kPad / 2, pictureWidth - kPad / 2 - width);
            labels.push_back({tickX, textX, text});
        }
        bool apart = true;
        for (std::size_t i = 1; i < labels.size(); ++i)
        {
            apart = apart && labels[i - 1].textX + font.TextWidth(labels[i - 1].text) + gap <=
                                 labels[i].textX;
        }
        if (apart || count == 2)
        {
            if (!apart)
            {
                labels.resize(1);
            }
            return labels;
        }
    }
    return {};
}

} // namespace

TRgb HypsometricColour(float height, float low, float high)
{
    // The legend bar uses these unshaded colours, so it matches the map on flat ground.
    const TColour colour = HeightColour(height, low, high);
    return {ToByte(colour.r), ToByte(colour.g), ToByte(colour.b)};
}

TTerrainPicture DrawTerrain(const Resource::TTerrain& terrain,
                            const TTerrainPictureOptions& options)
{
    const TRelief relief = MeasureRelief(terrain);
    // Checked after MeasureRelief, which returns an empty relief without error.
    if (relief.width < 1 || relief.height < 1)
    {
        throw std::runtime_error("the terrain has no vertices to draw");
    }
    float low = 0.0f;
    float high = 0.0f;
    terrain.GetHeightField().CalcMinMax(low, high);

    TTerrainPicture picture;
    // Zero or negative scales are raised to 1.
    picture.scale = std::max(1, options.scale);
    // long long keeps size * scale and the area product below from overflowing int before the
    // limit check.
    const long long mapWidth = static_cast<long long>(relief.width) * picture.scale;
    const long long mapHeight = static_cast<long long>(relief.height) * picture.scale;

    const TBitmapFont font(kFontZoom);
    const std::string heading = "HEIGHT";
    const std::string cell = "CELL SIZE " + Decimal(terrain.GetCellSize()) + "   " +
                             std::to_string(relief.width) + " x " + std::to_string(relief.height);
    // The heading, four spaces and the cell text share one line. The picture widens to fit them,
    // and a narrower map is centred.
    const int legendWidth = font.TextWidth(heading) + font.TextWidth("    ") + font.TextWidth(cell);
    // Heading line, 8 px gap, bar, tick, 4 px gap, label line, and a bottom pad.
    const int legendHeight =
        font.CapHeight() + 8 + kBarHeight + kTickLength + 4 + font.CapHeight() + kPad;
    const long long contentWidth =
        options.legend ? std::max<long long>(mapWidth, legendWidth) : mapWidth;
    // Without a legend there is no padding, so the picture is exactly the map.
    const long long width = options.legend ? contentWidth + 2LL * kPad : mapWidth;
    const long long height = options.legend ? mapHeight + 2LL * kPad + legendHeight : mapHeight;
    if (width * height > kMaxPicturePixels)
    {
        throw std::runtime_error("the picture of " + std::to_string(width) + " x " +
                                 std::to_string(height) +
                                 " pixels would be too large; use a smaller --scale");
    }
    picture.image.width = static_cast<int>(width);
    picture.image.height = static_cast<int>(height);
    // Three bytes per pixel, red, green, blue.
    picture.image.pixels.assign(static_cast<std::size_t>(width * height) * 3, 0);
    FillRect(picture.image, 0, 0, picture.image.width, picture.image.height, kBackground);
    picture.mapLeft = options.legend ? kPad + static_cast<int>((contentWidth - mapWidth) / 2) : 0;
    picture.mapTop = options.legend ? kPad : 0;
    DrawMap(picture.image, relief, picture.mapLeft, picture.mapTop, picture.scale, low, high);
    if (!options.legend)
    {
        return picture;
    }

    // Legend: a heading and the grid's measures, the colour bar of the heights with sea level
    // marked, and the round heights below it.
    int y = picture.mapTop + static_cast<int>(mapHeight) + kPad;
    font.Draw(picture.image, kPad, y, heading, kInk);
    font.Draw(picture.image, picture.image.width - kPad - font.TextWidth(cell), y, cell, kInk);
    y += font.CapHeight() + 8;
    const int barLeft = kPad;
    const int barWidth = picture.image.width - 2 * kPad;
    for (int i = 0; i < barWidth; ++i)
    {
        // Each column takes the height at its centre, so the bar runs from low at the left to high
        // at the right.
        const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(barWidth);
        const TRgb colour = HypsometricColour(low + (high - low) * t, low, high);
        FillRect(picture.image, barLeft + i, y, 1, kBarHeight, colour);
    }
    // A one-pixel ink frame drawn just outside the bar on all four sides.
    FillRect(picture.image, barLeft - 1, y - 1, barWidth + 2, 1, kInk);
    FillRect(picture.image, barLeft - 1, y + kBarHeight, barWidth + 2, 1, kInk);
    FillRect(picture.image, barLeft - 1, y - 1, 1, kBarHeight + 2, kInk);
    FillRect(picture.image, barLeft + barWidth, y - 1, 1, kBarHeight + 2, kInk);
    // Sea level is marked only when 0 lies strictly inside the range. It is placed like xOf: low
    // -20, high 80, barWidth 400 gives lround(0.2 * 399) = 80 pixels in.
    if (low < 0.0f && high > 0.0f)
    {
        const int seaX =
            barLeft +
            static_cast<int>(std::lround(-low / (high - low) * static_cast<float>(barWidth - 1)));
        FillRect(picture.image, seaX, y, 2, kBarHeight, kInk);
    }
    const std::vector<TLegendLabel> labels =
        PlaceLabels(font, barLeft, barWidth, picture.image.width, low, high);
    for (const TLegendLabel& label : labels)
    {
        // Each tick hangs below the bar; its label starts 4 pixels under the tick's end.
        FillRect(picture.image, label.tickX, y + kBarHeight, 1, kTickLength, kInk);
        font.Draw(picture.image, label.textX, y + kBarHeight + kTickLength + 4, label.text, kInk);
    }
    return picture;
}

} // namespace Qres
} // namespace Quarvo
