#include "Commands.h"

#include "ConvertCommand.h"
#include "RenderCommand.h"
#include "SampleCommand.h"

namespace Quarvo
{
namespace Qres
{

void RegisterCommands(CLI::App& app, int& exitCode)
{
    exitCode = kExitSuccess;
    RegisterRenderCommand(app, exitCode);
    RegisterConvertCommand(app, exitCode);
    RegisterSampleCommand(app, exitCode);
}

} // namespace Qres
} // namespace Quarvo
