/*
 * Holds the path of an archive's source file and builds an entry's status from IsExists and
 * GetSize.
 */
#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>

namespace Quarvo
{
namespace Resource
{

TArchiveSourceFile::TArchiveSourceFile(const std::string& path) : m_Path(path) {}

TArchiveSourceFile::~TArchiveSourceFile() = default;

TFileStatus TArchiveSourceFile::GetEntryStatus(const TFileID& id)
{
    TFileStatus status;
    status.exists = IsExists(id);
    if (status.exists)
    {
        // GetSize is asked only for an entry that exists; the stored size is then reported equal
        // to the size.
        status.size = GetSize(id);
        status.storedSize = status.size;
    }
    return status;
}

} // namespace Resource
} // namespace Quarvo
