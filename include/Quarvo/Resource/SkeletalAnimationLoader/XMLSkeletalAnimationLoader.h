#ifndef QUARVO_RESOURCE_SKELETALANIMATIONLOADER_XMLSKELETALANIMATIONLOADER_H
#define QUARVO_RESOURCE_SKELETALANIMATIONLOADER_XMLSKELETALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

/// Reads the exporter's XML form of a skeletal animation, extension "san.xml". Read only.
///
/// Inside `Animations`, `Translation` (x y z), `Rotation` (three angles in radians) and `Scale`
/// (one number) before `SkeletalAnimations` set the local transform; `SkeletalAnimations`
/// (BoneCount, FrameRate) opens the bone section, in which each `Keys` (BoneName, KeyCount) holds
/// one bone's `Key` elements with the same three values, and `Note` (Frame, Value) elements add
/// tags. A `VerUzurovud` element anywhere must have Version 6. The text of a value element is
/// gathered until the element ends; an empty or short value is rejected ("Errors in bone
/// transform : translation", "Errors in local transform : scale", ...). More `Keys` than
/// BoneCount, more `Key` than KeyCount, key content before the first `Keys`, and negative counts
/// or counts larger than the document could hold are rejected.
class QUARVO_API TXMLSkeletalAnimationLoader : public TSkeletalAnimationLoader
{
public:
    TXMLSkeletalAnimationLoader();
    ~TXMLSkeletalAnimationLoader() override;

    /// Parses the document, starting from the identity local transform (scale 1) and frame rate
    /// 0, which stay where the document gives none. The format reported is XML with the Version
    /// text of the document's `VerUzurovud` element. Failures leave as std::runtime_error "Error
    /// in loading skeletal animation : <cause>", where the cause of a rejected document carries
    /// its line and column.
    TLoadResult LoadStream(std::istream& stream, TBoneNames& names, TKeyLists& keys,
                           TTagTable& tags) override;
};

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
