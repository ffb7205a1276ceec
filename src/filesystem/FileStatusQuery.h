#ifndef QUARVO_SRC_FILESYSTEM_FILESTATUSQUERY_H
#define QUARVO_SRC_FILESYSTEM_FILESTATUSQUERY_H

#include <Quarvo/Resource/core/FileStatus.h>

#include <string>

#include <sys/stat.h>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The status that `result`, an answer of stat(), describes.
TFileStatus MakeFileStatus(const struct stat& result);

/// The status of the file or directory at `path` as the operating system reports it; a path
/// that cannot be queried gives a status whose `exists` is false.
TFileStatus QueryFileStatus(const std::string& path);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
