#include "Commands.h"

#include "RenderCommand.h"

namespace Quarvo
{
namespace Qres
{

void RegisterCommands(CLI::App& app, int& exitCode)
{
    exitCode = kExitSuccess;
    RegisterRenderCommand(app, exitCode);
}

} // namespace Qres
} // namespace Quarvo
