#ifndef QUARVO_TESTS_TESTSUPPORT_ZIPTOOLS_H
#define QUARVO_TESTS_TESTSUPPORT_ZIPTOOLS_H

// Runs the zip tools of the system (Info-ZIP zip and unzip, Python's zipfile) on archives in
// tests, so that the library meets archives it did not write and its own are checked by others.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace Quarvo
{
namespace Testing
{

/// Runs `arguments` (the program first, looked up in PATH) in `directory`, without a shell,
/// and returns its exit status; its standard output goes to `output` when given, and is
/// dropped otherwise, as is its error output.
inline int RunProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory = ".", std::string* output = nullptr)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
    {
        throw std::runtime_error("cannot create a pipe");
    }
    const pid_t child = ::fork();
    if (child < 0)
    {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    if (child == 0)
    {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (output == nullptr)
        {
            ::freopen("/dev/null", "w", stdout);
        }
        ::freopen("/dev/null", "w", stderr);
        if (::chdir(directory.c_str()) != 0)
        {
            ::_exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
        {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof(chunk))) > 0;)
    {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output != nullptr)
    {
        *output = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The Python interpreter of the system (Debian's, when there).
inline std::string Python()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

/// One entry for WritePythonZip: a name ending in '/' makes a directory entry.
struct TZipEntry
{
    std::string name;
    std::string content;
    bool stored = false;
};

/// Writes `archive` with Python's zipfile, entries stored or deflated as each one says.
inline void WritePythonZip(const std::filesystem::path& archive,
                           const std::vector<TZipEntry>& entries)
{
    const std::filesystem::path staging = archive.string() + ".staging";
    std::filesystem::create_directories(staging);
    std::vector<std::string> arguments = {
        Python(), "-c",
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as archive:\n"
        "    for i in range(2, len(sys.argv), 3):\n"
        "        name, data, method = sys.argv[i], sys.argv[i + 1], sys.argv[i + 2]\n"
        "        if name.endswith('/'):\n"
        "            archive.writestr(zipfile.ZipInfo(name), b'')\n"
        "            continue\n"
        "        with open(data, 'rb') as f:\n"
        "            archive.writestr(name, f.read(), zipfile.ZIP_STORED if method == 's'\n"
        "                             else zipfile.ZIP_DEFLATED)\n",
        archive.string()};
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const std::filesystem::path data = staging / std::to_string(i);
        std::ofstream(data, std::ios::binary) << entries[i].content;
        arguments.push_back(entries[i].name);
        arguments.push_back(data.string());
        arguments.push_back(entries[i].stored ? "s" : "d");
    }
    const int status = RunProgram(arguments);
    std::filesystem::remove_all(staging);
    if (status != 0)
    {
        throw std::runtime_error("python could not write " + archive.string());
    }
}

/// Whether `unzip -t` finds `archive` sound.
inline bool PassesUnzipTest(const std::filesystem::path& archive)
{
    return RunProgram({"unzip", "-tqq", archive.string()}) == 0;
}

/// The entry names of `archive` in stored order, as unzip lists them.
inline std::vector<std::string> ListEntries(const std::filesystem::path& archive)
{
    std::string output;
    if (RunProgram({"unzip", "-Z1", archive.string()}, ".", &output) != 0)
    {
        throw std::runtime_error("unzip cannot list " + archive.string());
    }
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        names.push_back(line);
    }
    return names;
}

/// The content of entry `name` of `archive`, as unzip extracts it.
inline std::string ExtractEntry(const std::filesystem::path& archive, const std::string& name)
{
    std::string output;
    if (RunProgram({"unzip", "-p", archive.string(), name}, ".", &output) != 0)
    {
        throw std::runtime_error("unzip cannot extract " + name);
    }
    return output;
}

} // namespace Testing
} // namespace Quarvo

#endif
