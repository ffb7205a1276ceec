#ifndef QUARVO_TOOLS_QRES_ARCHIVECOMMANDS_H
#define QUARVO_TOOLS_QRES_ARCHIVECOMMANDS_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// One entry of a zip archive as its central directory describes it.
struct TArchiveEntry
{
    std::string name;
    unsigned long long size = 0;
    unsigned long long compressedSize = 0;
};

/// The entries of the zip archive at `path`, in stored order. The library reads entries by
/// name only, so the names come from the archive's central directory. Throws
/// std::runtime_error naming the file when it is no readable zip archive.
std::vector<TArchiveEntry> ListArchiveEntries(const std::string& path);

/// `qres pack DIR [-o ARCHIVE]`: writes the regular files of DIR into the archive.
void RegisterPackCommand(CLI::App& app, int& exitCode);

/// `qres list ARCHIVE [--json]`: the entries of an archive with their sizes.
void RegisterListCommand(CLI::App& app, int& exitCode);

/// `qres extract ARCHIVE ENTRY -o FILE`: writes one entry's bytes to a file.
void RegisterExtractCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
