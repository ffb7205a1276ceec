#ifndef QUARVO_SYSTEM_XML_DEFAULTHANDLER_H
#define QUARVO_SYSTEM_XML_DEFAULTHANDLER_H

#include <Quarvo/Export.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>
#include <type_traits>

namespace Quarvo
{
namespace System
{
namespace Xml
{

static_assert(std::is_same_v<XMLCh, char16_t>,
              "the library hands parser strings out as char16_t: the parser must use char16_t");

namespace Detail
{
class TXmlEventForwarder;
}

/// Base of the library's SAX handlers. Derived handlers override the content events they need,
/// read attributes with the getters below and reject content with Fail (or by throwing
/// xercesc::SAXParseException themselves, located with m_Locator).
///
/// Well-formedness errors and recoverable errors both end the parse with the parser's exception;
/// warnings are ignored.
class QUARVO_API TDefaultHandler : public xercesc::DefaultHandler
{
public:
    /// A handler with no document; it makes sure the parser library is initialised, so that its
    /// exceptions can be built even before the first parse.
    TDefaultHandler();
    ~TDefaultHandler() override;

    /// Keeps `locator` (null outside a parse) for the located exceptions of derived handlers.
    void setDocumentLocator(const xercesc::Locator* const locator) override;

    /// Rethrows `exception`: a recoverable error is still an error in the library's formats.
    void error(const xercesc::SAXParseException& exception) override;

    /// Rethrows `exception`, which ends the parse.
    void fatalError(const xercesc::SAXParseException& exception) override;

protected:
    /// The value of the attribute `name` (a qualified name, compared exactly) of the element being
    /// started, as a null-terminated string that stays valid as long as `attributes` does. A
    /// missing attribute fails the parse with "Missing attribute 'name' in element 'element'";
    /// the element part is left out when the handler is not run by TXmlUtility::Parse, which is
    /// what tells it the element's name.
    const char16_t* GetString(const xercesc::Attributes& attributes, const char16_t* name) const;

    /// The attribute `name` read as a decimal int: an optional sign and digits, with surrounding
    /// blanks allowed. A missing attribute fails as in GetString; text that is not such a number
    /// or does not fit an int fails with "Attribute 'name' is not a valid integer: 'text'" (text
    /// longer than 64 characters is cut and ends in "...").
    int GetInteger(const xercesc::Attributes& attributes, const char16_t* name) const;

    /// The attribute `name` read as a decimal floating-point number (optional sign, digits,
    /// fraction, exponent), independent of the locale, with surrounding blanks allowed. Values
    /// too small for a float become zero or a subnormal (within the range of double); values that
    /// would round to a float infinity, infinities, NaN and anything else fail with
    /// "Attribute 'name' is not a valid number: 'text'", shortened as in GetInteger. A missing
    /// attribute fails as in GetString.
    float GetFloat(const xercesc::Attributes& attributes, const char16_t* name) const;

    /// The values of the attributes `names` (qualified names, compared exactly) of the element
    /// being started, found in one pass over its attributes: values[i] is that of names[i], null
    /// when the element has no such attribute. For an element whose attributes are read
    /// together; RequireString and ToInteger then give what GetString and GetInteger would.
    template <std::size_t N>
    static void FindAttributes(const xercesc::Attributes& attributes,
                               const char16_t* const (&names)[N], const char16_t* (&values)[N])
    {
        FindAttributes(attributes, names, values, N);
    }
    static void FindAttributes(const xercesc::Attributes& attributes, const char16_t* const* names,
                               const char16_t** values, std::size_t count);

    /// `value`, the attribute `name` found by FindAttributes; a null value fails as a missing
    /// attribute does in GetString.
    const char16_t* RequireString(const char16_t* name, const char16_t* value) const;

    /// `value`, the attribute `name` found by FindAttributes, read as GetInteger reads it, with
    /// its failures.
    int ToInteger(const char16_t* name, const char16_t* value) const;

    /// Throws xercesc::SAXParseException with the UTF-8 text `message`, located at the current
    /// document position (line and column 0 outside a parse).
    [[noreturn]] void Fail(const std::string& message) const;

    /// The parser's position in the document during a parse, null otherwise.
    const xercesc::Locator* m_Locator = nullptr;

private:
    friend class Detail::TXmlEventForwarder;

    [[noreturn]] void FailMalformed(const char16_t* name, const char16_t* value,
                                    const char* expected) const;

    // Name of the element TXmlUtility::Parse is starting, for the messages of the getters, set
    // for the time of the startElement call only (when the getters can be used); null when the
    // handler is driven some other way.
    const char16_t* m_CurrentElement = nullptr;
};

} // namespace Xml
} // namespace System
} // namespace Quarvo

#endif
