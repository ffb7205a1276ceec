#include <Quarvo/Resource/resources/TerrainManager.h>

#include <Quarvo/Resource/resources/LoaderRegistry.h>

#include <algorithm>

namespace Quarvo
{
namespace Resource
{

TTerrainExtensionList& TTerrainExtensionList::GetSingleton()
{
    static TTerrainExtensionList extensions;
    return extensions;
}

TTerrainExtensionList::TTerrainExtensionList() : m_Extensions{"ted"} {}

TTerrainExtensionList::~TTerrainExtensionList() = default;

bool TTerrainExtensionList::IsFileSupported(const std::string& fileName) const
{
    // Compared as plain characters: the identifier's own comparison ignores case, and an
    // identifier ending in ".TED" is not a terrain description.
    return std::any_of(m_Extensions.begin(), m_Extensions.end(),
                       [&fileName](const std::string& extension)
                       { return HasFileExtension(fileName, extension); });
}

template class TTypedResourceManager<TTerrain, TTerrainExtensionList>;

TSharedPtr<TTerrain> TTerrainManager::GetTerrain(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
