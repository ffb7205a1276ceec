#ifndef QUARVO_SRC_RESOURCES_BONENAMES_H
#define QUARVO_SRC_RESOURCES_BONENAMES_H

#include <Quarvo/System/StringConversion.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The index of the first of `count` bones whose name (`nameOf(i)` for bone i) equals `name`
/// exactly, or -1 when none does.
template <class TNameOf>
int FindBoneByName(std::size_t count, const std::u16string& name, TNameOf nameOf)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (nameOf(i) == name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

/// The name of bone `index` of `count` bones of the file `id`, in UTF-8. Throws
/// std::out_of_range naming the file for an index that names no bone.
template <class TNameOf>
std::string BoneNameUtf8(std::size_t count, int index, const std::string& id, TNameOf nameOf)
{
    if (index < 0 || static_cast<std::size_t>(index) >= count)
    {
        throw std::out_of_range("Bone " + std::to_string(index) + " of " + id +
                                " does not exist: it has " + std::to_string(count) + " bones");
    }
    return System::ToNarrow(nameOf(static_cast<std::size_t>(index)));
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
