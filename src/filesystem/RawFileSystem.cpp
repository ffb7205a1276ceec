#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include "filesystem/AtomicFileStream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>

namespace Quarvo
{
namespace Resource
{

namespace
{

bool QueryStatus(const std::string& path, struct stat& status)
{
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

TRawFileSystem::TRawFileSystem() = default;

TRawFileSystem::TRawFileSystem(const std::string& root)
{
    SetRoot(root);
}

TRawFileSystem::~TRawFileSystem() = default;

void TRawFileSystem::SetRoot(const std::string& path)
{
    if (path.empty())
    {
        m_Root.clear();
        return;
    }
    // Resolves "." and ".." segments like a full-path query would, and keeps a trailing
    // separator: lexically_normal turns "dir/" into "dir/", never into "dir".
    const std::filesystem::path absolute =
        std::filesystem::absolute(PathConversion(path)).lexically_normal();
    m_Root = PathConversion(absolute.string());
}

void TRawFileSystem::ResetRoot()
{
    m_Root = PathConversion(std::filesystem::current_path().string());
}

std::string TRawFileSystem::GetFilename(const TFileID& id) const
{
    return m_Root + id.str();
}

bool TRawFileSystem::IsExists(const TFileID& id)
{
    struct stat status
    {
    };
    return QueryStatus(GetFilename(id), status);
}

unsigned int TRawFileSystem::GetSize(const TFileID& id)
{
    struct stat status
    {
    };
    if (!QueryStatus(GetFilename(id), status))
    {
        return 0;
    }
    // A file beyond 4 GiB reports the largest size rather than a wrapped, misleadingly small one.
    return static_cast<unsigned int>(std::min<unsigned long long>(
        static_cast<unsigned long long>(status.st_size), std::numeric_limits<unsigned int>::max()));
}

long TRawFileSystem::GetLastModificationTime(const TFileID& id)
{
    struct stat status
    {
    };
    if (!QueryStatus(GetFilename(id), status))
    {
        return 0;
    }
    return static_cast<long>(status.st_mtime);
}

std::unique_ptr<std::istream> TRawFileSystem::Open(const TFileID& id, bool binary)
{
    const std::string filename = GetFilename(id);
    struct stat status
    {
    };
    // A directory opens as a stream on Linux, but reading it fails: it is no file to open.
    if (QueryStatus(filename, status) && !S_ISDIR(status.st_mode))
    {
        std::ios_base::openmode mode = std::ios_base::in;
        if (binary)
        {
            mode |= std::ios_base::binary;
        }
        auto stream = std::make_unique<std::ifstream>(filename, mode);
        if (!stream->fail())
        {
            return stream;
        }
    }
    throw std::runtime_error("File " + id.str() + " open error");
}

std::unique_ptr<std::ostream> TRawFileSystem::Save(const TFileID& id, bool binary)
{
    auto stream = std::make_unique<TAtomicFileStream>(GetFilename(id), binary);
    if (!stream->IsOpen())
    {
        throw std::runtime_error("File " + id.str() + " save error");
    }
    return stream;
}

void TRawFileSystem::Reset() {}

} // namespace Resource
} // namespace Quarvo
