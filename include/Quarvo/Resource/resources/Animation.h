#ifndef QUARVO_RESOURCE_RESOURCES_ANIMATION_H
#define QUARVO_RESOURCE_RESOURCES_ANIMATION_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/core/Resource.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// One key of an animation track: where the object (or bone) is at one frame. The binary formats
/// hold it as 36 bytes: the 4 reserved bytes, translation x y z, rotation x y z w and the scale,
/// each number a little-endian float.
struct QUARVO_API TAnimationKey
{
    /// Bytes the files carry along unread; kept so that a load and a save reproduce them.
    std::uint8_t reserved[4];
    Math::Vec3 translation;
    Math::Quaternion rotation;
    float scale;

    /// A fresh key: no translation, the identity rotation, scale 1 and zero reserved bytes.
    TAnimationKey() : reserved{0, 0, 0, 0}, scale(1.0f) {}
};

static_assert(sizeof(TAnimationKey) == 36, "a key holds exactly the 36 bytes of its file record");
static_assert(std::is_trivially_copyable_v<TAnimationKey>, "keys are copied in bulk");

/// The file format an animation was read from or last saved in. Binary files give the version
/// text of their header ("6.0", "6.1", as the file writes it); XML documents give the Version
/// text of their `VerUzurovud` element as written ("6"), or none when they have no such element.
struct QUARVO_API TAnimationFileFormat
{
    enum class EKind
    {
        /// No file: an animation built in memory, or one whose load failed.
        None,
        Binary,
        XML
    };

    EKind kind = EKind::None;
    /// The version text; empty for EKind::None and for an XML document without a version.
    std::string version;

    /// Whether the animation came from (or went to) a file.
    bool IsKnown() const { return kind != EKind::None; }

    /// "binary 6.1", "XML 6", "XML" for a document without version, "" for EKind::None.
    std::string ToString() const;

    friend bool operator==(const TAnimationFileFormat& a, const TAnimationFileFormat& b)
    {
        return a.kind == b.kind && a.version == b.version;
    }
    friend bool operator!=(const TAnimationFileFormat& a, const TAnimationFileFormat& b)
    {
        return !(a == b);
    }
};

/// What general and skeletal animations share: the frame rate their keys are sampled at, the
/// duration of one loop, and the tags (named instants such as a footstep) with their times.
class QUARVO_API TAnimation : public TResource
{
public:
    /// Tag name to the times, in seconds, at which the tag occurs, in file order.
    using TTagTable = std::map<std::u16string, std::vector<float>>;

    /// Frames per second of the keys, as the last load reported it (0 before any load).
    int GetFrameRate() const { return m_FrameRate; }
    /// Seconds from the first key to the last (0 before any load and without keys).
    float GetDuration() const { return m_Duration; }

    /// The times of the tag `name`, or null when the animation has no such tag. The list stays
    /// valid until the animation is unloaded or destroyed.
    const std::vector<float>* GetTagTimes(const std::u16string& name) const;
    /// Every tag with its times, by name; empty before a load and after an unload.
    const TTagTable& GetTags() const { return m_Tags; }

    /// The format of the file the animation was last loaded from or, after a save, the format it
    /// was saved in. It stays through an unload; a load that fails leaves it unknown, and so is
    /// it for an animation built in memory (and for a clone).
    const TAnimationFileFormat& GetFileFormat() const { return m_FileFormat; }

protected:
    TAnimation();
    TAnimation(TResourceManager* manager, const TFileID& id);
    TAnimation(const TAnimation& other);
    ~TAnimation() override;

    /// The duration of a track of `keyCount` keys at `frameRate`: (keyCount - 1) / frameRate, or
    /// 0 when there is no key or the frame rate is not positive (the track then has no extent).
    static float ComputeDuration(std::size_t keyCount, int frameRate);

    int m_FrameRate = 0;
    float m_Duration = 0.0f;
    TTagTable m_Tags;
    TAnimationFileFormat m_FileFormat;
};

} // namespace Resource
} // namespace Quarvo

#endif
