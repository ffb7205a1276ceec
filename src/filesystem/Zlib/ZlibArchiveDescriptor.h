#ifndef QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBARCHIVEDESCRIPTOR_H
#define QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBARCHIVEDESCRIPTOR_H

#include <memory>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

/// One open descriptor on an archive file, from which any number of minizip unzip handles are
/// opened. Every handle reads with positioned reads of its own, so handles never move each
/// other's position, and all of them read the file that was opened, even once another file
/// replaces it on the path. The descriptor closes with the last handle or owner.
class TZlibArchiveDescriptor
{
public:
    /// Opens the file at `path` for reading; null when it cannot be opened.
    static std::shared_ptr<TZlibArchiveDescriptor> Open(const std::string& path);
    ~TZlibArchiveDescriptor();

    TZlibArchiveDescriptor(const TZlibArchiveDescriptor&) = delete;
    TZlibArchiveDescriptor& operator=(const TZlibArchiveDescriptor&) = delete;

    /// A new minizip unzip handle (unzFile) on the file, to be closed with unzClose; null when
    /// minizip finds no archive there. Each handle buffers 4 KiB of the file.
    static void* OpenUnzip(const std::shared_ptr<TZlibArchiveDescriptor>& descriptor);

    int Get() const { return m_File; }

private:
    explicit TZlibArchiveDescriptor(int file) : m_File(file) {}

    int m_File;
};

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo

#endif
