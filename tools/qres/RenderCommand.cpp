#include "RenderCommand.h"

#include "Commands.h"
#include "FileLocation.h"
#include "PngWriter.h"
#include "TerrainPicture.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace Quarvo
{
namespace Qres
{

namespace
{

bool EndsWithPng(const std::string& name)
{
    static const std::string kSuffix = ".png";
    return name.size() > kSuffix.size() &&
           std::equal(kSuffix.rbegin(), kSuffix.rend(), name.rbegin(),
                      [](char a, char b)
                      { return a == std::tolower(static_cast<unsigned char>(b)); });
}

int RunRender(const std::string& input, const std::string& output,
              const TTerrainPictureOptions& options)
{
    if (!EndsWithPng(output))
    {
        std::cerr << "qres: --output: " << output << " is not a .png file name" << std::endl;
        return kExitUsage;
    }
    const TFileLocation location = LocateFile(input);
    System::TSharedPtr<Resource::TTerrainManager> manager(
        new Resource::TTerrainManager(location.fileSystem));
    System::TSharedPtr<Resource::TTerrain> terrain = manager->GetTerrain(location.id);
    if (!terrain)
    {
        std::cerr << "qres: " << input << " is not a terrain description (.ted)" << std::endl;
        return kExitFailure;
    }
    terrain->LoadLock();
    TTerrainPicture picture;
    try
    {
        picture = DrawTerrain(*terrain, options);
    }
    catch (const std::runtime_error& e)
    {
        terrain->LoadUnlock();
        throw std::runtime_error(input + ": " + e.what());
    }
    terrain->LoadUnlock();
    const TRgbImage& image = picture.image;
    WritePng(output, image);
    std::cout << output << " (" << image.width << " x " << image.height << ")" << std::endl;
    return kExitSuccess;
}

} // namespace

void RegisterRenderCommand(CLI::App& app, int& exitCode)
{
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    auto options = std::make_shared<TTerrainPictureOptions>();
    CLI::App* command = app.add_subcommand(
        "render", "Draw a terrain as a shaded-relief PNG picture with a height legend");
    command->add_option("terrain", *input, "Terrain description (.ted)")->required();
    command->add_option("-o,--output", *output, "PNG file to write (.png)")->required();
    command
        ->add_option("-s,--scale", options->scale,
                     "Picture pixels per vertex along each axis (1 to 64, default 1)")
        ->check(CLI::Range(1, 64));
    auto legend = std::make_shared<bool>(false);
    command->add_flag("--no-legend", *legend,
                      "Only the map: no frame and no legend (height scale, cell size)");
    command->callback(
        [&exitCode, input, output, options, legend]
        {
            options->legend = !*legend;
            exitCode = RunRender(*input, *output, *options);
        });
}

} // namespace Qres
} // namespace Quarvo
