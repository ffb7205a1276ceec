#ifndef QUARVO_RESOURCE_RESOURCES_TERRAINMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_TERRAINMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TypedResourceManager.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// The file recognition of terrains: the process-wide list of terrain description extensions,
/// created on first use with the single entry "ted". A name is a terrain description when it
/// ends in a listed extension after a '.', compared case-sensitively, as a loader registry
/// compares its loaders' extensions.
class QUARVO_API TTerrainExtensionList
{
public:
    TTerrainExtensionList(const TTerrainExtensionList&) = delete;
    TTerrainExtensionList& operator=(const TTerrainExtensionList&) = delete;

    /// The one list of the process.
    static TTerrainExtensionList& GetSingleton();

    /// Whether `fileName` ends in a listed extension after a '.'.
    bool IsFileSupported(const std::string& fileName) const;
    /// The listed extensions: "ted".
    const std::vector<std::string>& GetSupportedExtensions() const { return m_Extensions; }

private:
    TTerrainExtensionList();
    ~TTerrainExtensionList();

    std::vector<std::string> m_Extensions;
};

extern template class TTypedResourceManager<TTerrain, TTerrainExtensionList>;

/// The resource manager of terrains: looks terrain descriptions (extension "ted") up by
/// identifier and registers a TTerrain for each. Its constructors (none, a file system, a file
/// system and a cache strategy), `IsFileSupported` (true when the identifier ends in ".ted",
/// compared case-sensitively) and `GetSupportedExtensions` (the single entry "ted") are those of
/// TTypedResourceManager.
class QUARVO_API TTerrainManager : public TTypedResourceManager<TTerrain, TTerrainExtensionList>
{
public:
    using TTypedResourceManager::TTypedResourceManager;

    /// The terrain registered under `id`, or a new one registered for it; null when `id` is no
    /// terrain description. Throws TResourceNotFoundException when the file is missing.
    TSharedPtr<TTerrain> GetTerrain(const TFileID& id);
};

} // namespace Resource
} // namespace Quarvo

#endif
