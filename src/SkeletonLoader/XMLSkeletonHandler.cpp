/*
 * Handles the SAX events of one skeleton document and fills the caller's local transform, bone
 * list and posture in place. startElement reads the version and the counts that size both lists.
 * Bone attributes fill the bones in order through m_BoneCursor. Text in Translation and Rotation
 * is gathered by characters and turned into numbers when endElement sees the element close. The
 * first Transform element to end splits the document: text before it goes to the object transform,
 * and text after it goes to posture entries, advanced by each closing Bone. Every problem goes
 * through Fail, which throws and ends the parse.
 */
#include "SkeletonLoader/XMLSkeletonHandler.h"

#include "resources/ElementName.h"
#include "resources/NumberText.h"

#include <Quarvo/Math/Matrix.h>
#include <Quarvo/System/StringConversion.h>

#include <cmath>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

namespace
{

// The only version of the format; compared in single precision as the exporter writes it.
constexpr float SupportedVersion = 6.0f;
// With the tolerance, "6.0" is accepted and "6.1" is rejected, because it differs by 0.1.
constexpr float VersionTolerance = 0.00001f;

} // namespace

TXMLSkeletonHandler::TXMLSkeletonHandler(Math::TSrtTransform& localTransform,
                                         std::vector<TSkeleton::TBone>& bones,
                                         std::vector<Math::TSrtTransform>& posture)
    : m_LocalTransform(localTransform), m_Bones(bones), m_Posture(posture)
{
}

TXMLSkeletonHandler::~TXMLSkeletonHandler() = default;

void TXMLSkeletonHandler::startElement(const XMLCh* const, const XMLCh* const,
                                       const XMLCh* const qname,
                                       const xercesc::Attributes& attributes)
{
    // Once Animations has closed, the rest of the document changes nothing.
    if (m_Closed)
    {
        return;
    }
    if (Detail::IsName(qname, u"VerUzurovud"))
    {
        const float version = GetFloat(attributes, u"Version");
        // The negated test also rejects any result that is not a plain number, because such a
        // comparison is false and so the whole condition is true.
        if (!(std::fabs(version - SupportedVersion) < VersionTolerance))
        {
            Fail(Detail::UnsupportedVersionMessage(
                System::ToNarrow(GetString(attributes, u"Version")), "6.0"));
        }
        return;
    }
    if (Detail::IsName(qname, u"Animations"))
    {
        m_InSection = true;
        return;
    }
    // Outside Animations only the version element is acted on; everything else is skipped.
    if (!m_InSection)
    {
        return;
    }
    // Most elements are bones and their transforms: look at the first character before
    // comparing whole names.
    switch (qname[0])
    {
    case u'B':
        if (Detail::IsName(qname, u"Bone"))
        {
            // Before the first Transform has ended, a Bone element is an entry of the bone list.
            // After that it is a posture entry, and its attributes are not read.
            if (!m_TransformSeen)
            {
                ReadBone(attributes);
            }
        }
        else if (Detail::IsName(qname, u"Bones"))
        {
            const int count = ReadCount(attributes, u"Count", "Bones");
            // Assign replaces any earlier contents with Count default bones. A second Bones
            // element therefore starts the list again from entry 0.
            m_Bones.assign(static_cast<std::size_t>(count), TSkeleton::TBone());
            m_BoneCursor = 0;
            m_BonesSeen = true;
        }
        break;
    case u'T':
        if (Detail::IsName(qname, u"Translation"))
        {
            m_TextTarget = ETextTarget::Translation;
            m_Text.clear();
        }
        break;
    case u'R':
        if (Detail::IsName(qname, u"Rotation"))
        {
            m_TextTarget = ETextTarget::Rotation;
            m_Text.clear();
        }
        break;
    case u'P':
        if (Detail::IsName(qname, u"Posture"))
        {
            const int count = ReadCount(attributes, u"BoneCount", "Posture");
            // As with Bones, a second Posture element discards the entries read so far.
            m_Posture.assign(static_cast<std::size_t>(count), Math::TSrtTransform());
            m_PostureCursor = 0;
            m_PostureSeen = true;
        }
        break;
    default:
        break;
    }
}

