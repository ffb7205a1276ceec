#ifndef QUARVO_TOOLS_QRES_COMMANDS_H
#define QUARVO_TOOLS_QRES_COMMANDS_H

#include <CLI/CLI.hpp>

namespace Quarvo
{
namespace Qres
{

constexpr int kExitSuccess = 0;
/// The work ran but found errors (a file that does not load, say).
constexpr int kExitFailure = 1;
/// The command line is wrong.
constexpr int kExitUsage = 2;

/// Adds every subcommand to `app`; the one that runs stores its exit code in `exitCode`.
void RegisterCommands(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
