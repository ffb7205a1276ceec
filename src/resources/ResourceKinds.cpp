/*
 * Describes each resource kind as a table row of plain function pointers: a file test, an
 * extension list, the extensions its saves write, a factory for its manager and a typed lookup.
 * GetKinds builds the table once, and FindKind picks a kind for a file by asking each row's test
 * in table order, so callers can create managers and fetch resources without naming the concrete
 * manager types.
 */
#include <Quarvo/Resource/resources/ResourceKinds.h>

#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include <utility>

namespace Quarvo
{
namespace Resource
{

namespace
{

// Builds a manager of the concrete type TManager and hands it back through the base pointer, so
// every kind's factory has the same signature.
template <class TManager>
TSharedPtr<TResourceManager> NewManager(const TSharedPtr<TFileSystem>& fileSystem,
                                        const TSharedPtr<TCacheStrategy>& cacheStrategy)
{
    return TSharedPtr<TResourceManager>(new TManager(fileSystem, cacheStrategy));
}

// Lookup is the manager's typed getter, bound at compile time; its result is widened to the base
// resource pointer.
template <class TManager, class TKind, TSharedPtr<TKind> (TManager::*Lookup)(const TFileID&)>
TSharedPtr<TResource> LookUp(TResourceManager& manager, const TFileID& id)
{
    // The manager passed in may be of any kind: one of another type yields nullptr here and so an
    // empty pointer below, rather than a call through the wrong object.
    auto* typed = dynamic_cast<TManager*>(&manager);
    return typed == nullptr ? TSharedPtr<TResource>() : TSharedPtr<TResource>((typed->*Lookup)(id));
}

} // namespace

TResourceKind::TResourceKind(EResourceKind kind, std::string name, TRecognition isFileSupported,
                             TExtensions getSupportedExtensions,
                             std::vector<std::string> saveExtensions, TManagerFactory createManager,
                             TLookup getResource)
    : m_Kind(kind), m_Name(std::move(name)), m_IsFileSupported(isFileSupported),
      m_GetSupportedExtensions(getSupportedExtensions), m_SaveExtensions(std::move(saveExtensions)),
      m_CreateManager(createManager), m_GetResource(getResource)
{
}

// The table is a function-local static, built on the first call and shared by all later ones; its
// rows keep their addresses, which FindKind relies on when it returns a pointer into it.
const std::vector<TResourceKind>& TResourceKind::GetKinds()
{
    // In the order of EResourceKind. The save extensions name the formats that the kinds' saves
    // write: animations only their binary form (the one loader of each that saves), scenes their
    // XML under either scene extension, terrains a description (and the raw file it names).
    static const std::vector<TResourceKind> kinds = {
        TResourceKind(EResourceKind::Skeleton, "skeleton", &TSkeletonManager::IsFileSupported,
                      &TSkeletonManager::GetSupportedExtensions, {}, &NewManager<TSkeletonManager>,
                      &LookUp<TSkeletonManager, TSkeleton, &TSkeletonManager::GetSkeleton>),
        TResourceKind(EResourceKind::Scene, "scene", &TSceneManager::IsFileSupported,
                      &TSceneManager::GetSupportedExtensions, {"scn.xml", "tmp.xml"},
                      &NewManager<TSceneManager>,
                      &LookUp<TSceneManager, TScene, &TSceneManager::GetScene>),
        TResourceKind(EResourceKind::GeneralAnimation, "general-animation",
                      &TGeneralAnimationManager::IsFileSupported,
                      &TGeneralAnimationManager::GetSupportedExtensions, {"gan"},
                      &NewManager<TGeneralAnimationManager>,
                      &LookUp<TGeneralAnimationManager, TGeneralAnimation,
                              &TGeneralAnimationManager::GetGeneralAnimation>),
        TResourceKind(EResourceKind::SkeletalAnimation, "skeletal-animation",
                      &TSkeletalAnimationManager::IsFileSupported,
                      &TSkeletalAnimationManager::GetSupportedExtensions, {"san"},
                      &NewManager<TSkeletalAnimationManager>,
                      &LookUp<TSkeletalAnimationManager, TSkeletalAnimation,
                              &TSkeletalAnimationManager::GetSkeletalAnimation>),
        TResourceKind(EResourceKind::Terrain, "terrain", &TTerrainManager::IsFileSupported,
                      &TTerrainManager::GetSupportedExtensions, {"ted"},
                      &NewManager<TTerrainManager>,
                      &LookUp<TTerrainManager, TTerrain, &TTerrainManager::GetTerrain>),
    };
    return kinds;
}

// Returns the first kind, in table order, whose test accepts id, so a file that two kinds both
// claim goes to the earlier one; nullptr when none does.
const TResourceKind* TResourceKind::FindKind(const TFileID& id)
{
    for (const TResourceKind& kind : GetKinds())
    {
        if (kind.IsFileSupported(id))
        {
            return &kind;
        }
    }
    return nullptr;
}

} // namespace Resource
} // namespace Quarvo
