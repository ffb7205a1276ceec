/*
 * Normalizes resource identifiers by their text alone and recognizes the names of save
 * temporaries. ResolveIdentifier splits on either slash, drops empty and "." segments, pops one
 * segment for each "..", and refuses a leading separator or a ".." with nothing left to pop. It
 * joins the result with '/' and keeps a trailing '/' when the last segment named a directory.
 * IsSaveTemporary strips any directory and asks ParseTemporaryName.
 */
#include <Quarvo/Resource/filesystem/FileNames.h>

#include "filesystem/AtomicFileStream.h"

#include <vector>

namespace Quarvo
{
namespace Resource
{

std::optional<std::string> ResolveIdentifier(const std::string& id)
{
    if (!id.empty() && (id.front() == '/' || id.front() == '\\'))
    {
        return std::nullopt;
    }
    std::vector<std::string> segments;
    std::string segment;
    bool endsInDirectory = false;
    // Running up to i == size lets the end of the string close the last segment the way a
    // separator does.
    for (std::size_t i = 0; i <= id.size(); ++i)
    {
        if (i < id.size() && id[i] != '/' && id[i] != '\\')
        {
            segment += id[i];
            continue;
        }
        // Only the last closed segment counts: "a/./b/../c/" ends on an empty segment and gives
        // "a/c/", while "a/.." pops to nothing and gives "".
        endsInDirectory = segment.empty() || segment == "." || segment == "..";
        if (segment == "..")
        {
            if (segments.empty())
            {
                return std::nullopt;
            }
            segments.pop_back();
        }
        else if (!segment.empty() && segment != ".")
        {
            segments.push_back(segment);
        }
        segment.clear();
    }
    std::string resolved;
    for (const std::string& kept : segments)
    {
        if (!resolved.empty())
        {
            resolved += '/';
        }
        resolved += kept;
    }
    if (endsInDirectory && !resolved.empty())
    {
        resolved += '/';
    }
    return resolved;
}

bool IsSaveTemporary(const std::string& name)
{
    std::size_t targetLength = 0;
    long owner = 0;
    const std::size_t slash = name.find_last_of("/\\");
    return Detail::ParseTemporaryName(slash == std::string::npos ? name : name.substr(slash + 1),
                                      targetLength, owner);
}

} // namespace Resource
} // namespace Quarvo
