/*
 * Adds the import subcommand. Its options fill a shared record, and its callback runs the glTF
 * importer, writes the resulting files into the output directory and lists each written path on
 * standard output. Any exception becomes a failing exit code instead of escaping.
 */
#include "ImportCommand.h"

#include "Commands.h"

#include <Quarvo/Interchange/GltfImporter.h>

#include <iostream>
#include <memory>

namespace Quarvo
{
namespace Qres
{

int RunImport(const TImportOptions& options)
{
    // A zero or negative rate is rejected before anything is read, with the usage exit code rather
    // than the failure code.
    if (options.frameRate <= 0)
    {
        std::cerr << "qres: --fps must be at least 1" << std::endl;
        return kExitUsage;
    }
    try
    {
        const Interchange::TGltfImporter importer(
            [](const std::string& text) { std::cerr << "qres: warning: " << text << "\n"; },
            options.frameRate);
        const std::vector<Interchange::TImportedFile> files = importer.Import(options.input);
        // Writing starts only after Import has returned every file, so an exception from Import
        // means this function has written nothing.
        Interchange::TGltfImporter::WriteFiles(options.directory, files, options.force);
        for (const Interchange::TImportedFile& file : files)
        {
            std::cout << options.directory << "/" << file.name << "\n";
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "qres: " << e.what() << std::endl;
        return kExitFailure;
    }
    return kExitSuccess;
}

void RegisterImportCommand(CLI::App& app, int& exitCode)
{
    // The options sit in a shared_ptr that the callback captures, so they stay alive after this
    // function returns, until CLI11 parses and runs the subcommand.
    auto options = std::make_shared<TImportOptions>();
    CLI::App* command = app.add_subcommand(
        "import", "Convert a glTF 2.0 asset into skeleton, animation and scene files");
    command->add_option("input", options->input, "IN.gltf or IN.glb")->required();
    command->add_option("-o,--output", options->directory, "Output directory")->required();
    command->add_option("--fps", options->frameRate, "Frame rate of the written animations")
        ->capture_default_str();
    command->add_flag("--force", options->force, "Replace files that exist already");
    // exitCode is captured by reference, so the caller's variable must outlive argument parsing.
    command->callback([&exitCode, options] { exitCode = RunImport(*options); });
}

} // namespace Qres
} // namespace Quarvo
