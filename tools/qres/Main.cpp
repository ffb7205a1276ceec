// qres: inspect, validate, convert and pack the files of the resource library.
// Exit codes: 0 success, 1 when the work found errors, 2 on bad usage.
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    CLI::App app("qres: inspect, validate, convert and pack resource files", "qres");
    app.set_version_flag("--version", std::string("qres ") + QRES_VERSION);
    app.require_subcommand(1);

    int exitCode = 0;
    Quarvo::Qres::RegisterCommands(app, exitCode);

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::Success& e)
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        app.exit(e);
        return Quarvo::Qres::kExitUsage;
    }
    catch (const std::exception& e)
    {
        std::cerr << "qres: " << e.what() << std::endl;
        return Quarvo::Qres::kExitFailure;
    }
    return exitCode;
}
