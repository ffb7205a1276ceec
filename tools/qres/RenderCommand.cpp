/*
 * Implements "qres render". The subcommand's options are bound to shared storage, and its callback
 * passes them to RunRender. RunRender checks the output name, loads the terrain through a terrain
 * manager over the input's file location, draws it with DrawTerrain and writes the picture with
 * WritePng. Each failure is reported as one line and mapped to an exit code.
 */
#include "RenderCommand.h"

#include "Commands.h"
#include "FileLocation.h"
#include "Messages.h"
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
    // Case is ignored on the name's side only: "MAP.PNG" passes, and ".png" alone fails because
    // the name must be longer than the suffix.
    return name.size() > kSuffix.size() &&
           std::equal(kSuffix.rbegin(), kSuffix.rend(), name.rbegin(),
                      [](char a, char b)
                      { return a == std::tolower(static_cast<unsigned char>(b)); });
}

int RunRender(const std::string& input, const std::string& output,
              const TTerrainPictureOptions& options)
{
    // The output name is checked before anything loads, so a wrong name costs nothing and is a
    // usage error.
    if (!EndsWithPng(output))
    {
        ReportFailure(output, "not a .png file name: render writes PNG pictures");
        return kExitUsage;
    }
    const TFileLocation location = LocateFile(input);
    System::TSharedPtr<Resource::TTerrainManager> manager(
        new Resource::TTerrainManager(location.fileSystem));
    TRgbImage image;
    try
    {
        CheckInputPath(input);
        System::TSharedPtr<Resource::TTerrain> terrain = manager->GetTerrain(location.id);
        // A null result is reported as a name that is not a terrain description.
        if (!terrain)
        {
            ReportFailure(input, "not a terrain description: its name does not end in .ted");
            return kExitFailure;
        }
        // The lock is held over DrawTerrain and released when the block ends, on an exception too.
        const Resource::TLoadLock<Resource::TTerrain> lock(terrain);
        image = DrawTerrain(*terrain, options).image;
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
        // rfind at position 0 tests for the prefix, so "Cannot write out.png: PNG encoding failed"
        // becomes "cannot be written: PNG encoding failed" after the subject out.png.
        ReportFailure(output, what.rfind(prefix, 0) == 0
                                  ? "cannot be written: " + what.substr(prefix.size())
                                  : what);
        return kExitFailure;
    }
    std::cout << output << " (" << image.width << " x " << image.height << ")" << std::endl;
    return kExitSuccess;
}

} // namespace

void RegisterRenderCommand(CLI::App& app, int& exitCode)
{
    // The values live in shared pointers that the callback's captures keep alive. CLI11 writes
    // into them during parsing, and the callback reads them afterwards.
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
            // The flag is stored as --no-legend and turned into options->legend only here, after
            // parsing has set it.
            options->legend = !*legend;
            exitCode = RunRender(*input, *output, *options);
        });
}

} // namespace Qres
} // namespace Quarvo
