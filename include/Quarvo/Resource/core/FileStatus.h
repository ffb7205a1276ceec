#ifndef QUARVO_RESOURCE_CORE_FILESTATUS_H
#define QUARVO_RESOURCE_CORE_FILESTATUS_H

#include <cstdint>

namespace Quarvo
{
namespace Resource
{

/// What a file system knows of one file, enough to tell that it changed: two statuses of the
/// same identifier that compare equal describe the same bytes, as far as the file system can
/// tell without reading them. A rewrite in place changes the modification time (nanoseconds),
/// a replacement by rename changes the inode, and an archive entry also carries its checksum.
struct TFileStatus
{
    /// Whether the file exists; every other field is 0 when it does not.
    bool exists = false;
    /// The size in bytes (for an archive entry: uncompressed), 64 bits wide.
    std::uint64_t size = 0;
    /// The bytes it takes where it is stored: a plain file's size, an archive entry's compressed
    /// size (0 for an entry written but not yet completed into its archive).
    std::uint64_t storedSize = 0;
    /// The last modification in nanoseconds since 1970-01-01 00:00 UTC; for an archive entry,
    /// that of the archive holding it.
    std::int64_t modificationTime = 0;
    /// The inode of the file holding the bytes (for an archive entry: of the archive), 0 where
    /// the file system has none.
    std::uint64_t inode = 0;
    /// An archive entry's CRC-32; 0 for a plain file.
    std::uint32_t checksum = 0;

    bool operator==(const TFileStatus& other) const
    {
        return exists == other.exists && size == other.size && storedSize == other.storedSize &&
               modificationTime == other.modificationTime && inode == other.inode &&
               checksum == other.checksum;
    }
    bool operator!=(const TFileStatus& other) const { return !(*this == other); }
};

} // namespace Resource
} // namespace Quarvo

#endif
