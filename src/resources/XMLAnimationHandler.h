#ifndef QUARVO_SRC_RESOURCES_XMLANIMATIONHANDLER_H
#define QUARVO_SRC_RESOURCES_XMLANIMATIONHANDLER_H

#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/resources/Animation.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <cstddef>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// What reading an animation document yields besides the tracks and tags it fills. It is filled
/// as the document is read, so after a failure it holds what was read before it.
struct TXMLAnimationResult
{
    /// The FrameRate of the section; 0 without one.
    int frameRate = 0;
    /// The local transform of a skeletal document (before its bone section); the identity
    /// where the document leaves a part out.
    Math::Vec3 localTranslation;
    Math::Quaternion localRotation;
    float localScale = 1.0f;
    /// XML, with the Version text of the first VerUzurovud element (empty without one).
    TAnimationFileFormat format{TAnimationFileFormat::EKind::XML, std::string()};
};

/// Where a document's content goes: the key tracks with their bone names, and the tags.
struct TXMLAnimationTarget
{
    using TKeyList = std::vector<TAnimationKey>;

    /// A general animation: its one track is `keys`.
    static TXMLAnimationTarget General(TKeyList& keys, TAnimation::TTagTable& tags)
    {
        return TXMLAnimationTarget{&keys, nullptr, nullptr, tags};
    }
    /// A skeletal animation: one track and one name per bone.
    static TXMLAnimationTarget Skeletal(std::vector<std::u16string>& names,
                                        std::vector<TKeyList>& lists, TAnimation::TTagTable& tags)
    {
        return TXMLAnimationTarget{nullptr, &names, &lists, tags};
    }

    bool IsGeneral() const { return track != nullptr; }

    TKeyList* track;
    std::vector<std::u16string>* names;
    std::vector<TKeyList>* lists;
    TAnimation::TTagTable& tags;
};

/// Reads the exporter's XML form of an animation from `stream` into `target` and `result`. Both
/// formats share their reading: inside `Animations`, a section element opens the keys (a general
/// animation's `TransformAnimations` with FrameCount and FrameRate: its one track; a skeletal
/// animation's `SkeletalAnimations` with BoneCount and FrameRate, in which each `Keys` with
/// BoneName and KeyCount opens one bone's track), `Key` elements hold `Translation` (x y z),
/// `Rotation` (three angles in radians) and `Scale` (general: three numbers, the first is the
/// scale; skeletal: one number), and `Note` (Frame, Value) elements add tags. In a skeletal
/// document the values before the bone section set the local transform. A `VerUzurovud` element
/// anywhere must have Version 6.
///
/// Value texts are gathered until their element ends; an empty or short value is rejected
/// ("Errors in general animation key : translation", "Errors in bone transform : rotation",
/// "Errors in local transform : scale", ...), as is key content outside the declared tracks and
/// counts that are negative or larger than the document could hold. Failures leave as the
/// parser's exceptions with the document position.
void ReadXMLAnimation(std::istream& stream, const TXMLAnimationTarget& target,
                      TXMLAnimationResult& result);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
