#include "Commands.h"

namespace Quarvo
{
namespace Qres
{

void RegisterCommands(CLI::App& app, int& exitCode)
{
    // Each resource kind's commands register here as the kind lands in the library.
    (void)app;
    exitCode = kExitSuccess;
}

} // namespace Qres
} // namespace Quarvo
