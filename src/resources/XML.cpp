/*
 * Holds an XML tree as elements that own their child elements and attributes through raw pointers,
 * and writes such a tree out as text. An element or attribute passed to AddElement or AddAttribute
 * belongs to the parent from then on, even when adding fails, and is deleted with it. Deleting and
 * writing both walk the tree with an explicit list rather than by recursion. Names are written
 * narrowed as they are, while values go through the escaping helpers.
 */
#include <Quarvo/Resource/resources/XML.h>

#include "resources/XmlWriting.h"

#include <Quarvo/System/StringConversion.h>

#include <cstddef>
#include <string>
#include <utility>

namespace Quarvo
{
namespace Resource
{

TXML::TAttribute::TAttribute(const std::u16string& name, const std::u16string& value)
    : m_Name(name), m_Value(value)
{
}

TXML::TAttribute::TAttribute(std::u16string&& name, std::u16string&& value)
    : m_Name(std::move(name)), m_Value(std::move(value))
{
}

TXML::TElement::TElement(const std::u16string& name) : m_Name(name) {}

TXML::TElement::TElement(std::u16string&& name) : m_Name(std::move(name)) {}

TXML::TElement::TElement(const std::u16string& name, const std::u16string& value)
    : m_Name(name), m_Value(value)
{
}

TXML::TElement::~TElement()
{
    DeleteTrees(m_Elements);
    for (TAttribute* attribute : m_Attributes)
    {
        delete attribute;
    }
}

// Receives the pending list of DeleteTrees so that an element can append trees it holds besides
// its children; a plain element adds none.
void TXML::TElement::ReleaseOwnedTrees(std::vector<TElement*>& /*trees*/) {}

void TXML::TElement::DeleteTrees(std::vector<TElement*>& elements)
{
    // Each element is emptied before it is deleted, so no destructor recurses: a document can
    // nest elements (or a scene chain nodes) deeper than any stack.
    std::vector<TElement*> pending;
    // The swap leaves the caller's list empty, so no pointer to a deleted element stays in it.
    pending.swap(elements);
    // pending grows while it is walked, so the bound is read on every pass; the element pointer is
    // copied first because the insert below can move the vector's storage.
    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        TElement* element = pending[i];
        if (element == nullptr)
        {
            continue;
        }
        element->ReleaseOwnedTrees(pending);
        pending.insert(pending.end(), element->m_Elements.begin(), element->m_Elements.end());
        element->m_Elements.clear();
        delete element;
        pending[i] = nullptr;
    }
}

// The parent takes ownership at once: if the list cannot grow, the element is deleted before the
// exception goes on, so it is neither leaked nor left with the caller.
void TXML::TElement::AddElement(TElement* element)
{
    try
    {
        m_Elements.push_back(element);
    }
    catch (...)
    {
        delete element;
        throw;
    }
}

void TXML::TElement::AddAttribute(TAttribute* attribute)
{
    try
    {
        m_Attributes.push_back(attribute);
    }
    catch (...)
    {
        delete attribute;
        throw;
    }
}

// Linear search; with duplicate names the first match wins, and null entries are skipped.
const TXML::TAttribute* TXML::TElement::GetAttributeByName(const std::u16string& name) const
{
    for (const TAttribute* attribute : m_Attributes)
    {
        if (attribute != nullptr && attribute->GetName() == name)
        {
            return attribute;
        }
    }
    return nullptr;
}

const TXML::TElement* TXML::TElement::GetElementByName(const std::u16string& name) const
{
    for (const TElement* element : m_Elements)
    {
        if (element != nullptr && element->GetName() == name)
        {
            return element;
        }
    }
    return nullptr;
}

void TXML::WriteElements(std::ostream& stream, const std::vector<TElement*>& elements)
{
    // The tree is walked without recursion, so its depth is not limited by the stack: each open
    // element keeps its place in its child list until its end tag is written.
    struct TFrame
    {
        const std::vector<TElement*>* list;
        std::size_t next;
        const TElement* owner;
    };
    // The first frame has no owner, so the top-level elements get no enclosing end tag.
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
        for (const TAttribute* attribute : element->GetAttributes())
        {
            if (attribute == nullptr)
            {
                continue;
            }
            text += ' ';
            text += System::ToNarrow(attribute->GetName());
            text += "=\"";
            Detail::AppendEscapedAttribute(text, attribute->GetValue());
            text += '"';
        }
        text += '>';
        Detail::AppendEscapedText(text, element->GetValue());
        // A leaf is written whole on one line; an element with children keeps its end tag until
        // its frame runs out after the last child.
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
            // frame is not touched after this push, which could move the vector and leave that
            // reference dangling.
            open.push_back({&element->GetElements(), 0, element});
        }
    }
}

} // namespace Resource
} // namespace Quarvo
