#ifndef QUARVO_SRC_RESOURCES_XMLWRITING_H
#define QUARVO_SRC_RESOURCES_XMLWRITING_H

#include <Quarvo/System/StringConversion.h>

#include <ostream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Appends the UTF-8 form of `text` as XML character data: '&', '<', '>' and '"' become entity
/// references, and a carriage return a character reference, because the parser would otherwise
/// turn it into a line feed.
void AppendEscapedText(std::string& out, const std::u16string& text);

/// Appends the UTF-8 form of `text` for a double-quoted attribute value: as AppendEscapedText,
/// and tabs and line feeds become character references too, because the parser would otherwise
/// turn them into blanks.
void AppendEscapedAttribute(std::string& out, const std::u16string& text);

/// Writes `elements` and everything below them as XML: per element its start tag with the
/// attributes (names as they are, values escaped), its escaped value, its child elements without a
/// line break before them, and its end tag followed by a line break. Nothing is indented. Works for
/// any element family that offers GetName, GetValue, GetAttributes (with GetName and GetValue) and
/// GetElements; null entries are skipped. The tree is walked without recursion, so its depth is not
/// limited by the stack.
template <class TElement>
void WriteElementTree(std::ostream& stream, const std::vector<TElement*>& elements)
{
    struct TFrame
    {
        const std::vector<TElement*>* list;
        std::size_t next;
        const TElement* owner;
    };
    std::vector<TFrame> open{{&elements, 0, nullptr}};
    std::string text;
    while (!open.empty())
    {
        TFrame& frame = open.back();
        if (frame.next == frame.list->size())
        {
            const TElement* owner = frame.owner;
            open.pop_back();
            if (owner != nullptr)
            {
                text = "</";
                text += System::ToNarrow(owner->GetName());
                text += ">\n";
                stream << text;
            }
            continue;
        }
        const TElement* element = (*frame.list)[frame.next++];
        if (element == nullptr)
        {
            continue;
        }
        text = "<";
        text += System::ToNarrow(element->GetName());
        for (const auto* attribute : element->GetAttributes())
        {
            if (attribute == nullptr)
            {
                continue;
            }
            text += ' ';
            text += System::ToNarrow(attribute->GetName());
            text += "=\"";
            AppendEscapedAttribute(text, attribute->GetValue());
            text += '"';
        }
        text += '>';
        AppendEscapedText(text, element->GetValue());
        if (element->GetElements().empty())
        {
            text += "</";
            text += System::ToNarrow(element->GetName());
            text += ">\n";
            stream << text;
        }
        else
        {
            stream << text;
            open.push_back({&element->GetElements(), 0, element});
        }
    }
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
