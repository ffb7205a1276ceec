#include <Quarvo/System/Xml/DefaultHandler.h>

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace Quarvo
{
namespace System
{
namespace Xml
{

namespace
{

// Long enough for any number a format could hold, short enough to keep messages readable when a
// file puts something else into a numeric attribute.
constexpr std::size_t QuotedValueLimit = 64;

std::string Quote(const char16_t* text)
{
    std::u16string value(text);
    if (value.size() > QuotedValueLimit)
    {
        value.resize(QuotedValueLimit);
        return "'" + ToNarrow(value) + "...'";
    }
    return "'" + ToNarrow(value) + "'";
}

// Whether the null-terminated names are equal; stops at the first difference.
bool SameName(const char16_t* a, const char16_t* b)
{
    while (*a == *b && *a != u'\0')
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool IsXmlBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The text of a number without surrounding blanks and without a leading '+' (which
// std::from_chars does not take). False when the '+' is followed by another sign.
bool NumberView(const char16_t* value, std::u16string_view& view)
{
    view = value;
    while (!view.empty() && IsXmlBlank(view.front()))
    {
        view.remove_prefix(1);
    }
    while (!view.empty() && IsXmlBlank(view.back()))
    {
        view.remove_suffix(1);
    }
    if (!view.empty() && view.front() == u'+')
    {
        view.remove_prefix(1);
        if (!view.empty() && (view.front() == u'+' || view.front() == u'-'))
        {
            return false;
        }
    }
    return true;
}

// The ASCII text of NumberView. Fails (returns false) on characters outside ASCII, which no
// number contains, and where NumberView fails.
bool ToNumberText(const char16_t* value, std::string& text)
{
    std::u16string_view view;
    if (!NumberView(value, view))
    {
        return false;
    }
    text.clear();
    for (const char16_t c : view)
    {
        if (c >= 0x80)
        {
            return false;
        }
        text += static_cast<char>(c);
    }
    return !text.empty();
}

// Reads the text as std::from_chars takes an int from ToNumberText, straight from the parser's
// string: an optional '-', then decimal digits only, within the range of int.
bool ParseInteger(const char16_t* value, int& result)
{
    std::u16string_view view;
    if (!NumberView(value, view))
    {
        return false;
    }
    const bool negative = !view.empty() && view.front() == u'-';
    if (negative)
    {
        view.remove_prefix(1);
    }
    if (view.empty())
    {
        return false;
    }
    // One more than the largest int magnitude: the magnitude of its smallest value.
    constexpr std::int64_t Limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (const char16_t c : view)
    {
        if (c < u'0' || c > u'9')
        {
            return false;
        }
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > Limit)
        {
            return false;
        }
    }
    if (!negative && magnitude == Limit)
    {
        return false;
    }
    result = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace

TDefaultHandler::TDefaultHandler()
{
    TXmlUtility::Initialize();
}

TDefaultHandler::~TDefaultHandler() = default;

void TDefaultHandler::setDocumentLocator(const xercesc::Locator* const locator)
{
    m_Locator = locator;
}

void TDefaultHandler::error(const xercesc::SAXParseException& exception)
{
    throw exception;
}

void TDefaultHandler::fatalError(const xercesc::SAXParseException& exception)
{
    throw exception;
}

const char16_t* TDefaultHandler::GetString(const xercesc::Attributes& attributes,
                                           const char16_t* name) const
{
    return RequireString(name, attributes.getValue(name));
}

int TDefaultHandler::GetInteger(const xercesc::Attributes& attributes, const char16_t* name) const
{
    return ToInteger(name, GetString(attributes, name));
}

void TDefaultHandler::FindAttributes(const xercesc::Attributes& attributes,
                                     const char16_t* const* names, const char16_t** values,
                                     std::size_t count)
{
    std::fill(values, values + count, nullptr);
    const XMLSize_t length = attributes.getLength();
    for (XMLSize_t i = 0; i < length; ++i)
    {
        const char16_t* const qname = attributes.getQName(i);
        for (std::size_t k = 0; k < count; ++k)
        {
            // A document cannot repeat an attribute: the first match is the only one.
            if (values[k] == nullptr && SameName(qname, names[k]))
            {
                values[k] = attributes.getValue(i);
                break;
            }
        }
    }
}

const char16_t* TDefaultHandler::RequireString(const char16_t* name, const char16_t* value) const
{
    if (value == nullptr)
    {
        std::string message = "Missing attribute '" + ToNarrow(name) + "'";
        if (m_CurrentElement != nullptr)
        {
            message += " in element '" + ToNarrow(std::u16string(m_CurrentElement)) + "'";
        }
        Fail(message);
    }
    return value;
}

int TDefaultHandler::ToInteger(const char16_t* name, const char16_t* value) const
{
    value = RequireString(name, value);
    int result = 0;
    if (ParseInteger(value, result))
    {
        return result;
    }
    FailMalformed(name, value, "integer");
}

float TDefaultHandler::GetFloat(const xercesc::Attributes& attributes, const char16_t* name) const
{
    const char16_t* value = GetString(attributes, name);
    std::string text;
    if (ToNumberText(value, text))
    {
        // Read as double so that a value below the float range can still round to zero or a
        // subnormal instead of failing; only the top of the float range is an error. The limit
        // is the midpoint between FLT_MAX and the next power of two: anything from there up would
        // round to infinity.
        constexpr double FloatLimit = 0x1.ffffffp127;
        const char* end = text.data() + text.size();
        double result = 0.0;
        const std::from_chars_result parsed =
            std::from_chars(text.data(), end, result, std::chars_format::general);
        if (parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(result) &&
            std::fabs(result) < FloatLimit)
        {
            return static_cast<float>(result);
        }
    }
    FailMalformed(name, value, "number");
}

void TDefaultHandler::Fail(const std::string& message) const
{
    const std::u16string text = ToWide(message);
    if (m_Locator != nullptr)
    {
        throw xercesc::SAXParseException(text.c_str(), *m_Locator);
    }
    throw xercesc::SAXParseException(text.c_str(), nullptr, nullptr, 0, 0);
}

void TDefaultHandler::FailMalformed(const char16_t* name, const char16_t* value,
                                    const char* expected) const
{
    Fail("Attribute '" + ToNarrow(name) + "' is not a valid " + expected + ": " + Quote(value));
}

} // namespace Xml
} // namespace System
} // namespace Quarvo