void TXMLSkeletonHandler::endElement(const XMLCh* const, const XMLCh* const,
                                     const XMLCh* const qname)
{
    if (m_Closed)
    {
        return;
    }
    // The end tag only counts for the element whose text is being collected, so an end tag with
    // the same name and no open target reads nothing.
    if ((Detail::IsName(qname, u"Translation") && m_TextTarget == ETextTarget::Translation) ||
        (Detail::IsName(qname, u"Rotation") && m_TextTarget == ETextTarget::Rotation))
    {
        ReadTransformText();
    }
    else if (Detail::IsName(qname, u"Bone"))
    {
        if (m_TransformSeen)
        {
            // A closing posture Bone moves the cursor, so the next Translation or Rotation fills
            // the following entry.
            ++m_PostureCursor;
        }
    }
    else if (Detail::IsName(qname, u"Transform"))
    {
        // From here on, transform text belongs to the posture instead of the object transform.
        m_TransformSeen = true;
    }
    else if (Detail::IsName(qname, u"Animations"))
    {
        m_Closed = true;
        // Fail throws, so front() is only reached on a non-empty posture.
        if (m_Posture.empty() || !m_PostureSeen)
        {
            Fail("No posture entry at the end of Animations: the object transform needs one");
        }
        m_Posture.front() = m_LocalTransform;
    }
}

void TXMLSkeletonHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // The parser may hand one text over in several pieces: the numbers are read when the
    // element ends.
    if (!m_Closed && m_TextTarget != ETextTarget::None)
    {
        m_Text.append(chars, length);
    }
}

int TXMLSkeletonHandler::ReadCount(const xercesc::Attributes& attributes, const char16_t* name,
                                   const char* element) const
{
    // Counts from 0 to MaxBoneCount (65536) pass. For example, -1 fails as negative and 70000
    // fails as too large.
    const int count = GetInteger(attributes, name);
    if (count < 0)
    {
        Fail("Negative " + System::ToNarrow(name) + " of " + element + ": " +
             std::to_string(count));
    }
    if (count > MaxBoneCount)
    {
        Fail(System::ToNarrow(name) + " of " + element + " is above the limit of " +
             std::to_string(MaxBoneCount) + ": " + std::to_string(count));
    }
    return count;
}

void TXMLSkeletonHandler::ReadBone(const xercesc::Attributes& attributes)
{
    if (!m_BonesSeen)
    {
        Fail("Bone before Bones: the bone list has no entry for it");
    }
    // The cursor may not pass the Count given by Bones. With Count="2", a third Bone fails.
    if (m_BoneCursor >= m_Bones.size())
    {
        Fail("More Bone elements than the Count of Bones (" + std::to_string(m_Bones.size()) + ")");
    }
    static constexpr const char16_t* Names[] = {u"Name", u"ParentIndex"};
    const char16_t* values[2];
    FindAttributes(attributes, Names, values);
    TSkeleton::TBone& bone = m_Bones[m_BoneCursor];
    // Both attributes are required: RequireString and ToInteger each fail when the value is
    // missing.
    bone.name = RequireString(Names[0], values[0]);
    bone.parentIndex = ToInteger(Names[1], values[1]);
    ++m_BoneCursor;
}

void TXMLSkeletonHandler::ReadTransformText()
{
    const bool translation = m_TextTarget == ETextTarget::Translation;
    // The target is cleared before reading, so no later text is gathered even if this read fails.
    m_TextTarget = ETextTarget::None;
    float values[3];
    if (Detail::ReadFloats(m_Text, values, 3) != 3)
    {
        Fail(std::string(m_TransformSeen ? "Errors in bone transform : "
                                         : "Errors in local transform : ") +
             (translation ? "translation" : "rotation"));
    }
    m_Text.clear();

    Math::TSrtTransform& destination = TransformTextDestination();
    if (translation)
    {
        destination.translation = Math::Vec3(values[0], values[1], values[2]);
    }
    else
    {
        // The angles about x, y and z in text order: R = Rz Ry Rx.
        destination.rotation = Math::Mat33::Rotation(values[1], values[0], values[2]);
    }
    destination.changed = true;
}

Math::TSrtTransform& TXMLSkeletonHandler::TransformTextDestination() const
{
    // Until the first Transform has ended, all translation and rotation text describes the object
    // transform.
    if (!m_TransformSeen)
    {
        return m_LocalTransform;
    }
    if (!m_PostureSeen)
    {
        Fail("Bone transform before Posture: the posture has no entry for it");
    }
    if (m_PostureCursor >= m_Posture.size())
    {
        Fail("More posture Bone elements than the BoneCount of Posture (" +
             std::to_string(m_Posture.size()) + ")");
    }
    // The cursor is checked above, so the index is within the posture's BoneCount.
    return m_Posture[m_PostureCursor];
}

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo
