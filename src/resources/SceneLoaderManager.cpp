#include <Quarvo/Resource/resources/SceneLoaderManager.h>

#include <Quarvo/Resource/SceneLoader/XMLSceneLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

TSceneLoaderManager& TSceneLoaderManager::GetSingleton()
{
    // Built on first use and destroyed at exit; a constructor that throws leaves it unbuilt, so
    // the next call tries again.
    static TSceneLoaderManager registry;
    return registry;
}

TSceneLoaderManager::TSceneLoaderManager()
{
    Register(TSharedPtr<TSceneLoader>(new TXMLSceneLoader()));
}

TSceneLoaderManager::~TSceneLoaderManager() = default;

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo
