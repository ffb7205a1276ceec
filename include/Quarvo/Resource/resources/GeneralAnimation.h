#ifndef QUARVO_RESOURCE_RESOURCES_GENERALANIMATION_H
#define QUARVO_RESOURCE_RESOURCES_GENERALANIMATION_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/resources/Animation.h>
#include <Quarvo/Resource/resources/TypedResourceManager.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// A keyframe animation of one rigid object: one key per frame, sampled at any time with linear
/// interpolation (spherical for the rotation), looping over its duration, plus named tags.
/// Loaded from the binary ("gan") or XML ("gan.xml") format; saved only as binary.
class QUARVO_API TGeneralAnimation : public TAnimation
{
public:
    /// One key: translation, rotation and uniform scale at one frame.
    using TKey = TAnimationKey;

    /// An animation without manager or identifier.
    TGeneralAnimation();
    /// The animation of the file `id` of `manager`; throws TResourceNotFoundException when the
    /// manager's file system lacks it. It is not loaded.
    TGeneralAnimation(TResourceManager* manager, const TFileID& id);
    ~TGeneralAnimation() override;

    /// True: general animations can be saved (in the binary format).
    bool IsSavable() const override;
    /// A blank animation: no manager, no identifier, no keys, no tags.
    TSharedPtr<TResource> Clone() const override;

    /// The keys, key i at time i / frame rate.
    const std::vector<TKey>& GetKeys() const { return m_Keys; }

    /// The translation at `time` seconds. Times wrap around the duration; negative times, and an
    /// animation without keys, give no translation.
    Math::Vec3 GetTranslation(float time) const;
    /// The rotation at `time` seconds (as GetTranslation; the identity without keys).
    Math::Quaternion GetRotation(float time) const;
    /// The scale at `time` seconds (as GetTranslation; 1 without keys).
    float GetScale(float time) const;
    /// The translation, rotation and scale at `time` seconds in one key, as GetTranslation,
    /// GetRotation and GetScale give them; its reserved bytes are zero.
    TKey Sample(float time) const;

protected:
    /// Builds a blank animation; nothing of `other` is copied (see Clone).
    TGeneralAnimation(const TGeneralAnimation& other);

    /// Reads the file through the loader its extension selects. Throws std::runtime_error
    /// "Unsupported extension of file <id>" when there is none, and "Error in loading file <id>
    /// (<cause>)" when the loader fails.
    void LoadResource() override;
    /// Releases the keys and the tags; frame rate and duration stay.
    void UnloadResource() override;
    /// Writes the binary format. Throws std::runtime_error when the identifier does not select a
    /// loader that saves, and "Error in saving file <id> (<cause>)" when writing fails.
    void SaveResource() override;

private:
    std::vector<TKey> m_Keys;
};

namespace GeneralAnimationLoader
{
class QUARVO_API TGeneralAnimationLoaderManager;
}

extern template class TTypedResourceManager<TGeneralAnimation,
                                            GeneralAnimationLoader::TGeneralAnimationLoaderManager>;

/// The manager of general animations: files whose names end in an extension of the
/// general-animation loader registry ("gan", "gan.xml" by default). Its constructors (none, a
/// file system, a file system and a cache strategy), `IsFileSupported` and
/// `GetSupportedExtensions` are those of TTypedResourceManager.
class QUARVO_API TGeneralAnimationManager
    : public TTypedResourceManager<TGeneralAnimation,
                                   GeneralAnimationLoader::TGeneralAnimationLoaderManager>
{
public:
    using TTypedResourceManager::TTypedResourceManager;

    /// The animation registered under `id`, or a new unloaded one registered for it; null when
    /// no loader reads files of its extension. Throws TResourceNotFoundException when a new one
    /// is needed and the file does not exist.
    TSharedPtr<TGeneralAnimation> GetGeneralAnimation(const TFileID& id);
};

} // namespace Resource
} // namespace Quarvo

#endif
