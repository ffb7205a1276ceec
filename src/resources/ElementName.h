#ifndef QUARVO_SRC_RESOURCES_ELEMENTNAME_H
#define QUARVO_SRC_RESOURCES_ELEMENTNAME_H

#include <cstddef>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Whether the null-terminated `name` is exactly `literal`. The readers compare every element
/// name against several literals; this stops at the first differing character instead of
/// measuring the name first, and never reads past the end of `name`.
template <std::size_t N>
bool IsName(const char16_t* name, const char16_t (&literal)[N])
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (name[i] != literal[i])
        {
            return false;
        }
    }
    return true;
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
