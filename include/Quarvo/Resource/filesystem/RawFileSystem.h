#ifndef QUARVO_RESOURCE_FILESYSTEM_RAWFILESYSTEM_H
#define QUARVO_RESOURCE_FILESYSTEM_RAWFILESYSTEM_H

#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <optional>
#include <string>

namespace Quarvo
{
namespace Resource
{

/// Maps identifiers onto files under a root directory. The root is put in front of every
/// identifier as it stands, so a root meant to be joined with relative identifiers ends in '/';
/// an empty root resolves identifiers against the current directory at each call.
///
/// Identifiers ignore letter case, on a disk that does not too: the file of the exact name is
/// used when it is present (found without listing any directory); otherwise each component of
/// the identifier, directories included, that is missing as written is the one name of its
/// directory that matches it without case (ASCII letters). A component that matches several
/// names makes every call throw std::runtime_error("File <id> matches several files: " + their
/// paths). Save writes to the file found so, else to the name as given (in the directories
/// found so). The archive fallback below applies when no file matches.
///
/// A file missing from its directory is looked for, by its bare name, in the zip archive
/// "res.pakz" of that same directory (IsExists, GetSize and Open; such a file reports the
/// modification time 0, and the archive's status through GetFileStatus). The archives are opened
/// once and shared by every directory file system of the process until any of them is destroyed;
/// an archive whose file is rewritten or replaced is opened again on the next call that needs it
/// while none of its streams is open. A broken "res.pakz" makes these calls throw.
///
/// An identifier is a path below the root: one that is absolute or climbs above the root by its
/// ".." segments (ResolveIdentifier) names no file. It does not exist, has size and time 0, and
/// Open and Save throw std::runtime_error("File <id> is outside the file system's root").
/// Symbolic links inside the root are followed wherever they point.
///
/// Saving is atomic: the bytes go to a temporary file beside the target, which replaces the
/// target only when the stream is destroyed in a good state and not during stack unwinding.
/// A failed save leaves the previous file as it was.
class QUARVO_API TRawFileSystem : public TFileSystem
{
public:
    /// An empty root.
    TRawFileSystem();
    /// Calls SetRoot(root).
    explicit TRawFileSystem(const std::string& root);

    /// Makes `path` absolute against the current directory (with '/' separators) and uses it
    /// as the root; a trailing separator stays and none is added. An empty path empties the root.
    void SetRoot(const std::string& path);
    /// Uses the current directory, without a trailing separator, as the root.
    void ResetRoot();
    const std::string& GetRoot() const { return m_Root; }

    bool IsExists(const TFileID& id) override;
    unsigned int GetSize(const TFileID& id) override;
    long GetLastModificationTime(const TFileID& id) override;
    /// The file's status; for a file served from "res.pakz", the entry's (see
    /// TArchiveFileSystem::GetFileStatus).
    TFileStatus GetFileStatus(const TFileID& id) override;
    /// Throws std::runtime_error("File <id> open error") when the file cannot be read.
    std::unique_ptr<std::istream> Open(const TFileID& id, bool binary) override;
    /// Throws std::runtime_error("File <id> save error") when the file cannot be written. Stale
    /// temporaries of the same file, left by saving processes that were killed, are removed.
    std::unique_ptr<std::ostream> Save(const TFileID& id, bool binary) override;
    /// Does nothing: nothing is cached.
    void Reset() override;

protected:
    ~TRawFileSystem() override;

private:
    /// Whether `id` names a path below the root (ResolveIdentifier).
    static bool IsInsideRoot(const TFileID& id);
    /// Throws when `id` is outside the root.
    static void RefuseOutsideRoot(const TFileID& id);

    std::string m_Root;
};

} // namespace Resource
} // namespace Quarvo

#endif
