/*
 * Turns a command-line path into a file system rooted at the file's absolute, normalized
 * directory, plus the bare file name as the identifier the resource library opens.
 */
#include "FileLocation.h"

#include <filesystem>

namespace Quarvo
{
namespace Qres
{

TFileLocation LocateFile(const std::string& path)
{
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    TFileLocation location;
    location.fileSystem = new Resource::TRawFileSystem(absolute.parent_path().string() + "/");
    location.id = Resource::TFileID(absolute.filename().string());
    return location;
}

} // namespace Qres
} // namespace Quarvo
