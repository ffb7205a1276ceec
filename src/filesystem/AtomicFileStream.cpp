#include "filesystem/AtomicFileStream.h"

#include <Quarvo/System/Logger.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarvo
{
namespace Resource
{

namespace Detail
{

// The file a save must finally replace: a symbolic link is followed, so that saving through it
// updates the file it points to instead of replacing the link.
std::string ResolveTarget(const std::string& target)
{
    std::error_code error;
    if (std::filesystem::is_symlink(target, error))
    {
        const auto resolved = std::filesystem::weakly_canonical(target, error);
        if (!error)
        {
            return resolved.string();
        }
    }
    return target;
}

namespace
{

// What follows a temporary's target name, before the owner's process id.
const char* const kTemporaryTag = ".tmp";
constexpr std::size_t kTemporaryTagLength = 4;
// The digits of a process id and of the number after it: the number is a 31-bit value.
constexpr std::size_t kLargestOwnerDigits = 10;
constexpr std::size_t kLargestNumberDigits = 10;

bool IsDigits(const std::string& text, std::size_t begin, std::size_t end, std::size_t largest)
{
    return end > begin && end - begin <= largest &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(begin),
                       text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the process `owner` is gone. A process of another user, or one that cannot be asked,
// counts as alive: only a temporary that nobody can be writing any more is removed.
bool IsProcessGone(long owner)
{
    return ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of `target` whose writer was killed before it could remove them.
// Only regular files named exactly as CreateTemporaryBeside names this target's temporaries go.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr)
    {
        return;
    }
    while (const dirent* entry = ::readdir(listing))
    {
        const std::string name = entry->d_name;
        std::size_t targetLength = 0;
        long owner = 0;
        if (name.compare(0, targetName.size(), targetName) != 0 ||
            !ParseTemporaryName(name, targetLength, owner) || targetLength != targetName.size() ||
            !IsProcessGone(owner))
        {
            continue;
        }
        struct stat status
        {
        };
        if (::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
        {
            ::unlinkat(::dirfd(listing), name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

} // namespace

bool ParseTemporaryName(const std::string& name, std::size_t& targetLength, long& owner)
{
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos || !IsDigits(name, dash + 1, name.size(), kLargestNumberDigits))
    {
        return false;
    }
    const std::size_t tag = dash == 0 ? std::string::npos : name.rfind(kTemporaryTag, dash - 1);
    if (tag == std::string::npos || tag == 0 ||
        !IsDigits(name, tag + kTemporaryTagLength, dash, kLargestOwnerDigits))
    {
        return false;
    }
    const long long process =
        std::stoll(name.substr(tag + kTemporaryTagLength, dash - tag - kTemporaryTagLength));
    if (process <= 0 || process > INT_MAX)
    {
        return false;
    }
    targetLength = tag;
    owner = static_cast<long>(process);
    return true;
}

// Creates a new, empty file named after `target` in the same directory and returns its name,
// or the empty string. The file gets the target's permissions, or the defaults of a new file.
std::string CreateTemporaryBeside(const std::string& target)
{
    static std::minstd_rand generator(std::random_device{}());
    struct stat targetStatus
    {
    };
    const bool targetExists = ::stat(target.c_str(), &targetStatus) == 0;
    if (targetExists && S_ISDIR(targetStatus.st_mode))
    {
        return std::string();
    }
    RemoveStaleTemporaries(target);
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        std::string name =
            target + kTemporaryTag + std::to_string(::getpid()) + "-" + std::to_string(generator());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            if (targetExists)
            {
                ::fchmod(fd, targetStatus.st_mode & 07777);
            }
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
        {
            break;
        }
    }
    return std::string();
}

} // namespace Detail

TAtomicFileStream::TAtomicFileStream(const std::string& target, bool binary)
    : std::ostream(nullptr), m_Target(Detail::ResolveTarget(target)),
      m_UncaughtExceptions(std::uncaught_exceptions())
{
    m_Temporary = Detail::CreateTemporaryBeside(m_Target);
    if (m_Temporary.empty())
    {
        setstate(std::ios_base::badbit);
        return;
    }
    std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc;
    if (binary)
    {
        mode |= std::ios_base::binary;
    }
    if (m_Buffer.open(m_Temporary, mode) == nullptr)
    {
        std::remove(m_Temporary.c_str());
        m_Temporary.clear();
        setstate(std::ios_base::badbit);
        return;
    }
    rdbuf(&m_Buffer);
}

TAtomicFileStream::~TAtomicFileStream()
{
    if (m_Temporary.empty())
    {
        return;
    }
    const bool unwinding = std::uncaught_exceptions() > m_UncaughtExceptions;
    try
    {
        if (!unwinding)
        {
            Commit();
        }
    }
    catch (const std::ios_base::failure&)
    {
        // A caller that asked the stream for exceptions hears of no failure here.
    }
    Discard();
}

bool TAtomicFileStream::CloseTemporary()
{
    if (m_Buffer.is_open())
    {
        flush();
        if (m_Buffer.close() == nullptr)
        {
            setstate(std::ios_base::badbit);
        }
    }
    return !m_Temporary.empty() && !fail();
}

bool TAtomicFileStream::Commit()
{
    if (!CloseTemporary())
    {
        Discard();
        return false;
    }
    if (std::rename(m_Temporary.c_str(), m_Target.c_str()) != 0)
    {
        System::GetDefaultLogger().LogWarning()
            << "Cannot replace " << m_Target << ": " << std::strerror(errno) << std::endl;
        Discard();
        return false;
    }
    m_Temporary.clear();
    return true;
}

void TAtomicFileStream::Discard()
{
    if (m_Buffer.is_open())
    {
        m_Buffer.close();
    }
    if (!m_Temporary.empty())
    {
        std::remove(m_Temporary.c_str());
        m_Temporary.clear();
    }
}

} // namespace Resource
} // namespace Quarvo
