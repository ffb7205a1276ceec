#ifndef QUARVO_RESOURCE_RESOURCES_SKELETALANIMATION_H
#define QUARVO_RESOURCE_RESOURCES_SKELETALANIMATION_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/resources/Animation.h>
#include <Quarvo/Resource/resources/TypedResourceManager.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

namespace Detail
{
class TPoseKeys;
}

/// A keyframe animation of a skeleton: one key track per bone, all at the animation's frame
/// rate, sampled at any time with linear interpolation (spherical for rotations) and looping
/// over the duration of bone 0's track; plus an offset transform for the animation as a whole and
/// named tags. Loaded from the binary ("san") or XML ("san.xml") format; saved only as binary.
/// Bones are known by index and name; matching them to a skeleton is the caller's business.
class QUARVO_API TSkeletalAnimation : public TAnimation
{
public:
    /// One key of one bone: translation, rotation and uniform scale at one frame.
    using TBoneKey = TAnimationKey;

    /// An animation without manager or identifier.
    TSkeletalAnimation();
    /// The animation of the file `id` of `manager`; throws TResourceNotFoundException when the
    /// manager's file system lacks it. It is not loaded.
    TSkeletalAnimation(TResourceManager* manager, const TFileID& id);
    ~TSkeletalAnimation() override;

    /// True: skeletal animations can be saved (in the binary format).
    bool IsSavable() const override;
    /// A blank animation: no manager, no identifier, no bones, no tags.
    TSharedPtr<TResource> Clone() const override;

    /// The bone names; the position of a name is the bone's index.
    const std::vector<std::u16string>& GetBoneNames() const { return m_BoneNames; }
    /// The index of the first bone named `name` (compared exactly), or -1 when none is.
    int FindBone(const std::u16string& name) const;
    /// The name of bone `index` as UTF-8 (an unpaired surrogate becomes U+FFFD); throws
    /// std::out_of_range for an index that names no bone.
    std::string GetBoneNameUtf8(int index) const;
    /// The key lists, one per bone in bone order (a file may hold a different number of lists
    /// than of names); key i of a list at time i / frame rate.
    const std::vector<std::vector<TBoneKey>>& GetKeyLists() const { return m_KeyLists; }

    /// The offset translation of the animation as a whole.
    const Math::Vec3& GetOffsetTranslation() const { return m_OffsetTranslation; }
    /// The offset rotation of the animation as a whole.
    const Math::Quaternion& GetOffsetRotation() const { return m_OffsetRotation; }
    /// The offset scale of the animation as a whole.
    float GetOffsetScale() const { return m_OffsetScale; }

    /// The translation of `bone` at `time` seconds. Times wrap around the duration; a track
    /// shorter than bone 0's holds its last key. A bone without keys or out of range, and a
    /// negative time, give no translation.
    Math::Vec3 GetBoneTranslation(int bone, float time) const;
    /// The rotation of `bone` at `time` seconds (as GetBoneTranslation; else the identity).
    Math::Quaternion GetBoneRotation(int bone, float time) const;
    /// The scale of `bone` at `time` seconds (as GetBoneTranslation; else 1).
    float GetBoneScale(int bone, float time) const;
    /// The translation, rotation and scale of `bone` at `time` seconds in one key, as the three
    /// calls above give them, with the keys found once; its reserved bytes are zero.
    TBoneKey SampleBone(int bone, float time) const;

    /// The pose at `time` seconds: resizes `pose` to the number of key lists and sets entry i to
    /// bone i's translation, rotation and scale at that time, as GetBoneTranslation,
    /// GetBoneRotation and GetBoneScale give them (to within rounding, and a rotation possibly
    /// as its negative, the same rotation); the reserved bytes of the entries become zero.
    /// The first call on a loaded animation builds a frame-major copy of the keys (the keys of
    /// one time lie together there, in less memory than the key lists take), from which this
    /// and later calls blend all bones at once, and from which the per-bone calls then read the
    /// same keys. Its bytes count in GetSize from then on, and the call reports the new size to
    /// the manager's cache strategy as a load does (so the strategy may unload other resources
    /// that are not locked). Calls may run concurrently with each other and with the other const
    /// members; unloading drops the copy.
    void SamplePose(float time, std::vector<TAnimationKey>& pose) const;

protected:
    /// Builds a blank animation; nothing of `other` is copied (see Clone).
    TSkeletalAnimation(const TSkeletalAnimation& other);

    /// Reads the file through the loader its extension selects, then takes the loader's frame
    /// rate and local transform as the frame rate and offset. Throws std::runtime_error
    /// "Unsupported extension of file <id>" when there is no loader, and "Error in loading file
    /// <id> (<cause>)" when the loader fails.
    void LoadResource() override;
    /// Releases bone names, key lists and tags; frame rate, duration and offset stay.
    void UnloadResource() override;
    /// Writes the binary format with the offset and frame rate. Throws std::runtime_error when
    /// the identifier does not select a loader that saves, and "Error in saving file <id>
    /// (<cause>)" when writing fails.
    void SaveResource() override;

private:
    /// The frame-major copy of the keys, built on first use (`built` then receives its bytes);
    /// null when the keys have nothing to blend.
    const Detail::TPoseKeys* PoseKeys(std::size_t& built) const;
    /// `TSampler` (a sampler of a key part, or of the whole key) applied to the keys of `bone`
    /// around `time`.
    template <class TSampler>
    auto SampleKeys(int bone, float time) const;
    /// Drops the copy and takes its bytes back out of the size.
    void DropPoseKeys();

    std::vector<std::u16string> m_BoneNames;
    std::vector<std::vector<TBoneKey>> m_KeyLists;
    Math::Vec3 m_OffsetTranslation;
    Math::Quaternion m_OffsetRotation;
    float m_OffsetScale = 1.0f;

    mutable std::mutex m_PoseKeysMutex;
    /// Whether the copy was built for the keys now loaded (it may still be null).
    mutable std::atomic<bool> m_PoseKeysBuilt{false};
    mutable std::unique_ptr<Detail::TPoseKeys> m_PoseKeys;
    /// The bytes of the copy counted in the size.
    unsigned int m_PoseKeysAccounted = 0;
};

namespace SkeletalAnimationLoader
{
class QUARVO_API TSkeletalAnimationLoaderManager;
}

extern template class TTypedResourceManager<
    TSkeletalAnimation, SkeletalAnimationLoader::TSkeletalAnimationLoaderManager>;

/// The manager of skeletal animations: files whose names end in an extension of the
/// skeletal-animation loader registry ("san", "san.xml" by default). Its constructors (none, a
/// file system, a file system and a cache strategy), `IsFileSupported` and
/// `GetSupportedExtensions` are those of TTypedResourceManager.
class QUARVO_API TSkeletalAnimationManager
    : public TTypedResourceManager<TSkeletalAnimation,
                                   SkeletalAnimationLoader::TSkeletalAnimationLoaderManager>
{
public:
    using TTypedResourceManager::TTypedResourceManager;

    /// The animation registered under `id`, or a new unloaded one registered for it; null when
    /// no loader reads files of its extension. Throws TResourceNotFoundException when a new one
    /// is needed and the file does not exist.
    TSharedPtr<TSkeletalAnimation> GetSkeletalAnimation(const TFileID& id);
};

} // namespace Resource
} // namespace Quarvo

#endif
