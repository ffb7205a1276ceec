#ifndef QUARVO_RESOURCE_FILESYSTEM_FILENAMES_H
#define QUARVO_RESOURCE_FILESYSTEM_FILENAMES_H

#include <Quarvo/Export.h>

#include <optional>
#include <string>

namespace Quarvo
{
namespace Resource
{

/// Resolves the identifier `id` as a path below a file system's root, by its text alone: '\'
/// becomes '/', empty and "." segments go, and each ".." segment removes the segment before it.
/// A trailing separator (or a trailing "." or ".." segment) leaves a trailing '/'; the identifier
/// of the root itself resolves to the empty string. Gives nothing for an identifier that is
/// absolute (begins with '/') or whose ".." segments climb above the root: no file system serves
/// such an identifier, and an archive entry named so is never turned into a path.
QUARVO_API std::optional<std::string> ResolveIdentifier(const std::string& id);

/// Whether the file name `name` (a path is judged by its end) is that of the temporary file a
/// save writes before it replaces its target: "<target>.tmp<process id>-<number>". Tools that
/// list or pack a directory's files leave such files out.
QUARVO_API bool IsSaveTemporary(const std::string& name);

} // namespace Resource
} // namespace Quarvo

#endif
