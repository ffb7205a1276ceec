#include <Quarvo/Resource/GeneralAnimationLoader/XMLGeneralAnimationLoader.h>

#include "core/RethrowLog.h"
#include "resources/AnimationBinaryFormat.h"
#include "resources/AnimationText.h"

#include <Quarvo/System/Xml/XmlUtility.h>

#include <cmath>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

namespace
{

// The smallest element that can stand for a key, "<Key/>": a document cannot justify more keys
// than its size holds such elements.
constexpr std::uint64_t MinimumKeyElementSize = 6;

// Element names and the words of the error messages, indexed by the kind of value.
const char* const ValueElements[] = {"", "Translation", "Rotation", "Scale"};
const char* const ValueWords[] = {"", "translation", "rotation", "scale"};

} // namespace

TXMLGeneralAnimationLoader::TXMLGeneralAnimationLoader()
{
    AddExtension("gan.xml");
}

TXMLGeneralAnimationLoader::~TXMLGeneralAnimationLoader() = default;

void TXMLGeneralAnimationLoader::LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags)
{
    Cleanup();
    // Nothing of an earlier document may show through: a document without TransformAnimations
    // has no frame rate.
    m_FrameRate = 0;
    try
    {
        std::uint64_t size = 0;
        if (Detail::MeasureRemaining(stream, size))
        {
            TXMLGeneralAnimationHandler handler(*this, keys, tags, size / MinimumKeyElementSize);
            System::Xml::TXmlUtility::Parse(stream, &handler);
        }
        else
        {
            // The key limit needs the document's size, which only reading it tells here.
            std::istringstream document(std::string(std::istreambuf_iterator<char>(stream), {}));
            TXMLGeneralAnimationHandler handler(*this, keys, tags,
                                                document.str().size() / MinimumKeyElementSize);
            System::Xml::TXmlUtility::Parse(document, &handler);
        }
    }
    catch (const std::exception& e)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, e);
        Cleanup();
        throw std::runtime_error(std::string("Error in loading general animation : ") + e.what());
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        Cleanup();
        throw std::runtime_error("Error in loading general animation");
    }
}

TXMLGeneralAnimationHandler::TXMLGeneralAnimationHandler(TGeneralAnimationLoader& loader,
                                                         TGeneralAnimationLoader::TKeyList& keys,
                                                         TGeneralAnimationLoader::TTagTable& tags,
                                                         std::size_t keyLimit)
    : m_Loader(loader), m_Keys(keys), m_Tags(tags), m_KeyLimit(keyLimit)
{
}

TXMLGeneralAnimationHandler::~TXMLGeneralAnimationHandler() = default;

void TXMLGeneralAnimationHandler::startElement(const XMLCh* const, const XMLCh* const,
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
    case EAnimationElement::TransformAnimations:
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

void TXMLGeneralAnimationHandler::endElement(const XMLCh* const, const XMLCh* const,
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
        // Keep every rotation in the first key's hemisphere, so that interpolation between
        // neighbours takes the short way round.
        TAnimationKey& key = m_Keys[m_Current];
        if (m_Current > 0 && Math::Dot(m_Keys.front().rotation, key.rotation) < 0.0f)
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

void TXMLGeneralAnimationHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    if (m_Finished || m_Pending == EValue::None)
    {
        return;
    }
    m_Text.append(chars, length);
}

void TXMLGeneralAnimationHandler::endDocument()
{
    if (!m_Finished)
    {
        Finish();
    }
}

void TXMLGeneralAnimationHandler::StartSection(const xercesc::Attributes& attributes)
{
    const int count = GetInteger(attributes, u"FrameCount");
    const int frameRate = GetInteger(attributes, u"FrameRate");
    if (count < 0)
    {
        Fail("TransformAnimations has a negative FrameCount: " + std::to_string(count));
    }
    if (static_cast<std::size_t>(count) > m_KeyLimit)
    {
        Fail("TransformAnimations has a FrameCount of " + std::to_string(count) +
             ", more keys than the document can hold");
    }
    m_Keys.resize(static_cast<std::size_t>(count));
    m_Loader.SetFrameRate(frameRate);
    m_HasSection = true;
    m_KeyOpen = false;
    m_Current = 0;
}

void TXMLGeneralAnimationHandler::StartValue(EValue value)
{
    if (!HasCurrentKey())
    {
        FailNoCurrentKey(ValueElements[static_cast<int>(value)]);
    }
    m_Pending = value;
    m_Text.clear();
}

void TXMLGeneralAnimationHandler::FinishValue()
{
    const EValue value = m_Pending;
    m_Pending = EValue::None;
    // An empty element is an error like a short one: a value left out is written as no element.
    float numbers[3];
    if (Detail::ScanFloats(m_Text, numbers, 3, m_Scratch) != 3)
    {
        Fail(std::string("Errors in general animation key : ") +
             ValueWords[static_cast<int>(value)]);
    }
    // The list may have changed since the value started, if a section was nested inside it.
    if (!HasCurrentKey())
    {
        FailNoCurrentKey(ValueElements[static_cast<int>(value)]);
    }
    TAnimationKey& key = m_Keys[m_Current];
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

void TXMLGeneralAnimationHandler::FailNoCurrentKey(const char* element) const
{
    if (!m_HasSection)
    {
        Fail(std::string(element) + " element before TransformAnimations");
    }
    Fail(std::string(element) + " element beyond the FrameCount of " +
         std::to_string(m_Keys.size()) + " keys");
}

void TXMLGeneralAnimationHandler::Finish()
{
    m_Finished = true;
    const int frameRate = m_Loader.GetFrameRate();
    for (const auto& note : m_Notes)
    {
        m_Tags[note.first].push_back(Detail::FrameTime(note.second, frameRate));
    }
    m_Notes.clear();
}

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
