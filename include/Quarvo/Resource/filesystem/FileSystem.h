#ifndef QUARVO_RESOURCE_FILESYSTEM_FILESYSTEM_H
#define QUARVO_RESOURCE_FILESYSTEM_FILESYSTEM_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/FileStatus.h>
#include <Quarvo/System/SharedPtr.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace Quarvo
{
namespace Resource
{

using System::TSharedObject;
using System::TSharedPtr;

/// Source and sink of resource bytes: answers whether a file exists, its size and modification
/// time, and opens it as a stream. A missing file is reported by the answer (false, 0), never by
/// an exception; opening or saving one that cannot be opened throws std::runtime_error.
class QUARVO_API TFileSystem : public TSharedObject
{
public:
    TFileSystem() = default;

    /// Whether `id` names an existing file (or directory).
    virtual bool IsExists(const TFileID& id) = 0;
    /// The size of `id` in bytes, or 0 when it does not exist.
    virtual unsigned int GetSize(const TFileID& id) = 0;
    /// The last modification of `id` in seconds since 1970-01-01 00:00 UTC, or 0 without status.
    virtual long GetLastModificationTime(const TFileID& id) = 0;
    /// Everything the file system knows of `id` in one call: existence, 64-bit size, modification
    /// time in nanoseconds, inode and, for an archive entry, its checksum. A missing file gives a
    /// status whose `exists` is false. Resource managers compare these to see that a file changed.
    /// The default is made of IsExists, GetSize and GetLastModificationTime.
    virtual TFileStatus GetFileStatus(const TFileID& id);
    /// Opens `id` for reading (binary mode when `binary`); the caller owns the stream.
    virtual std::unique_ptr<std::istream> Open(const TFileID& id, bool binary) = 0;
    /// Opens `id` for writing (binary mode when `binary`); the caller owns the stream.
    virtual std::unique_ptr<std::ostream> Save(const TFileID& id, bool binary) = 0;
    /// Drops whatever the file system caches about its files.
    virtual void Reset() = 0;

    /// The path of `target` relative to the directory holding the file `base`, with '/'
    /// separators. Gives the whole target when the two share no leading component.
    static std::string GetRelativeLocation(const std::string& base, const std::string& target);

protected:
    ~TFileSystem() override;

    /// A copy of `path` with every '\' turned into '/'.
    static std::string PathConversion(const std::string& path);
};

} // namespace Resource
} // namespace Quarvo

#endif
