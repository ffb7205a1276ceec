#include "Commands.h"

#include "InfoCommand.h"
#include "RenderCommand.h"

namespace Quarvo
{
namespace Qres
{

void RegisterCommands(CLI::App& app, int& exitCode)
{
    exitCode = kExitSuccess;
    RegisterInfoCommand(app, exitCode);
    RegisterRenderCommand(app, exitCode);
}

} // namespace Qres
} // namespace Quarvo
