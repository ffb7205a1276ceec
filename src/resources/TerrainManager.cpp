#include <Quarvo/Resource/resources/TerrainManager.h>

namespace Quarvo
{
namespace Resource
{

TTerrainManager::TTerrainManager() = default;

TTerrainManager::TTerrainManager(const TSharedPtr<TFileSystem>& fileSystem)
    : TResourceManager(fileSystem)
{
}

TTerrainManager::TTerrainManager(const TSharedPtr<TFileSystem>& fileSystem,
                                 const TSharedPtr<TCacheStrategy>& cacheStrategy)
    : TResourceManager(fileSystem, cacheStrategy)
{
}

TTerrainManager::~TTerrainManager() = default;

bool TTerrainManager::IsFileSupported(const TFileID& id)
{
    // Compared as plain characters: the identifier's own comparison ignores case, and an
    // identifier ending in ".TED" is not a terrain description.
    const std::string text = id.str();
    return text.size() >= 4 && text.compare(text.size() - 4, 4, ".ted") == 0;
}

const std::vector<std::string>& TTerrainManager::GetSupportedExtensions()
{
    static std::vector<std::string> extensions;
    if (extensions.empty())
    {
        extensions.emplace_back("ted");
    }
    return extensions;
}

TSharedPtr<TTerrain> TTerrainManager::GetTerrain(const TFileID& id)
{
    if (!IsFileSupported(id))
    {
        return TSharedPtr<TTerrain>();
    }
    return GetOrAddResource<TTerrain>(this, id);
}

} // namespace Resource
} // namespace Quarvo
