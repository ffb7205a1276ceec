// The checks the animation fuzz targets share: a failed check aborts, so that the fuzzer keeps
// the input, and loaded animations are compared bit for bit.
#ifndef QUARVO_FUZZ_ANIMATIONCHECKS_H
#define QUARVO_FUZZ_ANIMATIONCHECKS_H

#include <Quarvo/Resource/resources/Animation.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Quarvo
{
namespace Fuzzing
{

inline void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

inline bool SameKeys(const std::vector<Resource::TAnimationKey>& a,
                     const std::vector<Resource::TAnimationKey>& b)
{
    return a.size() == b.size() &&
           (a.empty() ||
            std::memcmp(a.data(), b.data(), a.size() * sizeof(Resource::TAnimationKey)) == 0);
}

// Bit for bit, because a frame rate of 0 makes times that are not numbers.
inline bool SameTags(const Resource::TAnimation::TTagTable& a,
                     const Resource::TAnimation::TTagTable& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    {
        if (i->first != j->first || i->second.size() != j->second.size() ||
            (!i->second.empty() && std::memcmp(i->second.data(), j->second.data(),
                                               i->second.size() * sizeof(float)) != 0))
        {
            return false;
        }
    }
    return true;
}

} // namespace Fuzzing
} // namespace Quarvo

#endif
