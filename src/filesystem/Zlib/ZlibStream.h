#ifndef QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBSTREAM_H
#define QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBSTREAM_H

#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>

#include "filesystem/Zlib/ZlibStreamBuffer.h"

#include <ios>
#include <istream>
#include <ostream>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

/// Owns the buffer of a zip entry stream and keeps the archive file system alive while the
/// stream exists.
class TZlibStreamBase : public virtual std::ios
{
public:
    /// Holds `fileSystem` and opens entry `name` of its archive with `mode`. A refused open (see
    /// TZlibStreamBuffer::Open) sets badbit; archive errors pass through as exceptions.
    void Open(const TSharedPtr<TArchiveFileSystem>& fileSystem, const std::string& name,
              std::ios_base::openmode mode);
    /// Closes the entry; sets badbit when it was not open. A written entry is kept if the stream
    /// is not in a failed state and dropped otherwise. Close errors are thrown.
    void Close();

    bool IsOpen() const { return m_Buffer.IsOpen(); }
    TZlibStreamBuffer* rdbuf() { return &m_Buffer; }

protected:
    TZlibStreamBase();
    /// Closes the entry as Close() does, except that a written entry is also dropped when the
    /// stream is destroyed by an exception; close errors are logged as warnings.
    ~TZlibStreamBase() override;

private:
    TSharedPtr<TArchiveFileSystem> m_FileSystem;
    TZlibStreamBuffer m_Buffer;
    int m_UncaughtExceptions;
};

/// An input stream over one entry of a zip archive.
class TUnZipStream : public TZlibStreamBase, public std::istream
{
public:
    /// A closed stream.
    TUnZipStream();
    /// A stream opened with Open(fileSystem, name, mode).
    TUnZipStream(const TSharedPtr<TArchiveFileSystem>& fileSystem, const std::string& name,
                 std::ios_base::openmode mode = std::ios_base::in);
    ~TUnZipStream() override;

    using TZlibStreamBase::rdbuf;
};

/// An output stream that writes one entry of a zip archive.
class TZipStream : public TZlibStreamBase, public std::ostream
{
public:
    /// A closed stream.
    TZipStream();
    /// A stream opened with Open(fileSystem, name, mode).
    TZipStream(const TSharedPtr<TArchiveFileSystem>& fileSystem, const std::string& name,
               std::ios_base::openmode mode = std::ios_base::out);
    ~TZipStream() override;

    using TZlibStreamBase::rdbuf;
};

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo

#endif
