#include <Quarvo/System/Xml/XmlUtility.h>

#include "System/StreamSize.h"

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/DeclHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace Quarvo
{
namespace System
{
namespace Xml
{

namespace
{

// None of the library's formats uses entities beyond the predefined ones (which Xerces does not
// count), and declarations are refused anyway; the limit only matters if that check is ever
// bypassed.
constexpr XMLSize_t EntityExpansionLimit = 100;

// The parser keeps a whole attribute value, comment or other construct in memory before it says
// anything about it, and a whole tag before it reports the element; the input is refused once
// one of them grows past these sizes, so that a hostile document cannot make it take gigabytes.
constexpr std::uint64_t MiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t RunLimit = 16 * MiB;
constexpr std::uint64_t TagLimit = 64 * MiB;
// Deeper nesting than any of the library's formats needs by far; it bounds the handlers' stacks.
constexpr unsigned int NestingLimit = 10000;

std::string Narrow(const XMLCh* text)
{
    return text == nullptr ? std::string() : ToNarrow(std::u16string(text));
}

// Follows the document's bytes as they are handed to the parser, just far enough to know the
// size of the construct being read: text between tags, a tag and the attribute values in it,
// comments, CDATA sections, processing instructions and the document type declaration. It
// trusts the document to be well-formed; on one that is not, it may misjudge where a construct
// ends, but the parser refuses such a document anyway. The bytes are taken as they come (UTF-8,
// or any encoding in which the markup characters are single bytes).
class TMarkupScanner
{
public:
    // Scans the next `size` bytes. Returns false when they make a construct break its limit;
    // GetBroken then names it.
    bool Feed(const unsigned char* bytes, std::size_t size)
    {
        const unsigned char* p = bytes;
        const unsigned char* const end = bytes + size;
        while (p != end && m_Broken == nullptr)
        {
            switch (m_State)
            {
            case EState::Text:
                m_Run += Span(p, end, '<');
                if (Check(m_Run, RunLimit, "A text run") && p != end)
                {
                    ++p;
                    m_State = EState::Open;
                    m_Run = 0;
                }
                break;
            case EState::Tag:
                ScanTag(p, end);
                break;
            case EState::Value:
            {
                const std::uint64_t length = Span(p, end, m_Quote);
                m_Run += length;
                m_Tag += length;
                if (Check(m_Run, RunLimit, "An attribute value") &&
                    Check(m_Tag, TagLimit, "A tag") && p != end)
                {
                    ++p;
                    ++m_Tag;
                    m_State = EState::Tag;
                }
                break;
            }
            default:
                Step(*p++);
                break;
            }
        }
        return m_Broken == nullptr;
    }

    // What broke its limit: "<construct> is longer than the limit of ...".
    std::string GetBroken() const
    {
        if (m_Broken == nullptr)
        {
            return std::string();
        }
        return std::string(m_Broken) + " is longer than the limit of " +
               std::to_string(m_BrokenLimit / MiB) + " MiB (" + std::to_string(m_BrokenLimit) +
               " bytes)";
    }

private:
    enum class EState : unsigned char
    {
        Text,        // between tags
        Open,        // after '<'
        Tag,         // in a start or end tag, outside attribute values
        Value,       // in a quoted attribute value
        Bang,        // after "<!"
        BangDash,    // after "<!-"
        CDataOpen,   // in "<![CDATA["
        Comment,     // after "<!--"
        CData,       // after "<![CDATA["
        Instruction, // after "<?"
        Declaration, // in "<!DOCTYPE" or another declaration
        DeclarationValue
    };

    // Moves `p` to the first `stop` byte, or to `end`; returns the number of bytes passed.
    static std::uint64_t Span(const unsigned char*& p, const unsigned char* end, unsigned char stop)
    {
        const void* found = std::memchr(p, stop, static_cast<std::size_t>(end - p));
        const unsigned char* const until =
            found != nullptr ? static_cast<const unsigned char*>(found) : end;
        const auto length = static_cast<std::uint64_t>(until - p);
        p = until;
        return length;
    }

    // Records `what` as broken when `length` exceeds `limit`; returns whether it is within.
    bool Check(std::uint64_t length, std::uint64_t limit, const char* what)
    {
        if (length <= limit)
        {
            return true;
        }
        m_Broken = what;
        m_BrokenLimit = limit;
        return false;
    }

    void ScanTag(const unsigned char*& p, const unsigned char* end)
    {
        const unsigned char* q = p;
        while (q != end && *q != '"' && *q != '\'' && *q != '>')
        {
            ++q;
        }
        m_Tag += static_cast<std::uint64_t>(q - p);
        p = q;
        if (!Check(m_Tag, TagLimit, "A tag") || p == end)
        {
            return;
        }
        if (*p == '>')
        {
            m_State = EState::Text;
        }
        else
        {
            m_Quote = *p;
            m_State = EState::Value;
        }
        m_Run = 0;
        ++m_Tag;
        ++p;
    }

    // The constructs that are rare in the library's documents, a byte at a time.
    void Step(unsigned char byte)
    {
        ++m_Run;
        switch (m_State)
        {
        case EState::Open:
            m_Match = 0;
            if (byte == '!')
            {
                m_State = EState::Bang;
            }
            else if (byte == '?')
            {
                m_State = EState::Instruction;
            }
            else
            {
                m_State = byte == '>' ? EState::Text : EState::Tag;
                m_Run = 0;
                m_Tag = 2;
            }
            return;
        case EState::Bang:
            if (byte == '-')
            {
                m_State = EState::BangDash;
            }
            else if (byte == '[')
            {
                m_State = EState::CDataOpen;
                m_Match = 1;
            }
            else
            {
                m_State = EState::Declaration;
                Declaration(byte);
            }
            return;
        case EState::BangDash:
            m_State = byte == '-' ? EState::Comment : EState::Declaration;
            return;
        case EState::CDataOpen:
        {
            static const char Opening[] = "[CDATA[";
            if (byte != static_cast<unsigned char>(Opening[m_Match]))
            {
                m_State = EState::Declaration;
                m_Match = 0;
            }
            else if (++m_Match == sizeof Opening - 1)
            {
                m_State = EState::CData;
                m_Match = 0;
            }
            return;
        }
        case EState::Comment:
            Closing(byte, '-', 2, "A comment");
            return;
        case EState::CData:
            Closing(byte, ']', 2, "A CDATA section");
            return;
        case EState::Instruction:
            Closing(byte, '?', 1, "A processing instruction");
            return;
        case EState::Declaration:
            Declaration(byte);
            return;
        case EState::DeclarationValue:
            if (byte == m_Quote)
            {
                m_State = EState::Declaration;
            }
            Check(m_Run, RunLimit, "A document type declaration");
            return;
        case EState::Text:
        case EState::Tag:
        case EState::Value:
            return;
        }
    }

    // In a declaration; m_Match counts the '[' open in it.
    void Declaration(unsigned char byte)
    {
        if (byte == '"' || byte == '\'')
        {
            m_Quote = byte;
            m_State = EState::DeclarationValue;
        }
        else if (byte == '[')
        {
            ++m_Match;
        }
        else if (byte == ']' && m_Match > 0)
        {
            --m_Match;
        }
        else if (byte == '>' && m_Match == 0)
        {
            m_State = EState::Text;
            m_Run = 0;
            return;
        }
        Check(m_Run, RunLimit, "A document type declaration");
    }

    // In a construct that ends with `count` times `mark`, then '>'; m_Match counts the marks
    // just seen.
    void Closing(unsigned char byte, unsigned char mark, unsigned int count, const char* what)
    {
        if (byte == '>' && m_Match >= count)
        {
            m_State = EState::Text;
            m_Run = 0;
            return;
        }
        m_Match = byte == mark ? std::min(m_Match + 1, count) : 0;
        Check(m_Run, RunLimit, what);
    }

    EState m_State = EState::Text;
    std::uint64_t m_Run = 0; // bytes of the current text run, value, comment, ...
    std::uint64_t m_Tag = 0; // bytes of the current tag
    unsigned char m_Quote = 0;
    unsigned int m_Match = 0;
    const char* m_Broken = nullptr;
    std::uint64_t m_BrokenLimit = 0;
};

// What the parse knows about the stream it reads, shared between Parse and the parser's input
// stream (which the parser owns and deletes on its own schedule).
struct TReadState
{
    explicit TReadState(std::istream& stream) : Stream(stream) {}

    std::istream& Stream;
    std::uint64_t BytesRead = 0;
    bool Ended = false;
    bool Failed = false;
    std::string FailureReason;
    TMarkupScanner Scanner;
    // Set when the input broke one of the size limits; the input then ends there.
    std::string LimitBroken;
    // A document no longer than the smallest limit cannot hold a construct that breaks one: when
    // the stream is known to be that short, its bytes are not scanned, and no more than the
    // measured size is read from it (so that a stream that grows meanwhile cannot slip past the
    // limits unscanned).
    bool Unscanned = false;
    std::uint64_t UnscannedSize = 0;
};

// Hands the parser the std::istream a chunk at a time. A failing stream must not throw through
// the parser (the stream's exception mask is the caller's choice), so a failure ends the input
// and is recorded for Parse to report.
class TStreamInputStream : public xercesc::BinInputStream
{
public:
    explicit TStreamInputStream(TReadState& state) : m_State(state) {}

    XMLFilePos curPos() const override { return m_State.BytesRead; }

    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        if (m_State.Ended || maxToRead == 0)
        {
            return 0;
        }
        XMLSize_t wanted = maxToRead;
        if (m_State.Unscanned)
        {
            wanted = static_cast<XMLSize_t>(
                std::min<std::uint64_t>(wanted, m_State.UnscannedSize - m_State.BytesRead));
            if (wanted == 0)
            {
                m_State.Ended = true;
                return 0;
            }
        }
        std::istream& stream = m_State.Stream;
        std::streamsize count = 0;
        try
        {
            stream.read(reinterpret_cast<char*>(toFill), static_cast<std::streamsize>(wanted));
            count = stream.gcount();
        }
        catch (const std::exception& exception)
        {
            // Reaching the end throws too when the caller asked for eofbit or failbit exceptions;
            // only a bad stream is a failure.
            count = stream.gcount();
            if (stream.bad() || !stream.eof())
            {
                Fail(exception.what());
            }
        }
        catch (...)
        {
            Fail("unknown exception");
        }
        if (!m_State.Failed && stream.bad())
        {
            Fail(std::string());
        }
        if (m_State.Failed)
        {
            m_State.Ended = true;
            return 0;
        }
        if (!m_State.Unscanned && !m_State.Scanner.Feed(toFill, static_cast<std::size_t>(count)))
        {
            // The construct is not passed on: the parser meets the end of the input inside it.
            m_State.LimitBroken = m_State.Scanner.GetBroken();
            m_State.Ended = true;
            return 0;
        }
        if (count < static_cast<std::streamsize>(wanted))
        {
            m_State.Ended = true;
        }
        m_State.BytesRead += static_cast<std::uint64_t>(count);
        return static_cast<XMLSize_t>(count);
    }

    const XMLCh* getContentType() const override { return nullptr; }

private:
    void Fail(const std::string& reason)
    {
        m_State.Failed = true;
        m_State.FailureReason = reason;
    }

    TReadState& m_State;
};

class TStreamInputSource : public xercesc::InputSource
{
public:
    explicit TStreamInputSource(TReadState& state) : m_State(state) {}

    xercesc::BinInputStream* makeStream() const override { return new TStreamInputStream(m_State); }

private:
    TReadState& m_State;
};

struct TPosition
{
    XMLFileLoc Line = 0;
    XMLFileLoc Column = 0;
};

struct TFailure
{
    std::string Message;
    TPosition Position;
};

std::string FormatError(const std::string& message, const TPosition& position)
{
    if (position.Line == 0)
    {
        return "XML parse error: " + message;
    }
    return "XML parse error at line " + std::to_string(position.Line) + ", column " +
           std::to_string(position.Column) + ": " + message;
}

std::string ReadFailureMessage(const std::string& reason)
{
    std::string message = "cannot read from the input stream";
    if (!reason.empty())
    {
        message += " (" + reason + ")";
    }
    return message;
}

void Configure(xercesc::SAX2XMLReader& reader, xercesc::SecurityManager& securityManager)
{
    using xercesc::XMLUni;
    // Without namespace processing Xerces leaves the local name empty; the forwarder passes the
    // qualified name in its place, so handlers see the name as written in both arguments.
    reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
    reader.setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader.setFeature(XMLUni::fgXercesDynamic, false);
    reader.setFeature(XMLUni::fgXercesSchema, false);
    reader.setFeature(XMLUni::fgXercesLoadSchema, false);
    // No outside resource is ever opened: no external DTD, and with default entity resolution
    // off and no entity resolver, external entities (files, URLs) fail instead of being read.
    reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader.setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader.setEntityResolver(nullptr);
    reader.setProperty(XMLUni::fgXercesSecurityManager, &securityManager);
    reader.setExitOnFirstFatalError(true);
}

} // namespace

namespace Detail
{

// Sits between the reader and the library's handler. It exists because the reader's position is
// gone once an exception has unwound through the parser (the parser resets its input on the
// way out), so the position of a handler's exception has to be taken while it is being thrown.
// It also turns the reader's empty local names into the qualified names, tells the handler which
// element its getters are reading, refuses entity declarations, and makes sure a fatal error ends
// the parse even if a derived handler's fatalError returns.
class TXmlEventForwarder : public xercesc::ContentHandler,
                           public xercesc::ErrorHandler,
                           public xercesc::DeclHandler
{
public:
    explicit TXmlEventForwarder(TDefaultHandler& handler) : m_Handler(handler) {}

    TXmlEventForwarder(const TXmlEventForwarder&) = delete;
    TXmlEventForwarder& operator=(const TXmlEventForwarder&) = delete;

    // The position of the last exception thrown by a handler call, or of the last error event.
    const TPosition& GetPosition() const { return m_Position; }

    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        Forward([&] { m_Handler.characters(chars, length); });
    }

    void endDocument() override
    {
        Forward([&] { m_Handler.endDocument(); });
    }

    void endElement(const XMLCh* const uri, const XMLCh* const, const XMLCh* const qname) override
    {
        --m_Depth;
        Forward([&] { m_Handler.endElement(uri, qname, qname); });
    }

    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override
    {
        Forward([&] { m_Handler.ignorableWhitespace(chars, length); });
    }

    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override
    {
        Forward([&] { m_Handler.processingInstruction(target, data); });
    }

    void setDocumentLocator(const xercesc::Locator* const locator) override
    {
        m_Locator = locator;
        Forward([&] { m_Handler.setDocumentLocator(locator); });
    }

    void startDocument() override
    {
        Forward([&] { m_Handler.startDocument(); });
    }

    void startElement(const XMLCh* const uri, const XMLCh* const, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override
    {
        if (++m_Depth > NestingLimit)
        {
            Refuse("Elements are nested deeper than the limit of " + std::to_string(NestingLimit) +
                   " levels");
        }
        // The name is only needed while the attributes can be read, that is during this call.
        m_Handler.m_CurrentElement = qname;
        try
        {
            Forward([&] { m_Handler.startElement(uri, qname, qname, attributes); });
        }
        catch (...)
        {
            m_Handler.m_CurrentElement = nullptr;
            throw;
        }
        m_Handler.m_CurrentElement = nullptr;
    }

    void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override
    {
        Forward([&] { m_Handler.startPrefixMapping(prefix, uri); });
    }

    void endPrefixMapping(const XMLCh* const prefix) override
    {
        Forward([&] { m_Handler.endPrefixMapping(prefix); });
    }

    void skippedEntity(const XMLCh* const name) override
    {
        Forward([&] { m_Handler.skippedEntity(name); });
    }

    void warning(const xercesc::SAXParseException& exception) override
    {
        Forward([&] { m_Handler.warning(exception); });
    }

    void error(const xercesc::SAXParseException& exception) override
    {
        NotePosition();
        Forward([&] { m_Handler.error(exception); });
    }

    void fatalError(const xercesc::SAXParseException& exception) override
    {
        NotePosition();
        Forward([&] { m_Handler.fatalError(exception); });
        throw exception;
    }

    void resetErrors() override { m_Handler.resetErrors(); }

    void elementDecl(const XMLCh* const, const XMLCh* const) override {}

    void attributeDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const,
                       const XMLCh* const, const XMLCh* const) override
    {
    }

    // Entities are the whole attack surface of a DTD (exponential and quadratic expansion,
    // external files), and the library's formats never declare any.
    void internalEntityDecl(const XMLCh* const name, const XMLCh* const) override
    {
        Refuse("Entity declarations are not allowed: '" + Narrow(name) + "'");
    }

    void externalEntityDecl(const XMLCh* const name, const XMLCh* const,
                            const XMLCh* const) override
    {
        Refuse("Entity declarations are not allowed: '" + Narrow(name) + "'");
    }

    // Called once the parse is over: the reader's locator dies with the reader.
    void Detach()
    {
        m_Locator = nullptr;
        m_Handler.setDocumentLocator(nullptr);
        m_Handler.m_CurrentElement = nullptr;
    }

private:
    template <class TCall>
    void Forward(TCall&& call)
    {
        try
        {
            call();
        }
        catch (...)
        {
            NotePosition();
            throw;
        }
    }

    void NotePosition()
    {
        if (m_Locator != nullptr)
        {
            m_Position.Line = m_Locator->getLineNumber();
            m_Position.Column = m_Locator->getColumnNumber();
        }
    }

    // Ends the parse with `text` at the current position.
    [[noreturn]] void Refuse(const std::string& text)
    {
        const std::u16string message = ToWide(text);
        if (m_Locator != nullptr)
        {
            throw xercesc::SAXParseException(message.c_str(), *m_Locator);
        }
        throw xercesc::SAXParseException(message.c_str(), nullptr, nullptr, 0, 0);
    }

    TDefaultHandler& m_Handler;
    const xercesc::Locator* m_Locator = nullptr;
    TPosition m_Position;
    unsigned int m_Depth = 0;
};

} // namespace Detail

void TXmlUtility::Initialize()
{
    // Xerces counts Initialize calls and is never terminated here: static objects of the library
    // or of its users may still build parser exceptions or hold parser strings while the process
    // exits, and a host that uses Xerces itself keeps its own Initialize/Terminate pairs balanced.
    // A throwing initialiser leaves the static unset, so a later call tries again.
    static const bool initialized = []
    {
        try
        {
            xercesc::XMLPlatformUtils::Initialize();
        }
        catch (const xercesc::XMLException& exception)
        {
            throw std::runtime_error("Cannot initialise the XML parser: " +
                                     Narrow(exception.getMessage()));
        }
        return true;
    }();
    static_cast<void>(initialized);
}

void TXmlUtility::Parse(std::istream& stream, TDefaultHandler* handler)
{
    if (handler == nullptr)
    {
        throw std::runtime_error(FormatError("no handler", TPosition()));
    }
    Initialize();
    // A stream that already failed (a file that did not open) reads as empty, which would hide
    // the real problem.
    if (stream.fail())
    {
        throw std::runtime_error(FormatError(ReadFailureMessage(std::string()), TPosition()));
    }

    TReadState input(stream);
    // Measuring seeks, which must not throw through here: streams that throw on failures are
    // scanned whatever their size.
    std::uint64_t size = 0;
    if (stream.exceptions() == std::ios::goodbit &&
        System::Detail::MeasureRemaining(stream, size) && size <= std::min(RunLimit, TagLimit))
    {
        input.Unscanned = true;
        input.UnscannedSize = size;
    }
    bool failed = false;
    TFailure failure;
    {
        // Declared before the reader, which keeps pointers to them until it is destroyed.
        xercesc::SecurityManager securityManager;
        securityManager.setEntityExpansionLimit(EntityExpansionLimit);
        Detail::TXmlEventForwarder forwarder(*handler);
        try
        {
            std::unique_ptr<xercesc::SAX2XMLReader> reader(
                xercesc::XMLReaderFactory::createXMLReader());
            Configure(*reader, securityManager);
            reader->setContentHandler(&forwarder);
            reader->setErrorHandler(&forwarder);
            reader->setDeclarationHandler(&forwarder);
            TStreamInputSource source(input);
            reader->parse(source);
        }
        catch (const xercesc::SAXParseException& exception)
        {
            failure.Message = Narrow(exception.getMessage());
            failure.Position = {exception.getLineNumber(), exception.getColumnNumber()};
            if (failure.Position.Line == 0)
            {
                failure.Position = forwarder.GetPosition();
            }
            failed = true;
        }
        catch (const xercesc::SAXException& exception)
        {
            failure = {Narrow(exception.getMessage()), forwarder.GetPosition()};
            failed = true;
        }
        catch (const xercesc::XMLException& exception)
        {
            failure = {Narrow(exception.getMessage()), forwarder.GetPosition()};
            failed = true;
        }
        catch (const xercesc::OutOfMemoryException&)
        {
            failure = {"out of memory", forwarder.GetPosition()};
            failed = true;
        }
        catch (const std::exception& exception)
        {
            failure = {exception.what(), forwarder.GetPosition()};
            failed = true;
        }
#if defined(__GLIBCXX__)
        catch (const abi::__forced_unwind&)
        {
            // Thread cancellation must keep unwinding.
            forwarder.Detach();
            throw;
        }
#endif
        catch (...)
        {
            failure = {"unknown exception", forwarder.GetPosition()};
            failed = true;
        }
        forwarder.Detach();
    }

    // A stream that breaks or holds nothing makes the parser complain about the document; the
    // stream's own problem is the more useful message.
    if (input.Failed)
    {
        throw std::runtime_error(
            FormatError(ReadFailureMessage(input.FailureReason), failure.Position));
    }
    // Refused even if the parser finished before it read that far.
    if (!input.LimitBroken.empty())
    {
        throw std::runtime_error(FormatError(input.LimitBroken, failure.Position));
    }
    if (failed && input.Ended && input.BytesRead == 0)
    {
        throw std::runtime_error(FormatError("the input stream is empty", TPosition()));
    }
    if (failed)
    {
        throw std::runtime_error(FormatError(failure.Message, failure.Position));
    }
}

} // namespace Xml
} // namespace System
} // namespace Quarvo
