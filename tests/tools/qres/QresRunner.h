#ifndef QUARVO_TESTS_TOOLS_QRES_QRESRUNNER_H
#define QUARVO_TESTS_TOOLS_QRES_QRESRUNNER_H

#include "TestSupport/TempDirectory.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace Quarvo
{
namespace Testing
{

/// What one run of the built qres printed and returned.
struct TQresRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs the built qres with `arguments` (each single-quoted for the shell).
inline TQresRun RunQres(const std::vector<std::string>& arguments)
{
    TTempDirectory capture;
    std::string command = "'" QRES_EXECUTABLE "'";
    for (const std::string& argument : arguments)
    {
        std::string quoted;
        for (char c : argument)
        {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        command += " '" + quoted + "'";
    }
    command += " >'" + (capture.Path() / "out").string() + "' 2>'" +
               (capture.Path() / "err").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    TQresRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = capture.Read("out");
    run.err = capture.Read("err");
    return run;
}

} // namespace Testing
} // namespace Quarvo

#endif
