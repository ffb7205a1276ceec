#include "filesystem/AtomicFileStream.h"

#include <Quarvo/System/Logger.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>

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
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        std::string name =
            target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(generator());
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
    flush();
    const bool written = !fail();
    const bool closed = m_Buffer.close() != nullptr;
    const bool unwinding = std::uncaught_exceptions() > m_UncaughtExceptions;
    if (written && closed && !unwinding)
    {
        if (std::rename(m_Temporary.c_str(), m_Target.c_str()) == 0)
        {
            return;
        }
        System::GetDefaultLogger().LogWarning()
            << "Cannot replace " << m_Target << ": " << std::strerror(errno) << std::endl;
    }
    std::remove(m_Temporary.c_str());
}

} // namespace Resource
} // namespace Quarvo
