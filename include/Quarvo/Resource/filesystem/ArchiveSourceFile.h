#ifndef QUARVO_RESOURCE_FILESYSTEM_ARCHIVESOURCEFILE_H
#define QUARVO_RESOURCE_FILESYSTEM_ARCHIVESOURCEFILE_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/FileStatus.h>

#include <ios>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// One entry of an archive, as its directory names and describes it.
struct TArchiveEntry
{
    /// The name as stored, which need not be a usable identifier (see
    /// TArchiveFileSystem::ListEntries).
    std::string name;
    TFileStatus status;
};

/// The container behind an archive file system: owns the open archive on one path, in one
/// direction (reading or writing entries) at a time.
class QUARVO_API TArchiveSourceFile
{
public:
    /// Remembers `path`, the archive's absolute path.
    explicit TArchiveSourceFile(const std::string& path);
    /// Closes the archive; failures are logged, never thrown.
    virtual ~TArchiveSourceFile();

    TArchiveSourceFile(const TArchiveSourceFile&) = delete;
    TArchiveSourceFile& operator=(const TArchiveSourceFile&) = delete;

    /// Whether the archive holds an entry named `id` (letter case ignored).
    virtual bool IsExists(const TFileID& id) = 0;
    /// The uncompressed size of entry `id`, or 0 when there is none.
    virtual unsigned int GetSize(const TFileID& id) = 0;
    /// What the archive holds under `id`: existence, uncompressed and stored sizes and checksum
    /// (the time and inode are the archive file's, which only its file system knows). The
    /// default answers from IsExists and GetSize.
    virtual TFileStatus GetEntryStatus(const TFileID& id);
    /// Every entry of the archive in the order it stores them, each with what GetEntryStatus
    /// gives for its name. Throws std::runtime_error naming the archive when its directory cannot
    /// be read.
    virtual std::vector<TArchiveEntry> ListEntries() = 0;
    /// Switches the archive to the direction of `mode` (std::ios_base::in reads entries,
    /// std::ios_base::out writes them) and stores the mode.
    virtual void SetMode(std::ios_base::openmode mode) = 0;

    /// Whether streams are open on entries of the archive.
    virtual bool HasOpenStreams() const = 0;
    /// Completes what was written and closes the archive, throwing std::runtime_error on
    /// failure. Nothing else may be asked of the source file afterwards.
    virtual void Close() = 0;

    /// The archive's absolute path.
    const std::string& GetPath() const { return m_Path; }

private:
    std::string m_Path;
};

} // namespace Resource
} // namespace Quarvo

#endif
