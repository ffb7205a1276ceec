#ifndef QUARVO_TOOLS_QRES_INFOCOMMAND_H
#define QUARVO_TOOLS_QRES_INFOCOMMAND_H

#include <CLI/CLI.hpp>

namespace Quarvo
{
namespace Qres
{

/// `qres info PATH... [--json]`: what each file is and holds, read through its kind's manager.
void RegisterInfoCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
