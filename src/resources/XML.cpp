#include <Quarvo/Resource/resources/XML.h>

#include "resources/XmlWriting.h"

namespace Quarvo
{
namespace Resource
{

TXML::TAttribute::TAttribute(const std::u16string& name, const std::u16string& value)
    : m_Name(name), m_Value(value)
{
}

TXML::TElement::TElement(const std::u16string& name) : m_Name(name) {}

TXML::TElement::TElement(const std::u16string& name, const std::u16string& value)
    : m_Name(name), m_Value(value)
{
}

TXML::TElement::~TElement()
{
    // Each descendant is emptied before it is deleted, so no destructor recurses and a tree may
    // be deeper than the stack.
    std::vector<TElement*> pending;
    pending.swap(m_Elements);
    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        TElement* element = pending[i];
        if (element == nullptr)
        {
            continue;
        }
        pending.insert(pending.end(), element->m_Elements.begin(), element->m_Elements.end());
        element->m_Elements.clear();
        delete element;
        pending[i] = nullptr;
    }
    for (TAttribute* attribute : m_Attributes)
    {
        delete attribute;
    }
}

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
    Detail::WriteElementTree(stream, elements);
}

} // namespace Resource
} // namespace Quarvo
