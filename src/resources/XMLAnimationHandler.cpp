#include "resources/XMLAnimationHandler.h"

#include "System/StreamSize.h"
#include "resources/AnimationBinaryFormat.h"
#include "resources/AnimationText.h"
#include "resources/ElementName.h"
#include "resources/NumberText.h"

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

// The smallest element that can stand for a key or a bone, "<Key/>": a document cannot justify
// more keys and bones than its size holds such elements.
constexpr std::uint64_t MinimumElementSize = 6;

// Element names and the words of the error messages, indexed by the kind of value.
const char* const ValueElements[] = {"", "Translation", "Rotation", "Scale"};
const char* const ValueWords[] = {"", "translation", "rotation", "scale"};

/// The SAX handler of both animation formats, alive for one parse. A general animation is read
/// as an animation of one track: its section opens that track at once, where a skeletal
/// section waits for each bone's `Keys` element.
class TXMLAnimationHandler : public System::Xml::TDefaultHandler
{
public:
    /// `elementLimit` bounds the section's count and the sum of the key counts.
    TXMLAnimationHandler(const TXMLAnimationTarget& target, TXMLAnimationResult& result,
                         std::size_t elementLimit)
        : m_Target(target), m_General(target.IsGeneral()), m_Result(result),
          m_ElementLimit(elementLimit)
    {
    }

    TXMLAnimationHandler(const TXMLAnimationHandler&) = delete;
    TXMLAnimationHandler& operator=(const TXMLAnimationHandler&) = delete;

    void startElement(const XMLCh* const uri, const XMLCh* const localname,
                      const XMLCh* const qname, const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname,
                    const XMLCh* const qname) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endDocument() override;

private:
    enum class EValue
    {
        None,
        Translation,
        Rotation,
        Scale
    };

    void ReadVersion(const xercesc::Attributes& attributes);
    void StartSection(const xercesc::Attributes& attributes);
    void StartBone(const xercesc::Attributes& attributes);
    void StartValue(EValue value);
    void FinishValue();
    // Stores a value that has been read into the parts of a transform.
    static void StoreValue(EValue value, const float* numbers, Math::Vec3& translation,
                           Math::Quaternion& rotation, float& scale);
    // Whether `name` is the element of the value being read.
    bool IsPendingValue(const XMLCh* name) const
    {
        switch (m_Pending)
        {
        case EValue::Translation:
            return IsName(name, u"Translation");
        case EValue::Rotation:
            return IsName(name, u"Rotation");
        case EValue::Scale:
            return IsName(name, u"Scale");
        case EValue::None:
            break;
        }
        return false;
    }
    bool HasCurrentKey() const { return m_Track != nullptr && m_Current < m_Track->size(); }
    [[noreturn]] void FailNoCurrentKey(const char* element) const;
    void Finish();

    const char* SectionName() const
    {
        return m_General ? "TransformAnimations" : "SkeletalAnimations";
    }

    const TXMLAnimationTarget m_Target;
    const bool m_General;
    TXMLAnimationResult& m_Result;
    const std::size_t m_ElementLimit;
    bool m_InAnimations = false;
    bool m_Finished = false;
    bool m_InSection = false;
    bool m_VersionSeen = false;
    // The track that takes the key content (null until one is open), the bone it belongs to in a
    // skeletal document, and the next bone's index.
    TXMLAnimationTarget::TKeyList* m_Track = nullptr;
    std::size_t m_Bone = 0;
    std::size_t m_NextBone = 0;
    std::size_t m_KeysDeclared = 0;
    bool m_KeyOpen = false;
    std::size_t m_Current = 0;
    EValue m_Pending = EValue::None;
    std::u16string m_Text;
    std::string m_Scratch;
    // Notes wait for the end of the document, so that their times use the frame rate the
    // document declares wherever it declares it.
    std::vector<std::pair<std::u16string, int>> m_Notes;
};

