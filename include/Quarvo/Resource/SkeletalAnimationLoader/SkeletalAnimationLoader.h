#ifndef QUARVO_RESOURCE_SKELETALANIMATIONLOADER_SKELETALANIMATIONLOADER_H
#define QUARVO_RESOURCE_SKELETALANIMATIONLOADER_SKELETALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/resources/Animation.h>
#include <Quarvo/Resource/resources/LoaderBase.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

/// Base of the loaders of skeletal animations: it reads one file format into bone names, one key
/// list per bone and a tag table. The local transform (the animation's offset as a whole) and
/// the frame rate are the loader's channel to the animation: a load leaves in them what the file
/// said, and a save reads them. Nothing of one file reaches another: the XML format starts every
/// load from the identity transform and frame rate 0, and the binary format, which carries no
/// scale, leaves the local scale as the caller set it (1 unless set). A resource's save restores
/// what it put in the loader once it has written the file.
/// Loader objects are shared by every skeletal animation, so loads and saves through one loader
/// must not overlap.
class QUARVO_API TSkeletalAnimationLoader : public TLoaderBase
{
public:
    using TBoneNames = std::vector<std::u16string>;
    using TKeyList = std::vector<TAnimationKey>;
    using TKeyLists = std::vector<TKeyList>;
    using TTagTable = TAnimation::TTagTable;

    /// What a load yields besides the bone names, key lists and tags.
    struct TLoadResult
    {
        /// Frames per second of the keys; 0 when the file gives none.
        int frameRate = 0;
        /// The local transform: the animation's offset as a whole.
        Math::Vec3 localTranslation;
        Math::Quaternion localRotation;
        float localScale = 1.0f;
        /// The format and version of the file read.
        TAnimationFileFormat format;
    };

    /// Opens the file at `path` and reads it as LoadStream does. Throws std::runtime_error
    /// "Cannot open file <path>" when it cannot be opened.
    virtual TLoadResult LoadFile(const char* path, TBoneNames& names, TKeyLists& keys,
                                 TTagTable& tags);

    /// Reads an animation from `stream` into the three containers (which the caller has emptied)
    /// and returns the frame rate, local transform and format read; the frame rate and local
    /// transform are left in the loader as well (the getters below). Throws std::runtime_error
    /// for a file it cannot read.
    virtual TLoadResult LoadStream(std::istream& stream, TBoneNames& names, TKeyLists& keys,
                                   TTagTable& tags) = 0;

    /// Whether SaveStream writes this loader's format. Only the binary format is written.
    virtual bool CanSave() const;

    /// Writes the animation with the loader's local transform and frame rate and returns the
    /// format written. This base cannot write and throws std::runtime_error; loaders whose
    /// CanSave is true override it.
    virtual TAnimationFileFormat SaveStream(std::ostream& stream, const TBoneNames& names,
                                            const TKeyLists& keys, const TTagTable& tags);

    /// The local translation: the last load's, or what the next save writes.
    const Math::Vec3& GetLocalTranslation() const { return m_LocalTranslation; }
    /// Sets the local translation that the next save writes.
    void SetLocalTranslation(const Math::Vec3& translation) { m_LocalTranslation = translation; }
    /// The local rotation: the last load's, or what the next save writes.
    const Math::Quaternion& GetLocalRotation() const { return m_LocalRotation; }
    /// Sets the local rotation that the next save writes.
    void SetLocalRotation(const Math::Quaternion& rotation) { m_LocalRotation = rotation; }
    /// The local scale: the last load's, or what the next save writes. The binary format
    /// carries none: its loads keep the scale the caller set (1 unless set).
    float GetLocalScale() const { return m_LocalScale; }
    /// Sets the local scale.
    void SetLocalScale(float scale) { m_LocalScale = scale; }
    /// Frames per second: the last load's, or what the next save writes.
    int GetFrameRate() const { return m_FrameRate; }
    /// Sets the frame rate that the next save writes.
    void SetFrameRate(int frameRate) { m_FrameRate = frameRate; }

protected:
    TSkeletalAnimationLoader();
    ~TSkeletalAnimationLoader() override;

    /// Called at the start of every load, at the end of every save and before every re-thrown
    /// failure; releases per-call state. The skeletal-animation loaders keep none.
    virtual void Cleanup();

    /// Records whether the library computes in float (0) or double (1).
    void CheckRealType();

    /// 0: the library's real type is float; 1: double.
    std::uint8_t m_RealType = 0;
    Math::Vec3 m_LocalTranslation;
    Math::Quaternion m_LocalRotation;
    float m_LocalScale = 1.0f;
    int m_FrameRate = 0;
};

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
