/*
 * Base for skeletal animation loaders, which read a file's bone names, key lists and tags.
 * LoadFile opens the path as a binary stream and hands it to LoadStream, which a derived loader
 * such as the XML one provides. Saving is not offered: CanSave reports false and SaveStream
 * throws. The constructor records a code for the library's number type.
 */
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

namespace
{
// The number type the library computes with.
using TReal = float;
} // namespace

TSkeletalAnimationLoader::TSkeletalAnimationLoader()
{
    CheckRealType();
}

TSkeletalAnimationLoader::~TSkeletalAnimationLoader() = default;

TSkeletalAnimationLoader::TLoadResult TSkeletalAnimationLoader::LoadFile(const char* path,
                                                                         TBoneNames& names,
                                                                         TKeyLists& keys,
                                                                         TTagTable& tags)
{
    // Binary mode keeps the bytes unchanged for the parser, with no line-ending translation.
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream)
    {
        throw std::runtime_error(std::string("Cannot open file ") + path);
    }
    return LoadStream(stream, names, keys, tags);
}

bool TSkeletalAnimationLoader::CanSave() const
{
    return false;
}

TAnimationFileFormat TSkeletalAnimationLoader::SaveStream(std::ostream&, const TBoneNames&,
                                                          const TKeyLists&, const TTagTable&)
{
    throw std::runtime_error("This skeletal animation loader cannot save");
}

void TSkeletalAnimationLoader::Cleanup() {}

void TSkeletalAnimationLoader::CheckRealType()
{
    // TReal is fixed to float above, so this compile-time check keeps only the first branch and
    // m_RealType becomes 0.
    if constexpr (std::is_same_v<TReal, float>)
    {
        m_RealType = 0;
    }
    else if constexpr (std::is_same_v<TReal, double>)
    {
        m_RealType = 1;
    }
}

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
