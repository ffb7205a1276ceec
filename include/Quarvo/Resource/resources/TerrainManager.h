#ifndef QUARVO_RESOURCE_RESOURCES_TERRAINMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_TERRAINMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/resources/Terrain.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// The resource manager of terrains: looks terrain descriptions (extension "ted") up by
/// identifier and registers a TTerrain for each.
class QUARVO_API TTerrainManager : public TResourceManager
{
public:
    /// No file system and no cache strategy: both must be set before use.
    TTerrainManager();
    /// Uses `fileSystem` and a TDummyStrategy.
    explicit TTerrainManager(const TSharedPtr<TFileSystem>& fileSystem);
    /// Uses `fileSystem` and `cacheStrategy`.
    TTerrainManager(const TSharedPtr<TFileSystem>& fileSystem,
                    const TSharedPtr<TCacheStrategy>& cacheStrategy);

    /// True when the identifier ends in ".ted", compared case-sensitively.
    static bool IsFileSupported(const TFileID& id);
    /// The extensions of terrain descriptions: the single entry "ted".
    static const std::vector<std::string>& GetSupportedExtensions();

    /// The terrain registered under `id`, or a new one registered for it; null when `id` is no
    /// terrain description. Throws TResourceNotFoundException when the file is missing.
    TSharedPtr<TTerrain> GetTerrain(const TFileID& id);

protected:
    ~TTerrainManager() override;
};

} // namespace Resource
} // namespace Quarvo

#endif
