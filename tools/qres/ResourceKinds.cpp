/*
 * Maps a file ID to one of the tool's resource kinds, gives each kind its report name, and builds
 * one typed manager per kind. A command then fetches a resource by kind through GetResource: the
 * kind found by GetResourceKind selects the matching manager in the TManagers the command built
 * with CreateManagers.
 */
#include "ResourceKinds.h"

namespace Quarvo
{
namespace Qres
{

using System::TSharedPtr;

EResourceKind GetResourceKind(const Resource::TFileID& id)
{
    // Managers are asked in this fixed order and the first that accepts the name wins, so a name
    // two of them accept gets the earlier kind.
    if (Resource::TSkeletonManager::IsFileSupported(id))
    {
        return EResourceKind::Skeleton;
    }
    if (Resource::TSceneManager::IsFileSupported(id))
    {
        return EResourceKind::Scene;
    }
    if (Resource::TGeneralAnimationManager::IsFileSupported(id))
    {
        return EResourceKind::GeneralAnimation;
    }
    if (Resource::TSkeletalAnimationManager::IsFileSupported(id))
    {
        return EResourceKind::SkeletalAnimation;
    }
    if (Resource::TTerrainManager::IsFileSupported(id))
    {
        return EResourceKind::Terrain;
    }
    return EResourceKind::None;
}

const char* GetKindName(EResourceKind kind)
{
    switch (kind)
    {
    case EResourceKind::Skeleton:
        return "skeleton";
    case EResourceKind::Scene:
        return "scene";
    case EResourceKind::GeneralAnimation:
        return "general-animation";
    case EResourceKind::SkeletalAnimation:
        return "skeletal-animation";
    case EResourceKind::Terrain:
        return "terrain";
    case EResourceKind::None:
        // None, like any value outside the listed cases, falls through to "unsupported".
        break;
    }
    return "unsupported";
}

TManagers CreateManagers(const TSharedPtr<Resource::TFileSystem>& fileSystem,
                         const TSharedPtr<Resource::TCacheStrategy>& cacheStrategy)
{
    TManagers managers;
    // Every manager receives the same file system and cache strategy objects.
    managers.skeletons = new Resource::TSkeletonManager(fileSystem, cacheStrategy);
    managers.scenes = new Resource::TSceneManager(fileSystem, cacheStrategy);
    managers.generalAnimations = new Resource::TGeneralAnimationManager(fileSystem, cacheStrategy);
    managers.skeletalAnimations =
        new Resource::TSkeletalAnimationManager(fileSystem, cacheStrategy);
    managers.terrains = new Resource::TTerrainManager(fileSystem, cacheStrategy);
    return managers;
}

TSharedPtr<Resource::TResource> GetResource(TManagers& managers, EResourceKind kind,
                                            const Resource::TFileID& id)
{
    switch (kind)
    {
    case EResourceKind::Skeleton:
        return managers.skeletons->GetSkeleton(id);
    case EResourceKind::Scene:
        return managers.scenes->GetScene(id);
    case EResourceKind::GeneralAnimation:
        return managers.generalAnimations->GetGeneralAnimation(id);
    case EResourceKind::SkeletalAnimation:
        return managers.skeletalAnimations->GetSkeletalAnimation(id);
    case EResourceKind::Terrain:
        return managers.terrains->GetTerrain(id);
    case EResourceKind::None:
        // None yields an empty pointer, which callers must test before use.
        break;
    }
    return TSharedPtr<Resource::TResource>();
}

} // namespace Qres
} // namespace Quarvo
