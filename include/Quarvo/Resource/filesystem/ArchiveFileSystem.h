#ifndef QUARVO_RESOURCE_FILESYSTEM_ARCHIVEFILESYSTEM_H
#define QUARVO_RESOURCE_FILESYSTEM_ARCHIVEFILESYSTEM_H

#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <memory>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// A file system whose files are the entries of one zip archive, named by the identifier's text
/// (letter case ignored). Every entry reports the archive file's modification time.
///
/// Saving writes a new archive beside the old one and replaces it once the archive is completed:
/// when a stream for reading opens, at Reset, or when the file system goes. Until then the old
/// archive stays on disk, whole, while IsExists and GetSize already answer about the archive as
/// it will be. Streams of one direction cannot be opened while streams of the other are open.
///
/// An identifier that is absolute or climbs out of the archive's root (ResolveIdentifier) names
/// no entry: it does not exist, has size 0, and Open and Save throw std::runtime_error("File
/// <id> is outside the file system's root"), so that no such entry is read or written.
///
/// Writers take turns, within one process and across processes: from the first Save until the
/// new archive has replaced the old one, the file system holds an exclusive advisory lock (flock)
/// on a lock file beside the archive, its name with ".lock" appended (beside the file that a
/// symbolic link names), since the archive itself is replaced by a rename. The entries it keeps
/// are read from the archive as it is once the lock is held, so that entries another writer
/// added meanwhile survive. A Save that finds the lock held waits up to 30 seconds, then throws
/// std::runtime_error (path + " open zip file error: another writer holds its lock " + lock file
/// + " (waited ...)"). The lock file goes when the lock is released; readers take no lock.
class QUARVO_API TArchiveFileSystem : public TFileSystem
{
public:
    /// No archive: IsExists and GetSize answer false and 0, Open and Save throw.
    TArchiveFileSystem();
    /// Calls SetSourceFile(name).
    explicit TArchiveFileSystem(const std::string& name);

    /// Opens the archive `name` (relative names are resolved against the current directory).
    /// Throws std::runtime_error: "Source file cannot be empty!" for an empty name,
    /// path + " open unzip file error" when the archive cannot be read, or when streams are open
    /// on the current archive. On failure the previous archive and name stay.
    void SetSourceFile(const std::string& name);
    /// Creates a new archive without entries at `name`, where no file may exist yet, and opens
    /// it as SetSourceFile does.
    void CreateSourceFile(const std::string& name);
    const std::string& GetSourceFileName() const { return m_SourceFileName; }
    /// The open archive, or null when there is none.
    TArchiveSourceFile* GetSourceFile() const { return m_SourceFile.get(); }

    bool IsExists(const TFileID& id) override;
    /// The uncompressed size of entry `id`, or 0 when there is none.
    unsigned int GetSize(const TFileID& id) override;
    /// The archive file's modification time, whatever `id`; 0 when it has no status.
    long GetLastModificationTime(const TFileID& id) override;
    /// Entry `id` as the archive holds it (sizes, CRC-32) with the archive file's modification
    /// time and inode: a rewritten archive changes the status of every entry.
    TFileStatus GetFileStatus(const TFileID& id) override;
    /// Every entry of the archive, in the order its directory stores them (while entries are
    /// being saved: the archive as it will be once completed, the saved entries first). Each
    /// status is the entry's own size, compressed size (0 for a saved entry not yet completed
    /// into the archive) and CRC-32, with the archive file's modification time and inode, as
    /// GetFileStatus gives them; the time stamps that zip records per entry are not used.
    ///
    /// Nothing is left out: names that no identifier reaches (absolute ones, ones that climb out
    /// of the archive's root) are listed too, although IsExists, GetFileStatus, Open and Save
    /// refuse them, so that a caller can report them; it must check a name with
    /// ResolveIdentifier before using it as a path. So are entries whose names differ only in
    /// letter case, of which lookups find one. No archive: an empty list. Throws
    /// std::runtime_error (path + ": the archive's directory is damaged") when the directory
    /// cannot be read.
    std::vector<TArchiveEntry> ListEntries();
    /// A stream over entry `id` (its badbit raises the archive error met while reading).
    /// Throws std::runtime_error: id + " does not exist", "File " + id + " open error", ...
    std::unique_ptr<std::istream> Open(const TFileID& id, bool binary) override;
    /// A stream writing entry `id`, which replaces any entry of that name once the stream is
    /// destroyed in a good state. Throws std::runtime_error ("File " + id + " save error", ...).
    std::unique_ptr<std::ostream> Save(const TFileID& id, bool binary) override;
    /// Completes a written archive and reopens the archive from disk. Throws std::runtime_error
    /// when streams are open on it, or when completing or reopening fails.
    void Reset() override;

protected:
    ~TArchiveFileSystem() override;

private:
    static std::string GetAbsolutePath(const std::string& name);

    std::unique_ptr<TArchiveSourceFile> m_SourceFile;
    std::string m_SourceFileName;
};

} // namespace Resource
} // namespace Quarvo

#endif
