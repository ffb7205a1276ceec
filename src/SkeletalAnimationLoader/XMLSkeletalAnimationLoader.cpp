#include <Quarvo/Resource/SkeletalAnimationLoader/XMLSkeletalAnimationLoader.h>

#include "core/RethrowLog.h"
#include "resources/AnimationBinaryFormat.h"
#include "resources/AnimationText.h"

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <cmath>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

namespace
{

// The smallest element that can stand for a key or a bone, "<Key/>": a document cannot justify
// more keys and bones than its size holds such elements.
constexpr std::uint64_t MinimumElementSize = 6;

// Element names and the words of the error messages, indexed by the kind of value.
const char* const ValueElements[] = {"", "Translation", "Rotation", "Scale"};
const char* const ValueWords[] = {"", "translation", "rotation", "scale"};

} // namespace

TXMLSkeletalAnimationLoader::TXMLSkeletalAnimationLoader()
{
    AddExtension("san.xml");
}

TXMLSkeletalAnimationLoader::~TXMLSkeletalAnimationLoader() = default;

void TXMLSkeletalAnimationLoader::LoadStream(std::istream& stream, TBoneNames& names,
                                             TKeyLists& keys, TTagTable& tags)
{
    Cleanup();
    // Nothing of an earlier document may show through: what this one leaves out is the identity
    // local transform, and without SkeletalAnimations there is no frame rate.
    m_LocalTranslation = Math::Vec3();
    m_LocalRotation = Math::Quaternion();
    m_LocalScale = 1.0f;
    m_FrameRate = 0;
    try
    {
        std::uint64_t size = 0;
        if (Detail::MeasureRemaining(stream, size))
        {
            TXMLSkeletalAnimationHandler handler(*this, names, keys, tags,
                                                 size / MinimumElementSize);
            System::Xml::TXmlUtility::Parse(stream, &handler);
        }
        else
        {
            // The element limit needs the document's size, which only reading it tells here.
            std::istringstream document(std::string(std::istreambuf_iterator<char>(stream), {}));
            TXMLSkeletalAnimationHandler handler(*this, names, keys, tags,
                                                 document.str().size() / MinimumElementSize);
            System::Xml::TXmlUtility::Parse(document, &handler);
        }
    }
    catch (const std::exception& e)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, e);
        Cleanup();
        throw std::runtime_error(std::string("Error in loading skeletal animation : ") + e.what());
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        Cleanup();
        throw std::runtime_error("Error in loading skeletal animation");
    }
}

TXMLSkeletalAnimationHandler::TXMLSkeletalAnimationHandler(
    TSkeletalAnimationLoader& loader, TSkeletalAnimationLoader::TBoneNames& names,
    TSkeletalAnimationLoader::TKeyLists& keys, TSkeletalAnimationLoader::TTagTable& tags,
    std::size_t elementLimit)
    : m_Loader(loader), m_Names(names), m_Keys(keys), m_Tags(tags), m_ElementLimit(elementLimit)
{
}

TXMLSkeletalAnimationHandler::~TXMLSkeletalAnimationHandler() = default;

