// Skeleton documents of arbitrary bytes through the XML skeleton loader: a document is either
// read or refused with std::runtime_error, and what it leaves in the lists stays in bounds.
#include <Quarvo/Resource/SkeletonLoader/XMLSkeletonLoader.h>
#include <Quarvo/System/Logger.h>

#include "SkeletonLoader/XMLSkeletonHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Quarvo::Resource::TSkeleton;
using Quarvo::Resource::SkeletonLoader::TXMLSkeletonHandler;
using Quarvo::Resource::SkeletonLoader::TXMLSkeletonLoader;

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silenced = (Quarvo::System::GetDefaultLogger().SetSink(nullptr), true);
    static_cast<void>(silenced);
    static const Quarvo::System::TSharedPtr<TXMLSkeletonLoader> loader(new TXMLSkeletonLoader());

    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<TSkeleton::TBone> bones;
    std::vector<Quarvo::Math::TSrtTransform> posture;
    try
    {
        loader->LoadStream(stream, bones, posture);
    }
    catch (const std::runtime_error&)
    {
    }
    const auto limit = static_cast<std::size_t>(TXMLSkeletonHandler::MaxBoneCount);
    Check(bones.size() <= limit && posture.size() <= limit);
    return 0;
}
