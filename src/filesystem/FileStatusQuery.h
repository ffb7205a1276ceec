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

/// ": " and the system's description of `error` (an errno value) starting in lower case, for
/// the end of a message such as "File a.ted open error"; empty when `error` is 0.
std::string DescribeErrorCause(int error);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
