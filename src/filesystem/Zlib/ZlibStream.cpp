/*
 * Streams that read or write one zip entry. TZlibStreamBase holds the archive file system so that
 * it outlives the stream, and it opens the entry's buffer through the archive's source file. It
 * records the count of uncaught exceptions when it opens, so that its destructor can tell normal
 * destruction from unwinding. Close and the destructor keep a written entry only when the stream
 * has not failed.
 */
#include "filesystem/Zlib/ZlibStream.h"

#include <Quarvo/System/Logger.h>

#include "filesystem/Zlib/ZlibArchiveSourceFile.h"

#include <exception>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

TZlibStreamBase::TZlibStreamBase() : m_UncaughtExceptions(std::uncaught_exceptions()) {}

TZlibStreamBase::~TZlibStreamBase()
{
    if (!m_Buffer.IsOpen())
    {
        return;
    }
    // A stream that failed, or that goes because an exception is on its way, holds a partial
    // entry: it must not replace a whole one.
    const bool keep = !fail() && std::uncaught_exceptions() <= m_UncaughtExceptions;
    try
    {
        if (keep)
        {
            m_Buffer.Close();
        }
        else
        {
            m_Buffer.Discard();
        }
    }
    catch (const std::exception& e)
    {
        System::GetDefaultLogger().LogWarning() << e.what() << std::endl;
    }
}

void TZlibStreamBase::Open(const TSharedPtr<TArchiveFileSystem>& fileSystem,
                           const std::string& name, std::ios_base::openmode mode)
{
    if (m_FileSystem != fileSystem)
    {
        m_FileSystem = fileSystem;
    }
    TArchiveSourceFile* source = fileSystem ? fileSystem->GetSourceFile() : nullptr;
    // Taken again at each open: a stream opened during unwinding counts that exception as normal,
    // so only a newer one drops its entry.
    m_UncaughtExceptions = std::uncaught_exceptions();
    // A source file of another kind casts to null, which the buffer refuses, giving badbit.
    if (m_Buffer.Open(dynamic_cast<TZlibArchiveSourceFile*>(source), name, mode) == nullptr)
    {
        setstate(std::ios_base::badbit);
        return;
    }
    // Clears the bits left by an earlier failed open or use.
    clear();
}

void TZlibStreamBase::Close()
{
    if (!m_Buffer.IsOpen())
    {
        setstate(std::ios_base::badbit);
        return;
    }
    if ((fail() ? m_Buffer.Discard() : m_Buffer.Close()) == nullptr)
    {
        setstate(std::ios_base::badbit);
    }
}

// TZlibStreamBase is listed first, so its buffer already exists when std::istream takes it.
TUnZipStream::TUnZipStream() : std::istream(TZlibStreamBase::rdbuf()) {}

TUnZipStream::TUnZipStream(const TSharedPtr<TArchiveFileSystem>& fileSystem,
                           const std::string& name, std::ios_base::openmode mode)
    : std::istream(TZlibStreamBase::rdbuf())
{
    Open(fileSystem, name, mode);
}

TUnZipStream::~TUnZipStream() = default;

TZipStream::TZipStream() : std::ostream(TZlibStreamBase::rdbuf()) {}

TZipStream::TZipStream(const TSharedPtr<TArchiveFileSystem>& fileSystem, const std::string& name,
                       std::ios_base::openmode mode)
    : std::ostream(TZlibStreamBase::rdbuf())
{
    Open(fileSystem, name, mode);
}

TZipStream::~TZipStream() = default;

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
