#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>

namespace Quarvo
{
namespace Resource
{

TArchiveSourceFile::TArchiveSourceFile(const std::string& path) : m_Path(path) {}

TArchiveSourceFile::~TArchiveSourceFile() = default;

} // namespace Resource
} // namespace Quarvo
