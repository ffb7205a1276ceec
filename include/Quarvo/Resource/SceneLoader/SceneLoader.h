#ifndef QUARVO_RESOURCE_SCENELOADER_SCENELOADER_H
#define QUARVO_RESOURCE_SCENELOADER_SCENELOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/resources/LoaderBase.h>
#include <Quarvo/Resource/resources/Scene.h>

#include <istream>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

/// Base of the loaders of scene files. A loader object is shared by every scene (the registry
/// holds it for the whole process), so loads through one loader must not overlap.
class QUARVO_API TSceneLoader : public TLoaderBase
{
public:
    /// Reads a scene document from `stream` and appends its top-level nodes to `nodes`, which
    /// then own them.
    virtual void LoadStream(std::istream& stream, std::vector<TScene::TNodeElement*>& nodes) = 0;

protected:
    TSceneLoader();
    ~TSceneLoader() override;

    /// Called before each load and after a failed one; does nothing in this base.
    virtual void Cleanup();
};

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo

#endif
