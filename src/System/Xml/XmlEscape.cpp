/*
 * Returns a copy of the text with &, <, > and " replaced by entity references, tab, newline and
 * carriage return by character references, and any other byte below 0x20 by '?'.
 */
#include <Quarvo/System/Xml/XmlEscape.h>

namespace Quarvo
{
namespace System
{
namespace Xml
{

std::string EscapeXml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        // Written as references so that attribute-value normalisation does not turn them into
        // spaces when the text is read back.
        case '\t':
            escaped += "&#9;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        default:
            // The cast keeps bytes from 0x80 up, such as UTF-8 sequences, unchanged; as a signed
            // char they would be negative and replaced.
            escaped += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return escaped;
}

} // namespace Xml
} // namespace System
} // namespace Quarvo
