/*
 * Lets minizip read a zip archive through one open descriptor that is shared by every unzip
 * handle. Open retries open() on EINTR and wraps the descriptor, which the destructor closes.
 * OpenUnzip gives minizip a table of callbacks and the address of the shared pointer. OpenFile
 * accepts read mode only and builds a THandleFile holding its own reference, the file's size and a
 * position, so handles never share a file offset: every read is a pread at the handle's own
 * position. CloseFile deletes the handle and with it that reference.
 */
#include "filesystem/Zlib/ZlibArchiveDescriptor.h"

#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

namespace
{

/// What one unzip handle reads through: a position of its own and a small cache, since minizip
/// reads the zip headers a few bytes at a time.
struct THandleFile
{
    static constexpr std::size_t kCacheSize = 4096;

    // Keeps the descriptor object alive for as long as this handle exists.
    std::shared_ptr<TZlibArchiveDescriptor> descriptor;
    // The size at open time, which is the base for SEEK_END.
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    // The cache holds the bytes from cacheStart up to cacheStart + cacheLength; a length of 0
    // means it is empty.
    std::uint64_t cacheStart = 0;
    std::size_t cacheLength = 0;
    // Set only by a failed pread, not by end of file; TestError reports it to minizip.
    bool failed = false;
    char cache[kCacheSize];
};

// Reads `count` bytes at `offset`, retrying interrupted and partial reads: the count read, which
// is short only at the end of the file or on an error.
std::size_t ReadAt(THandleFile& file, char* destination, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count)
    {
        const ssize_t read = ::pread(file.descriptor->Get(), destination + done, count - done,
                                     static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR)
        {
            continue;
        }
        if (read <= 0)
        {
            // A read of zero bytes is end of file and sets no failure; once set, failure stays
            // set.
            file.failed = file.failed || read < 0;
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    return done;
}

voidpf ZCALLBACK OpenFile(voidpf, const void* descriptor, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
    {
        return nullptr;
    }
    // The opaque pointer is the address of OpenUnzip's shared pointer; it is copied into the
    // handle, not kept.
    const auto& shared = *static_cast<const std::shared_ptr<TZlibArchiveDescriptor>*>(descriptor);
    struct stat status
    {
    };
    if (::fstat(shared->Get(), &status) != 0)
    {
        return nullptr;
    }
    // With nothrow, a failed allocation returns null to minizip instead of throwing through C
    // code.
    auto* file = new (std::nothrow) THandleFile;
    if (file != nullptr)
    {
        file->descriptor = shared;
        file->size = static_cast<std::uint64_t>(status.st_size);
    }
    return file;
}

uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& file = *static_cast<THandleFile*>(stream);
    char* destination = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size)
    {
        const std::uint64_t at = file.position;
        // Served from the cache when the position falls inside it: with cacheStart 100, length
        // 4096 and position 150, copying starts at cache offset 50.
        if (at >= file.cacheStart && at < file.cacheStart + file.cacheLength)
        {
            const auto offset = static_cast<std::size_t>(at - file.cacheStart);
            const std::size_t taken = std::min<std::size_t>(size - done, file.cacheLength - offset);
            std::memcpy(destination + done, file.cache + offset, taken);
            done += taken;
            file.position += taken;
            continue;
        }
        const std::size_t wanted = size - done;
        if (wanted >= THandleFile::kCacheSize)
        {
            // Compressed data comes in large blocks: they bypass the cache.
            const std::size_t read = ReadAt(file, destination + done, wanted, at);
            done += read;
            file.position += read;
            // A direct read ends the call, and the count it returns tells minizip how much
            // arrived.
            break;
        }
        // Otherwise the cache is refilled at the position and the loop copies from it; an empty
        // refill means end of file or an error.
        file.cacheStart = at;
        file.cacheLength = ReadAt(file, file.cache, THandleFile::kCacheSize, at);
        if (file.cacheLength == 0)
        {
            break;
        }
    }
    return static_cast<uLong>(done);
}

uLong ZCALLBACK WriteFile(voidpf, voidpf, const void*, uLong)
{
    // Writing is refused by reporting zero bytes written.
    return 0;
}

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream)
{
    return static_cast<THandleFile*>(stream)->position;
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& file = *static_cast<THandleFile*>(stream);
    std::uint64_t base = 0;
    switch (origin)
    {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = file.position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = file.size;
        break;
    default:
        return -1;
    }
    // Any position is accepted, and reading past the end returns fewer bytes. The cache needs no
    // reset, since it is looked up by position.
    file.position = base + offset;
    return 0;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream)
{
    delete static_cast<THandleFile*>(stream);
    return 0;
}

int ZCALLBACK TestError(voidpf, voidpf stream)
{
    return static_cast<THandleFile*>(stream)->failed ? 1 : 0;
}

} // namespace

std::shared_ptr<TZlibArchiveDescriptor> TZlibArchiveDescriptor::Open(const std::string& path)
{
    int file = -1;
    do
    {
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (file < 0 && errno == EINTR);
    if (file < 0)
    {
        return nullptr;
    }
    // The new object owns the descriptor from here on, and its destructor closes it.
    return std::shared_ptr<TZlibArchiveDescriptor>(new TZlibArchiveDescriptor(file));
}

TZlibArchiveDescriptor::~TZlibArchiveDescriptor()
{
    ::close(m_File);
}

void* TZlibArchiveDescriptor::OpenUnzip(const std::shared_ptr<TZlibArchiveDescriptor>& descriptor)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenFile;
    functions.zread_file = ReadFile;
    functions.zwrite_file = WriteFile;
    functions.ztell64_file = TellFile;
    functions.zseek64_file = SeekFile;
    functions.zclose_file = CloseFile;
    functions.zerror_file = TestError;
    // OpenFile receives &descriptor and copies the shared pointer into each handle it creates.
    return unzOpen2_64(&descriptor, &functions);
}

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
