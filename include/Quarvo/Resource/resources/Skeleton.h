#ifndef QUARVO_RESOURCE_RESOURCES_SKELETON_H
#define QUARVO_RESOURCE_RESOURCES_SKELETON_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/SrtTransform.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/resources/TypedResourceManager.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// The bone hierarchy of an animated model and its rest pose (the posture): one named bone per
/// joint with the index of its parent, and one transform per bone. Read from skeleton files
/// through the skeleton loader registry; skeletons cannot be saved.
class QUARVO_API TSkeleton : public TResource
{
public:
    /// One joint of the hierarchy.
    struct TBone
    {
        /// Carried and copied with the bone; the loaders never set it.
        std::uint32_t reserved = 0;
        /// The bone's name as the file gives it.
        std::u16string name;
        /// The position of the parent bone in the bone list as the file gives it, unchecked;
        /// -1 for a bone that no file element described.
        std::int32_t parentIndex = -1;
    };

    /// An empty, writable skeleton without manager or identifier.
    TSkeleton();
    /// The skeleton of the file `id` of `manager`'s file system, not loaded yet. Throws
    /// TResourceNotFoundException when the file does not exist.
    TSkeleton(TResourceManager* manager, const TFileID& id);
    ~TSkeleton() override;

    TSkeleton& operator=(const TSkeleton&) = delete;

    /// A new, empty skeleton without manager or identifier; nothing of this one is taken.
    TSharedPtr<TResource> Clone() const override;

    /// The bones of the last load; empty while unloaded.
    const std::vector<TBone>& GetBones() const { return m_Bones; }
    /// The index of the first bone named `name` (compared exactly), or -1 when none is.
    int FindBone(const std::u16string& name) const;
    /// The name of bone `index` as UTF-8 (an unpaired surrogate becomes U+FFFD); throws
    /// std::out_of_range for an index that names no bone.
    std::string GetBoneNameUtf8(int index) const;

    /// Entry i is the rest transform of bone i; entry 0 is the object transform of the file.
    /// Unloading keeps it: an unloaded skeleton still answers with the posture of its last load.
    const std::vector<Math::TSrtTransform>& GetPosture() const { return m_Posture; }

protected:
    /// Builds an empty skeleton in the default resource state: nothing of `other` is taken.
    TSkeleton(const TSkeleton& other);

    /// Reads the file with the loader that the skeleton registry chooses by its name.
    void LoadResource() override;
    /// Releases the bones; the posture stays (see GetPosture).
    void UnloadResource() override;

private:
    std::vector<TBone> m_Bones;
    std::vector<Math::TSrtTransform> m_Posture;
};

namespace SkeletonLoader
{
class QUARVO_API TSkeletonLoaderManager;
}

extern template class TTypedResourceManager<TSkeleton, SkeletonLoader::TSkeletonLoaderManager>;

/// The resource manager of skeletons: files whose names end in an extension of the skeleton
/// loader registry ("skl.xml" by default). Its constructors (none, a file system, a file system
/// and a cache strategy), `IsFileSupported` and `GetSupportedExtensions` (the registry's
/// extensions, in registration order) are those of TTypedResourceManager.
class QUARVO_API TSkeletonManager
    : public TTypedResourceManager<TSkeleton, SkeletonLoader::TSkeletonLoaderManager>
{
public:
    using TTypedResourceManager::TTypedResourceManager;

    /// The skeleton registered under `id`, or a new unloaded one registered now; null when `id`
    /// is not a skeleton file name, or when a resource of another kind is registered under it.
    /// Throws TResourceNotFoundException when the file does not exist.
    TSharedPtr<TSkeleton> GetSkeleton(const TFileID& id);
};

} // namespace Resource
} // namespace Quarvo

#endif
