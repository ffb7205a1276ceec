/*
 * Turns stat() answers into file statuses and errno values into message endings. QueryFileStatus
 * runs stat and converts the answer; a failed stat gives a default status.
 */
#include "filesystem/FileStatusQuery.h"

#include <cctype>
#include <cstring>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

TFileStatus MakeFileStatus(const struct stat& result)
{
    TFileStatus status;
    status.exists = true;
    status.size = static_cast<std::uint64_t>(result.st_size);
    status.storedSize = status.size;
    // Nanoseconds since the epoch: 5 s and 250 ns give 5000000250.
    status.modificationTime = static_cast<std::int64_t>(result.st_mtim.tv_sec) * 1000000000 +
                              static_cast<std::int64_t>(result.st_mtim.tv_nsec);
    status.inode = static_cast<std::uint64_t>(result.st_ino);
    return status;
}

TFileStatus QueryFileStatus(const std::string& path)
{
    struct stat result
    {
    };
    return ::stat(path.c_str(), &result) == 0 ? MakeFileStatus(result) : TFileStatus();
}

std::string DescribeErrorCause(int error)
{
    if (error == 0)
    {
        return std::string();
    }
    std::string text = std::strerror(error);
    if (!text.empty())
    {
        // Only the first character is lowered, so the text reads as the rest of a sentence after
        // ": ".
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return ": " + text;
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
