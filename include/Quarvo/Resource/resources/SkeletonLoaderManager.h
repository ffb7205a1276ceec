#ifndef QUARVO_RESOURCE_RESOURCES_SKELETONLOADERMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_SKELETONLOADERMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SkeletonLoader/SkeletonLoader.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

/// The process-wide registry of skeleton loaders. Created on first use with the XML skeleton
/// loader ("skl.xml") registered; callers may register further loaders or unregister any.
class QUARVO_API TSkeletonLoaderManager : public TLoaderRegistry<TSkeletonLoader>
{
public:
    /// The one skeleton loader registry of the process.
    static TSkeletonLoaderManager& GetSingleton();

private:
    TSkeletonLoaderManager();
    ~TSkeletonLoaderManager();
};

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo

#endif