void TXMLSkeletalAnimationHandler::startElement(const XMLCh* const, const XMLCh* const,
                                                const XMLCh* const qname,
                                                const xercesc::Attributes& attributes)
{
    if (m_Finished)
    {
        return;
    }
    using Detail::EAnimationElement;
    const EAnimationElement element = Detail::ClassifyElement(qname);
    if (element == EAnimationElement::VerUzurovud)
    {
        if (!(std::fabs(GetFloat(attributes, u"Version") - 6.0f) < 0.00001f))
        {
            Fail("File version is not supported");
        }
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
    case EAnimationElement::Keys:
        StartBone(attributes);
        break;
    case EAnimationElement::SkeletalAnimations:
        StartSection(attributes);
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

void TXMLSkeletalAnimationHandler::endElement(const XMLCh* const, const XMLCh* const,
                                              const XMLCh* const qname)
{
    if (m_Finished)
    {
        return;
    }
    using Detail::EAnimationElement;
    const EAnimationElement element = Detail::ClassifyElement(qname);
    if ((m_Pending == EValue::Translation && element == EAnimationElement::Translation) ||
        (m_Pending == EValue::Rotation && element == EAnimationElement::Rotation) ||
        (m_Pending == EValue::Scale && element == EAnimationElement::Scale))
    {
        FinishValue();
    }
    else if (m_KeyOpen && element == EAnimationElement::Key)
    {
        m_KeyOpen = false;
        // Keep every rotation of a bone in the hemisphere of that bone's first key, so that
        // interpolation between neighbours takes the short way round.
        TSkeletalAnimationLoader::TKeyList& list = m_Keys[m_Bone];
        TAnimationKey& key = list[m_Current];
        if (m_Current > 0 && Math::Dot(list.front().rotation, key.rotation) < 0.0f)
        {
            key.rotation = -key.rotation;
        }
        ++m_Current;
    }
    else if (m_InAnimations && element == EAnimationElement::Animations)
    {
        Finish();
    }
}

void TXMLSkeletalAnimationHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    if (m_Finished || m_Pending == EValue::None)
    {
        return;
    }
    m_Text.append(chars, length);
}

void TXMLSkeletalAnimationHandler::endDocument()
{
    if (!m_Finished)
    {
        Finish();
    }
}

void TXMLSkeletalAnimationHandler::StartSection(const xercesc::Attributes& attributes)
{
    const int boneCount = GetInteger(attributes, u"BoneCount");
    const int frameRate = GetInteger(attributes, u"FrameRate");
    if (boneCount < 0)
    {
        Fail("SkeletalAnimations has a negative BoneCount: " + std::to_string(boneCount));
    }
    if (static_cast<std::size_t>(boneCount) > m_ElementLimit)
    {
        Fail("SkeletalAnimations has a BoneCount of " + std::to_string(boneCount) +
             ", more bones than the document can hold");
    }
    m_Loader.SetFrameRate(frameRate);
    m_Names.resize(static_cast<std::size_t>(boneCount));
    m_Keys.resize(static_cast<std::size_t>(boneCount));
    m_InBoneSection = true;
    m_HasBone = false;
    m_NextBone = 0;
    m_KeyOpen = false;
    m_Current = 0;
}

void TXMLSkeletalAnimationHandler::StartBone(const xercesc::Attributes& attributes)
{
    if (!m_InBoneSection)
    {
        Fail("Keys element before SkeletalAnimations");
    }
    if (m_NextBone >= m_Names.size())
    {
        Fail("Keys element beyond the BoneCount of " + std::to_string(m_Names.size()) + " bones");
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
    m_Names[m_Bone] = name;
    m_Keys[m_Bone].assign(static_cast<std::size_t>(count), TAnimationKey());
    m_HasBone = true;
    m_KeyOpen = false;
    m_Current = 0;
}

void TXMLSkeletalAnimationHandler::StartValue(EValue value)
{
    if (m_InBoneSection)
    {
        if (!HasCurrentKey())
        {
            FailNoCurrentKey(ValueElements[static_cast<int>(value)]);
        }
    }
    m_Pending = value;
    m_Text.clear();
}

void TXMLSkeletalAnimationHandler::FinishValue()
{
    const EValue value = m_Pending;
    m_Pending = EValue::None;
    // An empty element is an error like a short one: a value left out is written as no element.
    const std::size_t expected = value == EValue::Scale ? 1 : 3;
    float numbers[3];
    if (Detail::ScanFloats(m_Text, numbers, expected, m_Scratch) != expected)
    {
        Fail(std::string(m_InBoneSection ? "Errors in bone transform : "
                                         : "Errors in local transform : ") +
             ValueWords[static_cast<int>(value)]);
    }
    if (!m_InBoneSection)
    {
        switch (value)
        {
        case EValue::Translation:
            m_Loader.SetLocalTranslation(Math::Vec3(numbers[0], numbers[1], numbers[2]));
            break;
        case EValue::Rotation:
            m_Loader.SetLocalRotation(
                Detail::RotationFromAngles(numbers[0], numbers[1], numbers[2]));
            break;
        case EValue::Scale:
            m_Loader.SetLocalScale(numbers[0]);
            break;
        case EValue::None:
            break;
        }
        return;
    }
    // The lists may have changed since the value started, if a section was nested inside it.
    if (!HasCurrentKey())
    {
        FailNoCurrentKey(ValueElements[static_cast<int>(value)]);
    }
    TAnimationKey& key = m_Keys[m_Bone][m_Current];
    switch (value)
    {
    case EValue::Translation:
        key.translation = Math::Vec3(numbers[0], numbers[1], numbers[2]);
        break;
    case EValue::Rotation:
        key.rotation = Detail::RotationFromAngles(numbers[0], numbers[1], numbers[2]);
        break;
    case EValue::Scale:
        key.scale = numbers[0];
        break;
    case EValue::None:
        break;
    }
}

void TXMLSkeletalAnimationHandler::FailNoCurrentKey(const char* element) const
{
    if (!m_InBoneSection)
    {
        Fail(std::string(element) + " element before SkeletalAnimations");
    }
    if (!m_HasBone)
    {
        Fail(std::string(element) + " element before the first Keys element");
    }
    Fail(std::string(element) + " element beyond the KeyCount of " +
         std::to_string(m_Keys[m_Bone].size()) + " keys of bone '" +
         System::ToNarrow(m_Names[m_Bone]) + "'");
}

void TXMLSkeletalAnimationHandler::Finish()
{
    m_Finished = true;
    const int frameRate = m_Loader.GetFrameRate();
    for (const auto& note : m_Notes)
    {
        m_Tags[note.first].push_back(Detail::FrameTime(note.second, frameRate));
    }
    m_Notes.clear();
}

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
