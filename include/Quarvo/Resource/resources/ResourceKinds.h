#ifndef QUARVO_RESOURCE_RESOURCES_RESOURCEKINDS_H
#define QUARVO_RESOURCE_RESOURCES_RESOURCEKINDS_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// The resource kinds of the library, in the order of TResourceKind::GetKinds(): each value is
/// its kind's position there.
enum class EResourceKind
{
    Skeleton,
    Scene,
    GeneralAnimation,
    SkeletalAnimation,
    Terrain
};

/// One entry of the library's table of resource kinds: the kind's name, how its files are
/// recognised (its typed manager's `IsFileSupported` and `GetSupportedExtensions`), whether and
/// in which extensions it is saved, and its typed manager reached through the common base. Tools
/// that handle every kind alike walk the table instead of naming each kind.
class QUARVO_API TResourceKind
{
public:
    using TRecognition = bool (*)(const TFileID& id);
    using TExtensions = const std::vector<std::string>& (*)();
    using TManagerFactory = TSharedPtr<TResourceManager> (*)(
        const TSharedPtr<TFileSystem>& fileSystem, const TSharedPtr<TCacheStrategy>& cacheStrategy);
    using TLookup = TSharedPtr<TResource> (*)(TResourceManager& manager, const TFileID& id);

    /// Every kind: skeleton, scene, general animation, skeletal animation, terrain.
    static const std::vector<TResourceKind>& GetKinds();
    /// The first kind, in table order, whose manager supports a file named like `id`; null when
    /// none does.
    static const TResourceKind* FindKind(const TFileID& id);

    EResourceKind GetKind() const { return m_Kind; }
    /// "skeleton", "scene", "general-animation", "skeletal-animation" or "terrain".
    const std::string& GetName() const { return m_Name; }

    /// Whether the kind's manager supports a file named like `id`.
    bool IsFileSupported(const TFileID& id) const { return m_IsFileSupported(id); }
    /// The extensions of the kind's files, as its manager gives them.
    const std::vector<std::string>& GetSupportedExtensions() const
    {
        return m_GetSupportedExtensions();
    }

    /// Whether the library saves resources of this kind.
    bool IsSavable() const { return !m_SaveExtensions.empty(); }
    /// The extensions the library saves the kind in (a save under another name fails or writes
    /// a format the name does not announce); empty for a read-only kind.
    const std::vector<std::string>& GetSaveExtensions() const { return m_SaveExtensions; }

    /// A new typed manager of the kind over `fileSystem` with `cacheStrategy`.
    TSharedPtr<TResourceManager>
    CreateManager(const TSharedPtr<TFileSystem>& fileSystem,
                  const TSharedPtr<TCacheStrategy>& cacheStrategy) const
    {
        return m_CreateManager(fileSystem, cacheStrategy);
    }
    /// The kind's lookup (`GetSkeleton`, ...) on `manager`, which CreateManager of this kind
    /// made: null when `id` is no file of the kind or `manager` is of another kind. Throws
    /// TResourceNotFoundException as the lookup does.
    TSharedPtr<TResource> GetResource(TResourceManager& manager, const TFileID& id) const
    {
        return m_GetResource(manager, id);
    }

private:
    TResourceKind(EResourceKind kind, std::string name, TRecognition isFileSupported,
                  TExtensions getSupportedExtensions, std::vector<std::string> saveExtensions,
                  TManagerFactory createManager, TLookup getResource);

    EResourceKind m_Kind;
    std::string m_Name;
    TRecognition m_IsFileSupported;
    TExtensions m_GetSupportedExtensions;
    std::vector<std::string> m_SaveExtensions;
    TManagerFactory m_CreateManager;
    TLookup m_GetResource;
};

} // namespace Resource
} // namespace Quarvo

#endif
