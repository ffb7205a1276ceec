#ifndef QUARVO_TOOLS_QRES_EXPORTCOMMAND_H
#define QUARVO_TOOLS_QRES_EXPORTCOMMAND_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

struct TExportOptions
{
    std::vector<std::string> inputs;
    std::string output;
    std::string skeleton;
    int terrainStep = 1;
};

/// Loads every input and writes them all into one glTF asset; warnings and errors go to
/// standard error. Returns the exit code.
int RunExport(const TExportOptions& options);

/// `qres export IN... -o OUT.glb|OUT.gltf [--skeleton S.skl.xml] [--terrain-step N]`.
void RegisterExportCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
