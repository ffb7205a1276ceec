#ifndef QUARVO_TOOLS_QRES_IMPORTCOMMAND_H
#define QUARVO_TOOLS_QRES_IMPORTCOMMAND_H

#include <CLI/CLI.hpp>

#include <string>

namespace Quarvo
{
namespace Qres
{

struct TImportOptions
{
    std::string input;
    std::string directory;
    int frameRate = 30;
    bool force = false;
};

/// Converts a glTF asset into skeleton, animation and scene files; returns the exit code.
int RunImport(const TImportOptions& options);

/// `qres import IN.gltf|IN.glb -o DIR [--fps N] [--force]`.
void RegisterImportCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
