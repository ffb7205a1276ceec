#ifndef QUARVO_RESOURCE_RESOURCES_SKELETALANIMATIONLOADERMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_SKELETALANIMATIONLOADERMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

/// The process-wide registry of skeletal-animation loaders. It starts with the binary loader
/// ("san") and the XML loader ("san.xml"), in that order.
class QUARVO_API TSkeletalAnimationLoaderManager : public TLoaderRegistry<TSkeletalAnimationLoader>
{
public:
    /// The one registry of the process, created on first use.
    static TSkeletalAnimationLoaderManager& GetSingleton();

private:
    TSkeletalAnimationLoaderManager();
    ~TSkeletalAnimationLoaderManager();
};

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
