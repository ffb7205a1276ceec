#ifndef QUARVO_TOOLS_QRES_ARCHIVECOMMANDS_H
#define QUARVO_TOOLS_QRES_ARCHIVECOMMANDS_H

#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// Every entry of the zip archive at `path`, in stored order, as the archive file system lists
/// them (TArchiveFileSystem::ListEntries). Throws std::runtime_error naming the file when it is
/// no readable zip archive.
std::vector<Resource::TArchiveEntry> ListArchiveEntries(const std::string& path);

/// `qres pack DIR [-o ARCHIVE]`: writes the regular files of DIR into the archive.
void RegisterPackCommand(CLI::App& app, int& exitCode);

/// `qres list ARCHIVE [--json]`: the entries of an archive with their sizes.
void RegisterListCommand(CLI::App& app, int& exitCode);

/// `qres extract ARCHIVE ENTRY -o FILE`: writes one entry's bytes to a file.
void RegisterExtractCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
