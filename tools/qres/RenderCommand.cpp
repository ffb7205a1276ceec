#include "RenderCommand.h"

#include "Commands.h"
#include "FileLocation.h"
#include "Messages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <memory>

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

// Height ramp: lowland green, hills ochre, rock brown, snow white.
TColour HeightColour(float t)
{
    static const std::array<std::pair<float, TColour>, 4> kStops = {{
        {0.0f, {0.20f, 0.45f, 0.18f}},
        {0.45f, {0.72f, 0.64f, 0.35f}},
        {0.75f, {0.48f, 0.36f, 0.26f}},
        {1.0f, {0.96f, 0.96f, 0.96f}},
    }};
    t = std::clamp(t, 0.0f, 1.0f);
    for (std::size_t i = 1; i < kStops.size(); ++i)
    {
        if (t <= kStops[i].first)
        {
            const float span = kStops[i].first - kStops[i - 1].first;
            const float w = (t - kStops[i - 1].first) / span;
            const TColour& a = kStops[i - 1].second;
            const TColour& b = kStops[i].second;
            return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
        }
    }
    return kStops.back().second;
}

std::uint8_t ToByte(float value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

int RunRender(const std::string& input, const std::string& output)
{
    const TFileLocation location = LocateFile(input);
    System::TSharedPtr<Resource::TTerrainManager> manager(
        new Resource::TTerrainManager(location.fileSystem));
    TRgbImage image;
    try
    {
        CheckInputPath(input);
        System::TSharedPtr<Resource::TTerrain> terrain = manager->GetTerrain(location.id);
        if (!terrain)
        {
            ReportFailure(input, "not a terrain description: its name does not end in .ted");
            return kExitFailure;
        }
        terrain->LoadLock();
        image = RenderTerrain(*terrain);
        terrain->LoadUnlock();
    }
    catch (const std::exception& e)
    {
        ReportFailure(input, DescribeFailure(input, e));
        return kExitFailure;
    }
    try
    {
        WritePng(output, image);
    }
    catch (const std::exception& e)
    {
        // The writer's message names the file; the line names it once.
        const std::string prefix = "Cannot write " + output + ": ";
        const std::string what = e.what();
        ReportFailure(output, what.rfind(prefix, 0) == 0
                                  ? "cannot be written: " + what.substr(prefix.size())
                                  : what);
        return kExitFailure;
    }
    std::cout << output << " (" << image.width << " x " << image.height << ")" << std::endl;
    return kExitSuccess;
}

} // namespace

TRgbImage RenderTerrain(const Resource::TTerrain& terrain)
{
    const Math::TUniformGrid2& heights = terrain.GetHeightField();
    TRgbImage image;
    image.width = heights.GetSize().width;
    image.height = heights.GetSize().height;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    float low = 0.0f;
    float high = 0.0f;
    heights.CalcMinMax(low, high);
    const float range = high > low ? high - low : 1.0f;
    const Vec3 light = Math::Normalize(Vec3(-1.0f, 2.0f, 1.0f));
    const bool hasNormals = image.width >= 2 && image.height >= 2;

    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const TPoint vertex(x, y);
            const TColour colour = HeightColour((heights.GetValue(vertex) - low) / range);
            float shade = 1.0f;
            if (hasNormals)
            {
                const float lit = Math::Dot(terrain.GetVertexNormal(vertex), light);
                shade = 0.35f + 0.65f * std::max(0.0f, lit);
            }
            const std::size_t row = static_cast<std::size_t>(image.height - 1 - y);
            std::uint8_t* pixel = &image.pixels[(row * image.width + x) * 3];
            pixel[0] = ToByte(colour.r * shade);
            pixel[1] = ToByte(colour.g * shade);
            pixel[2] = ToByte(colour.b * shade);
        }
    }
    return image;
}

void RegisterRenderCommand(CLI::App& app, int& exitCode)
{
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    CLI::App* command =
        app.add_subcommand("render", "Draw a terrain as a shaded-relief PNG picture");
    command->add_option("terrain", *input, "Terrain description (.ted)")->required();
    command->add_option("-o,--output", *output, "PNG file to write")->required();
    command->callback([&exitCode, input, output] { exitCode = RunRender(*input, *output); });
}

} // namespace Qres
} // namespace Quarvo
