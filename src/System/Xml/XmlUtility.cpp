#include <Quarvo/System/Xml/XmlUtility.h>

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

#include <cstdint>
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

std::string Narrow(const XMLCh* text)
{
    return text == nullptr ? std::string() : ToNarrow(std::u16string(text));
}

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
        std::istream& stream = m_State.Stream;
        std::streamsize count = 0;
        try
        {
            stream.read(reinterpret_cast<char*>(toFill), static_cast<std::streamsize>(maxToRead));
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
        if (count < static_cast<std::streamsize>(maxToRead))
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
        m_Handler.m_CurrentElement = qname;
        Forward([&] { m_Handler.startElement(uri, qname, qname, attributes); });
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
        RefuseEntity(name);
    }

    void externalEntityDecl(const XMLCh* const name, const XMLCh* const,
                            const XMLCh* const) override
    {
        RefuseEntity(name);
    }

    // Called once the parse is over: the reader's locator dies with the reader.
    void Detach()
    {
        m_Locator = nullptr;
        m_Handler.setDocumentLocator(nullptr);
        m_Handler.m_CurrentElement.clear();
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

    [[noreturn]] void RefuseEntity(const XMLCh* name)
    {
        const std::u16string message =
            ToWide("Entity declarations are not allowed: '" + Narrow(name) + "'");
        if (m_Locator != nullptr)
        {
            throw xercesc::SAXParseException(message.c_str(), *m_Locator);
        }
        throw xercesc::SAXParseException(message.c_str(), nullptr, nullptr, 0, 0);
    }

    TDefaultHandler& m_Handler;
    const xercesc::Locator* m_Locator = nullptr;
    TPosition m_Position;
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
