// The XML skeletal animation reader on arbitrary documents: it either loads or fails with an
// exception, and never writes outside the bones and keys the document declares.
#include <Quarvo/Resource/SkeletalAnimationLoader/XMLSkeletalAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvo::Resource::SkeletalAnimationLoader::TSkeletalAnimationLoader;
using Quarvo::Resource::SkeletalAnimationLoader::TXMLSkeletalAnimationLoader;
using Quarvo::System::TSharedPtr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (Quarvo::System::GetDefaultLogger().SetSink(nullptr), true);
    (void)quiet;
    TSharedPtr<TXMLSkeletalAnimationLoader> loader(new TXMLSkeletalAnimationLoader());
    TSkeletalAnimationLoader::TBoneNames names;
    TSkeletalAnimationLoader::TKeyLists keys;
    TSkeletalAnimationLoader::TTagTable tags;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try
    {
        loader->LoadStream(stream, names, keys, tags);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
