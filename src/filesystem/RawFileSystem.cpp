#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/FileNames.h>
#include <Quarvo/System/Logger.h>

#include "filesystem/AtomicFileStream.h"
#include "filesystem/FileStatusQuery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include <dirent.h>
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

/// The names in `directory` (the current one when empty) that equal `name` when ASCII letters
/// are compared without case, in byte order.
std::vector<std::string> FindCaseVariants(const std::string& directory, const std::string& name)
{
    std::vector<std::string> variants;
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr)
    {
        return variants;
    }
    while (const dirent* entry = ::readdir(listing))
    {
        const std::size_t length = std::strlen(entry->d_name);
        if (length == name.size() &&
            TFileIDTraits::compare(entry->d_name, name.data(), length) == 0)
        {
            variants.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    std::sort(variants.begin(), variants.end());
    return variants;
}

/// Where the file `id` is on disk below `root` (the root followed by the identifier's text):
/// the exact name when it is present, found without listing any directory. Otherwise each
/// component of the identifier, directories included, is the one name of its directory that
/// matches it without letter case, where the exact one is missing; the first component that
/// matches nothing, and the rest after it, stay as given. Gives whether the file is present, and
/// its status then. Throws std::runtime_error naming them when a component matches several names.
bool ResolveFile(const std::string& root, const TFileID& id, std::string& path, struct stat& status)
{
    const std::string& text = id.str();
    path = root + text;
    if (QueryStatus(path, status))
    {
        return true;
    }
    std::string resolved = root;
    for (std::size_t start = 0;;)
    {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string component = text.substr(start, end - start);
        const std::string candidate = resolved + component;
        if (component.empty() || component == "." || component == ".." ||
            QueryStatus(candidate, status))
        {
            resolved = candidate;
        }
        else
        {
            const std::size_t slash = candidate.rfind('/');
            const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
            const std::string directory = candidate.substr(0, nameStart);
            const std::vector<std::string> variants =
                FindCaseVariants(directory, candidate.substr(nameStart));
            if (variants.empty())
            {
                path = candidate + text.substr(end);
                return false;
            }
            if (variants.size() > 1)
            {
                std::string message = "File " + text + " matches several files: ";
                for (std::size_t i = 0; i < variants.size(); ++i)
                {
                    message += (i == 0 ? "" : ", ") + directory + variants[i];
                }
                throw std::runtime_error(message);
            }
            resolved = directory + variants.front();
        }
        if (end == text.size())
        {
            break;
        }
        resolved += '/';
        start = end + 1;
    }
    path = resolved;
    return QueryStatus(path, status);
}

// Whether the cache below still exists: a directory file system destroyed during the process's
// exit may outlive it.
bool g_ArchiveCacheAlive = false;

/// The archive file systems that files missing from a directory are served from, by the path of
/// the directory's "res.pakz". Shared by every directory file system of the process; created when
/// the library loads, emptied whenever a directory file system goes.
class TArchiveCache
{
public:
    TArchiveCache() noexcept
    {
        // Archives closed at exit may log: the logger must be destroyed after the cache.
        System::GetDefaultLogger();
        g_ArchiveCacheAlive = true;
    }
    ~TArchiveCache()
    {
        g_ArchiveCacheAlive = false;
        Clear();
    }
    TArchiveCache(const TArchiveCache&) = delete;
    TArchiveCache& operator=(const TArchiveCache&) = delete;

    /// The archive file system on `path`, whose file has the status `onDisk`: opened and entered
    /// on first use, and opened again once the file on disk is another than the one opened (an
    /// archive rewritten or replaced), unless streams are still reading the one opened. Throws
    /// what opening the archive throws, and then enters nothing.
    TSharedPtr<TArchiveFileSystem> Get(const std::string& path, const TFileStatus& onDisk)
    {
        const auto found = m_Archives.find(path);
        if (found != m_Archives.end() && (found->second.status == onDisk ||
                                          found->second.archive->GetSourceFile()->HasOpenStreams()))
        {
            return found->second.archive;
        }
        TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem(path));
        if (g_ArchiveCacheAlive)
        {
            m_Archives[path] = TEntry{archive, onDisk};
        }
        return archive;
    }

    void Clear()
    {
        // Closing an archive must not meet a half-emptied map.
        std::map<std::string, TEntry> archives;
        archives.swap(m_Archives);
    }

private:
    struct TEntry
    {
        TSharedPtr<TArchiveFileSystem> archive;
        // The archive file as it was when opened.
        TFileStatus status;
    };

    std::map<std::string, TEntry> m_Archives;
};

TArchiveCache g_ArchiveCache;

const char* const kArchiveName = "res.pakz";

