#ifndef QUARVO_RESOURCE_RESOURCES_GENERALANIMATIONLOADERMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_GENERALANIMATIONLOADERMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

/// The process-wide registry of general-animation loaders. It starts with the binary loader
/// ("gan") and the XML loader ("gan.xml"), in that order.
class QUARVO_API TGeneralAnimationLoaderManager : public TLoaderRegistry<TGeneralAnimationLoader>
{
public:
    /// The one registry of the process, created on first use.
    static TGeneralAnimationLoaderManager& GetSingleton();

private:
    TGeneralAnimationLoaderManager();
    ~TGeneralAnimationLoaderManager();
};

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
