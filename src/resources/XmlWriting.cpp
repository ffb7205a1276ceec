#include "resources/XmlWriting.h"

#include <Quarvo/System/StringConversion.h>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

// Every character replaced here is ASCII, and no byte of a multi-byte UTF-8 sequence is, so the
// narrow text can be scanned byte by byte.
void AppendEscaped(std::string& out, const std::u16string& text, bool attribute)
{
    const std::string narrow = System::ToNarrow(text);
    for (const char c : narrow)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
            break;
        }
    }
}

} // namespace

void AppendEscapedText(std::string& out, const std::u16string& text)
{
    AppendEscaped(out, text, false);
}

void AppendEscapedAttribute(std::string& out, const std::u16string& text)
{
    AppendEscaped(out, text, true);
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
