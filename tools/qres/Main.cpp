// qres: inspect, validate, convert and pack the files of the resource library.
// Exit codes: 0 success, 1 when the work found errors, 2 on bad usage.
#include "Commands.h"
#include "JsonWriter.h"
#include "QuietLibraryLog.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// Whether the command line asks for JSON: a usage error then still prints a document.
bool WantsJson(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--json") == 0)
        {
            return true;
        }
    }
    return false;
}

void ReportUsageError(const std::string& message, bool asJson)
{
    std::cerr << "qres: " << message << std::endl;
    if (asJson)
    {
        Quarvo::Qres::TJsonWriter json(std::cout);
        json.BeginObject().Key("error").String(message).EndObject();
        json.Finish();
    }
}

bool IsCommand(const CLI::App& app, const std::string& name)
{
    try
    {
        return app.get_subcommand(name) != nullptr;
    }
    catch (const CLI::OptionNotFound&)
    {
        return false;
    }
}

std::string CommandList(const CLI::App& app)
{
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app("qres: inspect, validate, convert and pack resource files", "qres");
    app.set_version_flag("--version", std::string("qres ") + QRES_VERSION);
    app.require_subcommand(1);
    app.footer("'qres help COMMAND' or 'qres COMMAND --help' describes one command.");

    int exitCode = 0;
    Quarvo::Qres::RegisterCommands(app, exitCode);
    // The commands report every failure themselves, one line each; the library's log would
    // repeat them with its re-throw traces.
    const Quarvo::Qres::TQuietLibraryLog quiet;
    const bool asJson = WantsJson(argc, argv);

    // "qres help [COMMAND]" is "qres [COMMAND] --help".
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "help")
    {
        arguments.erase(arguments.begin());
        arguments.resize(std::min<std::size_t>(arguments.size(), 1));
        arguments.emplace_back("--help");
    }
    if (!arguments.empty() && !arguments.front().empty() && arguments.front()[0] != '-' &&
        !IsCommand(app, arguments.front()))
    {
        ReportUsageError("unknown command '" + arguments.front() +
                             "'; the commands are: " + CommandList(app),
                         asJson);
        return Quarvo::Qres::kExitUsage;
    }

    try
    {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    }
    catch (const CLI::Success& e)
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        ReportUsageError(e.what(), asJson);
        return Quarvo::Qres::kExitUsage;
    }
    catch (const std::exception& e)
    {
        std::cerr << "qres: " << e.what() << std::endl;
        return Quarvo::Qres::kExitFailure;
    }
    return exitCode;
}