void TXMLAnimationHandler::startElement(const XMLCh* const, const XMLCh* const,
                                        const XMLCh* const qname,
                                        const xercesc::Attributes& attributes)
{
    if (m_Finished)
    {
        return;
    }
    const EAnimationElement element = ClassifyElement(qname);
    if (element == EAnimationElement::VerUzurovud)
    {
        ReadVersion(attributes);
        return;
    }
    if (element == EAnimationElement::Animations)
    {
        m_InAnimations = true;
        return;
    }
    if (!m_InAnimations)
    {
        return;
    }
    switch (element)
    {
    case EAnimationElement::Key:
        if (!HasCurrentKey())
        {
            FailNoCurrentKey("Key");
        }
        m_KeyOpen = true;
        break;
    case EAnimationElement::Translation:
        StartValue(EValue::Translation);
        break;
    case EAnimationElement::Rotation:
        StartValue(EValue::Rotation);
        break;
    case EAnimationElement::Scale:
        StartValue(EValue::Scale);
        break;
    case EAnimationElement::TransformAnimations:
        if (m_General)
        {
            StartSection(attributes);
        }
        break;
    case EAnimationElement::SkeletalAnimations:
        if (!m_General)
        {
            StartSection(attributes);
        }
        break;
    case EAnimationElement::Keys:
        if (!m_General)
        {
            StartBone(attributes);
        }
        break;
    case EAnimationElement::Note:
    {
        const int frame = GetInteger(attributes, u"Frame");
        m_Notes.emplace_back(GetString(attributes, u"Value"), frame);
        break;
    }
    default:
        break;
    }
}

void TXMLAnimationHandler::endElement(const XMLCh* const, const XMLCh* const,
                                      const XMLCh* const qname)
{
    if (m_Finished)
    {
        return;
    }
    // Only the names that can matter in the current state are compared.
    if (IsPendingValue(qname))
    {
        FinishValue();
    }
    else if (m_KeyOpen && IsName(qname, u"Key"))
    {
        m_KeyOpen = false;
        // Keep every rotation of a track in the hemisphere of the track's first key, so that
        // interpolation between neighbours takes the short way round.
        TAnimationKey& key = (*m_Track)[m_Current];
        if (m_Current > 0 && Math::Dot(m_Track->front().rotation, key.rotation) < 0.0f)
        {
            key.rotation = -key.rotation;
        }
        ++m_Current;
    }
    else if (m_InAnimations && IsName(qname, u"Animations"))
    {
        Finish();
    }
}

void TXMLAnimationHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    if (m_Finished || m_Pending == EValue::None)
    {
        return;
    }
    m_Text.append(chars, length);
}

void TXMLAnimationHandler::endDocument()
{
    if (!m_Finished)
    {
        Finish();
    }
}

void TXMLAnimationHandler::ReadVersion(const xercesc::Attributes& attributes)
{
    if (!(std::fabs(GetFloat(attributes, u"Version") - 6.0f) < 0.00001f))
    {
        Fail(Detail::UnsupportedVersionMessage(System::ToNarrow(GetString(attributes, u"Version")),
                                               "6.0"));
    }
    if (!m_VersionSeen)
    {
        m_VersionSeen = true;
        m_Result.format.version = System::ToNarrow(GetString(attributes, u"Version"));
    }
}

void TXMLAnimationHandler::StartSection(const xercesc::Attributes& attributes)
{
    const char* const countName = m_General ? "FrameCount" : "BoneCount";
    const int count = GetInteger(attributes, m_General ? u"FrameCount" : u"BoneCount");
    const int frameRate = GetInteger(attributes, u"FrameRate");
    if (count < 0)
    {
        Fail(std::string(SectionName()) + " has a negative " + countName + ": " +
             std::to_string(count));
    }
    if (static_cast<std::size_t>(count) > m_ElementLimit)
    {
        Fail(std::string(SectionName()) + " has a " + countName + " of " + std::to_string(count) +
             ", more " + (m_General ? "keys" : "bones") + " than the document can hold");
    }
    const auto size = static_cast<std::size_t>(count);
    if (m_General)
    {
        // The one track opens with the section.
        m_Target.track->resize(size);
        m_Track = m_Target.track;
    }
    else
    {
        m_Target.names->resize(size);
        m_Target.lists->resize(size);
        m_Track = nullptr;
        m_NextBone = 0;
    }
    m_Result.frameRate = frameRate;
    m_InSection = true;
    m_KeyOpen = false;
    m_Current = 0;
}

