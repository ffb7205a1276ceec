#ifndef QUARVO_RESOURCE_RESOURCES_SCENELOADERMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_SCENELOADERMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SceneLoader/SceneLoader.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

/// The process-wide registry of scene loaders. Created on first use with the XML scene loader
/// ("scn.xml", "tmp.xml") registered; callers may register further loaders or unregister any.
class QUARVO_API TSceneLoaderManager : public TLoaderRegistry<TSceneLoader>
{
public:
    /// The one scene loader registry of the process.
    static TSceneLoaderManager& GetSingleton();

private:
    TSceneLoaderManager();
    ~TSceneLoaderManager();
};

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo

#endif
