#ifndef QUARVO_TOOLS_QRES_RENDERCOMMAND_H
#define QUARVO_TOOLS_QRES_RENDERCOMMAND_H

#include <CLI/CLI.hpp>

namespace Quarvo
{
namespace Qres
{

/// `qres render TERRAIN.ted -o OUT.png [--scale N] [--no-legend]`.
void RegisterRenderCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
