/*
 * Registers each qres subcommand on one CLI::App, and all of them write their result into the same
 * exit code variable.
 */
#include "Commands.h"

#include "ArchiveCommands.h"
#include "CheckCommand.h"
#include "ConvertCommand.h"
#include "ExportCommand.h"
#include "ImportCommand.h"
#include "InfoCommand.h"
#include "RenderCommand.h"
#include "SampleCommand.h"

namespace Quarvo
{
namespace Qres
{

void RegisterCommands(CLI::App& app, int& exitCode)
{
    // The code is reset first, so a run whose callbacks never set it ends with success.
    exitCode = kExitSuccess;
    RegisterInfoCommand(app, exitCode);
    RegisterCheckCommand(app, exitCode);
    RegisterPackCommand(app, exitCode);
    RegisterListCommand(app, exitCode);
    RegisterExtractCommand(app, exitCode);
    RegisterRenderCommand(app, exitCode);
    RegisterConvertCommand(app, exitCode);
    RegisterSampleCommand(app, exitCode);
    RegisterExportCommand(app, exitCode);
    RegisterImportCommand(app, exitCode);
}

} // namespace Qres
} // namespace Quarvo