void TXMLAnimationHandler::StartBone(const xercesc::Attributes& attributes)
{
    if (!m_InSection)
    {
        Fail("Keys element before SkeletalAnimations");
    }
    std::vector<std::u16string>& names = *m_Target.names;
    if (m_NextBone >= names.size())
    {
        Fail("Keys element beyond the BoneCount of " + std::to_string(names.size()) + " bones");
    }
    const char16_t* name = GetString(attributes, u"BoneName");
    const int count = GetInteger(attributes, u"KeyCount");
    if (count < 0)
    {
        Fail("Keys of bone '" + System::ToNarrow(name) +
             "' has a negative KeyCount: " + std::to_string(count));
    }
    if (static_cast<std::size_t>(count) > m_ElementLimit - m_KeysDeclared)
    {
        Fail("Keys of bone '" + System::ToNarrow(name) + "' has a KeyCount of " +
             std::to_string(count) + ", more keys than the document can hold");
    }
    m_KeysDeclared += static_cast<std::size_t>(count);
    m_Bone = m_NextBone++;
    names[m_Bone] = name;
    m_Track = &(*m_Target.lists)[m_Bone];
    m_Track->assign(static_cast<std::size_t>(count), TAnimationKey());
    m_KeyOpen = false;
    m_Current = 0;
}

void TXMLAnimationHandler::StartValue(EValue value)
{
    // Values before a skeletal document's bone section belong to its local transform.
    if ((m_General || m_InSection) && !HasCurrentKey())
    {
        FailNoCurrentKey(ValueElements[static_cast<int>(value)]);
    }
    m_Pending = value;
    m_Text.clear();
}

void TXMLAnimationHandler::FinishValue()
{
    const EValue value = m_Pending;
    m_Pending = EValue::None;
    // An empty element is an error like a short one: a value left out is written as no element.
    const std::size_t expected = (!m_General && value == EValue::Scale) ? 1 : 3;
    float numbers[3];
    if (ScanFloats(m_Text, numbers, expected, m_Scratch) != expected)
    {
        const char* const prefix = m_General     ? "Errors in general animation key : "
                                   : m_InSection ? "Errors in bone transform : "
                                                 : "Errors in local transform : ";
        Fail(std::string(prefix) + ValueWords[static_cast<int>(value)]);
    }
    if (!m_General && !m_InSection)
    {
        StoreValue(value, numbers, m_Result.localTranslation, m_Result.localRotation,
                   m_Result.localScale);
        return;
    }
    // The track may have changed since the value started, if a section was nested inside it.
    if (!HasCurrentKey())
    {
        FailNoCurrentKey(ValueElements[static_cast<int>(value)]);
    }
    TAnimationKey& key = (*m_Track)[m_Current];
    StoreValue(value, numbers, key.translation, key.rotation, key.scale);
}

void TXMLAnimationHandler::StoreValue(EValue value, const float* numbers, Math::Vec3& translation,
                                      Math::Quaternion& rotation, float& scale)
{
    switch (value)
    {
    case EValue::Translation:
        translation = Math::Vec3(numbers[0], numbers[1], numbers[2]);
        break;
    case EValue::Rotation:
        rotation = RotationFromAngles(numbers[0], numbers[1], numbers[2]);
        break;
    case EValue::Scale:
        scale = numbers[0];
        break;
    case EValue::None:
        break;
    }
}

void TXMLAnimationHandler::FailNoCurrentKey(const char* element) const
{
    if (!m_InSection)
    {
        Fail(std::string(element) + " element before " + SectionName());
    }
    if (m_General)
    {
        Fail(std::string(element) + " element beyond the FrameCount of " +
             std::to_string(m_Track->size()) + " keys");
    }
    if (m_Track == nullptr)
    {
        Fail(std::string(element) + " element before the first Keys element");
    }
    Fail(std::string(element) + " element beyond the KeyCount of " +
         std::to_string(m_Track->size()) + " keys of bone '" +
         System::ToNarrow((*m_Target.names)[m_Bone]) + "'");
}

void TXMLAnimationHandler::Finish()
{
    m_Finished = true;
    for (const auto& note : m_Notes)
    {
        m_Target.tags[note.first].push_back(FrameTime(note.second, m_Result.frameRate));
    }
    m_Notes.clear();
}

} // namespace

void ReadXMLAnimation(std::istream& stream, const TXMLAnimationTarget& target,
                      TXMLAnimationResult& result)
{
    std::uint64_t size = 0;
    if (System::Detail::MeasureRemaining(stream, size))
    {
        TXMLAnimationHandler handler(target, result, size / MinimumElementSize);
        System::Xml::TXmlUtility::Parse(stream, &handler);
    }
    else
    {
        // The element limit needs the document's size, which only reading it tells here.
        std::istringstream document(std::string(std::istreambuf_iterator<char>(stream), {}));
        TXMLAnimationHandler handler(target, result, document.str().size() / MinimumElementSize);
        System::Xml::TXmlUtility::Parse(document, &handler);
    }
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
