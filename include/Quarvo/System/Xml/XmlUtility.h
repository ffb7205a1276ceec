#ifndef QUARVO_SYSTEM_XML_XMLUTILITY_H
#define QUARVO_SYSTEM_XML_XMLUTILITY_H

#include <Quarvo/Export.h>

#include <istream>

namespace Quarvo
{
namespace System
{
namespace Xml
{

class TDefaultHandler;

/// Runs the parser library's SAX2 reader over a stream for the library's XML formats.
class QUARVO_API TXmlUtility
{
public:
    /// Parses the whole of `stream` and delivers the document's events to `handler`, returning
    /// after its end. The stream is read piece by piece as the parser needs it.
    ///
    /// What the handler sees:
    /// - content events (startDocument, startElement, characters, ...) and the error events; the
    ///   reader's lexical, DTD and declaration events are not passed on, and the handler is never
    ///   asked to resolve entities;
    /// - element and attribute names exactly as written: no namespace processing, the uri is
    ///   empty and `localname` equals `qname` (a prefix stays part of the name);
    /// - the text of one element possibly split over several `characters` calls;
    /// - its locator set before the document starts and reset to null when Parse returns.
    ///
    /// The reader trusts nothing in the document: no validation, no external DTD, no external
    /// entity or other resource is opened, documents that declare entities are refused, and
    /// entity expansion is bounded as a second line of defence. What the parser holds in memory
    /// is bounded too: an attribute value, a text run between tags, a comment, CDATA section,
    /// processing instruction or document type declaration longer than 16 MiB, a tag longer than
    /// 64 MiB, or elements nested more than 10,000 deep are refused ("<construct> is longer than
    /// the limit of 16 MiB (16777216 bytes)", "Elements are nested deeper than the limit of 10000
    /// levels").
    ///
    /// Every failure leaves as std::runtime_error with the text
    /// "XML parse error at line L, column C: <message>", or "XML parse error: <message>" when no
    /// position is known. The message is the parser's for malformed documents, the handler's for
    /// a SAXParseException or a std::exception it throws, "the input stream is empty" for a stream
    /// without a byte, and "cannot read from the input stream" (followed by " (<reason>)" when the
    /// stream threw) for a stream that fails; an exception of any other type thrown by the handler
    /// becomes "unknown exception".
    static void Parse(std::istream& stream, TDefaultHandler* handler);

    /// Initialises the parser library once per process; later calls do nothing. Parse and the
    /// TDefaultHandler constructor call it, so callers only need it to use the parser library
    /// directly. Throws std::runtime_error when the library cannot start.
    static void Initialize();
};

} // namespace Xml
} // namespace System
} // namespace Quarvo

#endif
