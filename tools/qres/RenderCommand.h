#ifndef QUARVO_TOOLS_QRES_RENDERCOMMAND_H
#define QUARVO_TOOLS_QRES_RENDERCOMMAND_H

#include "PngWriter.h"

#include <Quarvo/Resource.h>

#include <CLI/CLI.hpp>

namespace Quarvo
{
namespace Qres
{

/// A shaded-relief picture of a loaded terrain, one pixel a vertex, north (the last grid row) at
/// the top: heights coloured from low green to high white, lit from the north-west by the
/// vertex normals.
TRgbImage RenderTerrain(const Resource::TTerrain& terrain);

/// `qres render TERRAIN.ted -o OUT.png`.
void RegisterRenderCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
