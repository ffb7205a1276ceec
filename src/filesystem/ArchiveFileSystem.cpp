#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>

#include <Quarvo/Resource/filesystem/FileNames.h>

#include "filesystem/FileStatusQuery.h"
#include "filesystem/Zlib/ZlibArchiveSourceFile.h"
#include "filesystem/Zlib/ZlibStream.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

namespace Quarvo
{
namespace Resource
{

TArchiveFileSystem::TArchiveFileSystem() = default;

TArchiveFileSystem::TArchiveFileSystem(const std::string& name)
{
    SetSourceFile(name);
}

TArchiveFileSystem::~TArchiveFileSystem() = default;

std::string TArchiveFileSystem::GetAbsolutePath(const std::string& name)
{
    return PathConversion(std::filesystem::absolute(name).lexically_normal().string());
}

namespace
{

// Entry names are paths below the archive's root, as identifiers are below a directory's: one
// that would climb out of it is neither read nor written (other tools would extract it outside).
bool IsInsideRoot(const TFileID& id)
{
    return ResolveIdentifier(id.str()).has_value();
}

void RefuseOutsideRoot(const TFileID& id)
{
    if (!IsInsideRoot(id))
    {
        throw std::runtime_error("File " + id.str() + " is outside the file system's root");
    }
}

void RefuseWhileStreamsAreOpen(const TArchiveSourceFile* source)
{
    if (source != nullptr && source->HasOpenStreams())
    {
        throw std::runtime_error(source->GetPath() +
                                 " cannot be replaced while streams are open on it");
    }
}

// Closes `source`, completing what was written into it; returns the failure instead of throwing
// it, so that the caller can reopen an archive first.
std::exception_ptr CloseSourceFile(std::unique_ptr<TArchiveSourceFile>& source)
{
    std::unique_ptr<TArchiveSourceFile> closing = std::move(source);
    if (closing == nullptr)
    {
        return nullptr;
    }
    try
    {
        closing->Close();
    }
    catch (const std::runtime_error&)
    {
        return std::current_exception();
    }
    return nullptr;
}

// An entry's time and inode are its archive's: a rewritten archive changes the status of every
// entry.
void TakeArchiveFileStatus(TFileStatus& entry, const TFileStatus& archive)
{
    entry.modificationTime = archive.modificationTime;
    entry.inode = archive.inode;
}

} // namespace

void TArchiveFileSystem::SetSourceFile(const std::string& name)
{
    if (name.empty())
    {
        throw std::runtime_error("Source file cannot be empty!");
    }
    RefuseWhileStreamsAreOpen(m_SourceFile.get());
    const std::string converted = PathConversion(name);
    // The current archive is completed before the new one opens: both may be the same file.
    const std::exception_ptr closeError = CloseSourceFile(m_SourceFile);
    try
    {
        m_SourceFile = std::make_unique<Zlib::TZlibArchiveSourceFile>(GetAbsolutePath(converted));
        m_SourceFileName = converted;
    }
    catch (const std::runtime_error&)
    {
        if (!m_SourceFileName.empty())
        {
            try
            {
                m_SourceFile = std::make_unique<Zlib::TZlibArchiveSourceFile>(
                    GetAbsolutePath(m_SourceFileName));
            }
            catch (const std::runtime_error&)
            {
                // The previous archive is gone too; Reset tries it again.
            }
        }
        throw;
    }
    if (closeError)
    {
        std::rethrow_exception(closeError);
    }
}

void TArchiveFileSystem::CreateSourceFile(const std::string& name)
{
    if (name.empty())
    {
        throw std::runtime_error("Source file cannot be empty!");
    }
    RefuseWhileStreamsAreOpen(m_SourceFile.get());
    Zlib::TZlibArchiveSourceFile::CreateEmpty(GetAbsolutePath(PathConversion(name)));
    SetSourceFile(name);
}

bool TArchiveFileSystem::IsExists(const TFileID& id)
{
    return m_SourceFile != nullptr && IsInsideRoot(id) && m_SourceFile->IsExists(id);
}

unsigned int TArchiveFileSystem::GetSize(const TFileID& id)
{
    return m_SourceFile != nullptr && IsInsideRoot(id) ? m_SourceFile->GetSize(id) : 0;
}

long TArchiveFileSystem::GetLastModificationTime(const TFileID&)
{
    struct stat status
    {
    };
    if (m_SourceFileName.empty() || ::stat(GetAbsolutePath(m_SourceFileName).c_str(), &status) != 0)
    {
        return 0;
    }
    return static_cast<long>(status.st_mtime);
}

TFileStatus TArchiveFileSystem::GetFileStatus(const TFileID& id)
{
    if (m_SourceFile == nullptr || !IsInsideRoot(id))
    {
        return TFileStatus();
    }
    TFileStatus status = m_SourceFile->GetEntryStatus(id);
    if (status.exists)
    {
        TakeArchiveFileStatus(status, Detail::QueryFileStatus(m_SourceFile->GetPath()));
    }
    return status;
}

std::vector<TArchiveEntry> TArchiveFileSystem::ListEntries()
{
    if (m_SourceFile == nullptr)
    {
        return {};
    }
    std::vector<TArchiveEntry> entries = m_SourceFile->ListEntries();
    const TFileStatus archive = Detail::QueryFileStatus(m_SourceFile->GetPath());
    for (TArchiveEntry& entry : entries)
    {
        TakeArchiveFileStatus(entry.status, archive);
    }
    return entries;
}

std::unique_ptr<std::istream> TArchiveFileSystem::Open(const TFileID& id, bool binary)
{
    RefuseOutsideRoot(id);
    std::ios_base::openmode mode = std::ios_base::in;
    if (binary)
    {
        mode |= std::ios_base::binary;
    }
    auto stream =
        std::make_unique<Zlib::TUnZipStream>(TSharedPtr<TArchiveFileSystem>(this), id.str(), mode);
    if (stream->fail())
    {
        throw std::runtime_error("File " + id.str() + " open error");
    }
    // A corrupt entry must not pass for a short one: the error met while reading is thrown.
    stream->exceptions(std::ios_base::badbit);
    return stream;
}

std::unique_ptr<std::ostream> TArchiveFileSystem::Save(const TFileID& id, bool binary)
{
    RefuseOutsideRoot(id);
    std::ios_base::openmode mode = std::ios_base::out;
    if (binary)
    {
        mode |= std::ios_base::binary;
    }
    auto stream =
        std::make_unique<Zlib::TZipStream>(TSharedPtr<TArchiveFileSystem>(this), id.str(), mode);
    if (stream->fail())
    {
        throw std::runtime_error("File " + id.str() + " save error");
    }
    return stream;
}

void TArchiveFileSystem::Reset()
{
    RefuseWhileStreamsAreOpen(m_SourceFile.get());
    if (m_SourceFileName.empty())
    {
        return;
    }
    const std::exception_ptr closeError = CloseSourceFile(m_SourceFile);
    m_SourceFile =
        std::make_unique<Zlib::TZlibArchiveSourceFile>(GetAbsolutePath(m_SourceFileName));
    if (closeError)
    {
        std::rethrow_exception(closeError);
    }
}

} // namespace Resource
} // namespace Quarvo