/// The "res.pakz" beside the file `filename`, or null when there is none; `entry` receives the
/// file's name without its directory, which is what the archive is asked about.
TSharedPtr<TArchiveFileSystem> FindArchive(const std::string& filename, std::string& entry)
{
    const std::size_t slash = filename.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    entry = filename.substr(nameStart);
    std::string archive = filename.substr(0, nameStart) + kArchiveName;
    struct stat status
    {
    };
    if (!QueryStatus(archive, status) || S_ISDIR(status.st_mode))
    {
        return TSharedPtr<TArchiveFileSystem>();
    }
    // A relative path names another archive once the current directory changes.
    if (archive.front() != '/')
    {
        archive = std::filesystem::current_path().string() + "/" + archive;
    }
    if (!g_ArchiveCacheAlive)
    {
        return TSharedPtr<TArchiveFileSystem>(new TArchiveFileSystem(archive));
    }
    return g_ArchiveCache.Get(archive, Detail::MakeFileStatus(status));
}

} // namespace

TRawFileSystem::TRawFileSystem() = default;

TRawFileSystem::TRawFileSystem(const std::string& root)
{
    SetRoot(root);
}

TRawFileSystem::~TRawFileSystem()
{
    if (g_ArchiveCacheAlive)
    {
        g_ArchiveCache.Clear();
    }
}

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

bool TRawFileSystem::IsInsideRoot(const TFileID& id)
{
    // The identifier is judged by its text, and then joined as it stands: a symbolic link inside
    // the root is followed wherever it leads.
    return ResolveIdentifier(id.str()).has_value();
}

void TRawFileSystem::RefuseOutsideRoot(const TFileID& id)
{
    if (!IsInsideRoot(id))
    {
        throw std::runtime_error("File " + id.str() + " is outside the file system's root");
    }
}

bool TRawFileSystem::IsExists(const TFileID& id)
{
    return GetFileStatus(id).exists;
}

unsigned int TRawFileSystem::GetSize(const TFileID& id)
{
    // A file beyond 4 GiB reports the largest size rather than a wrapped, misleadingly small one.
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(GetFileStatus(id).size, std::numeric_limits<unsigned int>::max()));
}

long TRawFileSystem::GetLastModificationTime(const TFileID& id)
{
    struct stat status
    {
    };
    std::string filename;
    if (!IsInsideRoot(id) || !ResolveFile(m_Root, id, filename, status))
    {
        return 0;
    }
    return static_cast<long>(status.st_mtime);
}

TFileStatus TRawFileSystem::GetFileStatus(const TFileID& id)
{
    if (!IsInsideRoot(id))
    {
        return TFileStatus();
    }
    struct stat status
    {
    };
    std::string filename;
    if (ResolveFile(m_Root, id, filename, status))
    {
        return Detail::MakeFileStatus(status);
    }
    std::string entry;
    const TSharedPtr<TArchiveFileSystem> archive = FindArchive(filename, entry);
    return archive ? archive->GetFileStatus(TFileID(entry)) : TFileStatus();
}

std::unique_ptr<std::istream> TRawFileSystem::Open(const TFileID& id, bool binary)
{
    RefuseOutsideRoot(id);
    struct stat status
    {
    };
    std::string cause;
    std::string filename;
    if (!ResolveFile(m_Root, id, filename, status))
    {
        std::string entry;
        const TSharedPtr<TArchiveFileSystem> archive = FindArchive(filename, entry);
        if (archive)
        {
            return archive->Open(TFileID(entry), binary);
        }
    }
    // A directory opens as a stream on Linux, but reading it fails: it is no file to open.
    else if (S_ISDIR(status.st_mode))
    {
        cause = ": is a directory";
    }
    else
    {
        std::ios_base::openmode mode = std::ios_base::in;
        if (binary)
        {
            mode |= std::ios_base::binary;
        }
        errno = 0;
        auto stream = std::make_unique<std::ifstream>(filename, mode);
        if (!stream->fail())
        {
            return stream;
        }
        cause = Detail::DescribeErrorCause(errno);
    }
    throw std::runtime_error("File " + id.str() + " open error" + cause);
}

std::unique_ptr<std::ostream> TRawFileSystem::Save(const TFileID& id, bool binary)
{
    RefuseOutsideRoot(id);
    struct stat status
    {
    };
    std::string filename;
    ResolveFile(m_Root, id, filename, status);
    errno = 0;
    auto stream = std::make_unique<TAtomicFileStream>(filename, binary);
    if (!stream->IsOpen())
    {
        throw std::runtime_error("File " + id.str() + " save error" +
                                 Detail::DescribeErrorCause(errno));
    }
    return stream;
}

void TRawFileSystem::Reset() {}

} // namespace Resource
} // namespace Quarvo
