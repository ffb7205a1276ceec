/*
 * Test handler that writes each SAX callback it receives as one text line, so a test can compare a
 * whole parse against a list of strings. Its using-declarations make TDefaultHandler's protected
 * helpers and locator public. Character data collects in m_Text and is written as a single 'text'
 * line only by the next start tag, end tag or end of document, so a run is recorded once however
 * the parser splits it. AllText and CharacterCalls keep every chunk and the chunk count for the
 * whole parse. ParseError runs TXmlUtility::Parse and reduces a std::runtime_error to its message.
 */
#ifndef QUARVO_TESTS_SYSTEM_XML_RECORDINGHANDLER_H
#define QUARVO_TESTS_SYSTEM_XML_RECORDINGHANDLER_H

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <xercesc/sax2/Attributes.hpp>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Testing
{

/// A handler that writes the events it receives as readable lines: "start Name a=1 b=2",
/// "text ..." (adjacent character chunks joined), "end Name". Tests can hook into startElement
/// through OnStart and into characters through OnCharacters.
class TRecordingHandler : public System::Xml::TDefaultHandler
{
public:
    using TDefaultHandler::Fail;
    using TDefaultHandler::FindAttributes;
    using TDefaultHandler::GetFloat;
    using TDefaultHandler::GetInteger;
    using TDefaultHandler::GetString;
    using TDefaultHandler::m_Locator;
    using TDefaultHandler::RequireString;
    using TDefaultHandler::ToInteger;

    void startElement(const XMLCh* const uri, const XMLCh* const localname,
                      const XMLCh* const qname, const xercesc::Attributes& attributes) override
    {
        // Flushing first keeps any text before this tag ahead of its start line.
        FlushText();
        std::string line = "start " + System::ToNarrow(qname);
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
        {
            line += " " + System::ToNarrow(attributes.getQName(i)) + "=" +
                    System::ToNarrow(attributes.getValue(i));
        }
        Events.push_back(line);
        // Names must arrive unsplit, with an empty namespace URI and a local name equal to the
        // qualified name, so 'max:Bone' stays whole. Otherwise an extra event makes the event
        // comparison fail.
        if (std::u16string(uri) != u"" || std::u16string(localname) != qname)
        {
            Events.push_back("unexpected names");
        }
        if (OnStart)
        {
            // The hook runs after the start line is recorded, so a hook that throws leaves 'start
            // Name ...' as the last event.
            OnStart(*this, std::u16string(qname), attributes);
        }
    }

    void endElement(const XMLCh* const, const XMLCh* const localname,
                    const XMLCh* const qname) override
    {
        FlushText();
        Events.push_back("end " + System::ToNarrow(qname));
        if (std::u16string(localname) != qname)
        {
            Events.push_back("unexpected names");
        }
    }

    // Adds the chunk to both buffers without writing an event; FlushText decides where the run
    // ends.
    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        ++CharacterCalls;
        m_Text.append(chars, length);
        AllText.append(chars, length);
        if (OnCharacters)
        {
            OnCharacters(*this);
        }
    }

    void endDocument() override
    {
        FlushText();
        Events.push_back("end of document");
    }

    std::vector<std::string> Events;
    std::u16string AllText;
    int CharacterCalls = 0;
    std::function<void(TRecordingHandler&, const std::u16string&, const xercesc::Attributes&)>
        OnStart;
    std::function<void(TRecordingHandler&)> OnCharacters;

private:
    void FlushText()
    {
        // An empty buffer writes nothing, so two tags in a row produce no 'text' line.
        if (!m_Text.empty())
        {
            Events.push_back("text " + System::ToNarrow(m_Text));
            m_Text.clear();
        }
    }

    std::u16string m_Text;
};

/// Parses `document` with `handler` and returns the error text, or "" when the parse succeeds.
inline std::string ParseError(std::istream& document, System::Xml::TDefaultHandler& handler)
{
    // Only std::runtime_error is turned into text; any other exception leaves this function.
    try
    {
        System::Xml::TXmlUtility::Parse(document, &handler);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return std::string();
}

inline std::string ParseError(const std::string& document, System::Xml::TDefaultHandler& handler)
{
    // Wraps the text in a stream so both overloads take the same path through Parse.
    std::istringstream stream(document);
    return ParseError(stream, handler);
}

} // namespace Testing
} // namespace Quarvo

#endif
