#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <algorithm>

namespace Quarvo
{
namespace Resource
{

TFileSystem::~TFileSystem() = default;

TFileStatus TFileSystem::GetFileStatus(const TFileID& id)
{
    TFileStatus status;
    status.exists = IsExists(id);
    if (status.exists)
    {
        status.size = GetSize(id);
        status.storedSize = status.size;
        status.modificationTime =
            static_cast<std::int64_t>(GetLastModificationTime(id)) * 1000000000;
    }
    return status;
}

std::string TFileSystem::PathConversion(const std::string& path)
{
    std::string converted = path;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string TFileSystem::GetRelativeLocation(const std::string& base, const std::string& target)
{
    std::string wholeTarget = PathConversion(target);
    if (base.empty())
    {
        return wholeTarget;
    }

    // Walk both strings while they agree. A separator in the base closes a common component
    // even where the target differs; `componentStart` follows the base's last such separator and
    // `targetStart` the last separator the two share, where the target's rest begins.
    std::size_t commonComponents = 0;
    std::size_t componentStart = 0;
    std::size_t targetStart = 0;
    std::size_t i = 0;
    while (i < base.size() && i < target.size())
    {
        if (IsSeparator(base[i]))
        {
            ++commonComponents;
            componentStart = i + 1;
            if (IsSeparator(target[i]))
            {
                targetStart = i + 1;
            }
        }
        else if (base[i] != target[i])
        {
            break;
        }
        ++i;
    }

    const bool endsAfterCommonSeparator =
        componentStart == i && (i == base.size() || i == target.size());
    if (endsAfterCommonSeparator || commonComponents == 0)
    {
        return wholeTarget;
    }

    std::string result;
    for (std::size_t j = componentStart; j < base.size(); ++j)
    {
        if (IsSeparator(base[j]))
        {
            result += "../";
        }
    }
    result += wholeTarget.substr(targetStart);
    return result;
}

} // namespace Resource
} // namespace Quarvo
