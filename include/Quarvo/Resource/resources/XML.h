#ifndef QUARVO_RESOURCE_RESOURCES_XML_H
#define QUARVO_RESOURCE_RESOURCES_XML_H

#include <Quarvo/Export.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// A minimal in-memory XML tree and its writer: elements with a name, a text value, attributes
/// and child elements. Client code builds its own documents with it, and the scene model keeps
/// its nodes' user elements in it (a scene node is an element of this tree).
///
/// Elements own what is added to them and delete it with themselves; trees of any depth are
/// deleted and written without recursion. They cannot be copied: a copy would share the
/// children that both delete.
class QUARVO_API TXML
{
public:
    /// A name and a value, both text.
    class QUARVO_API TAttribute
    {
    public:
        TAttribute(const std::u16string& name, const std::u16string& value);
        /// Takes over the strings' storage.
        TAttribute(std::u16string&& name, std::u16string&& value);

        const std::u16string& GetName() const { return m_Name; }
        const std::u16string& GetValue() const { return m_Value; }

    private:
        std::u16string m_Name;
        std::u16string m_Value;
    };

    /// A named element with a text value, attributes and child elements, all owned.
    class QUARVO_API TElement
    {
    public:
        /// An element with an empty value.
        explicit TElement(const std::u16string& name);
        explicit TElement(std::u16string&& name);
        TElement(const std::u16string& name, const std::u16string& value);
        /// Deletes the child elements (through their virtual destructors) and the attributes.
        virtual ~TElement();

        TElement(const TElement&) = delete;
        TElement& operator=(const TElement&) = delete;

        const std::u16string& GetName() const { return m_Name; }
        const std::u16string& GetValue() const { return m_Value; }
        void SetName(const std::u16string& name) { m_Name = name; }
        void SetValue(const std::u16string& value) { m_Value = value; }
        void SetValue(std::u16string&& value) { m_Value = std::move(value); }

        const std::vector<TElement*>& GetElements() const { return m_Elements; }
        const std::vector<TAttribute*>& GetAttributes() const { return m_Attributes; }

        /// Appends `element`, which this element owns from now on (even if appending throws).
        void AddElement(TElement* element);
        /// Appends `attribute`, which this element owns from now on (even if appending throws).
        void AddAttribute(TAttribute* attribute);

        /// The first attribute named exactly `name` (case-sensitive), or null.
        const TAttribute* GetAttributeByName(const std::u16string& name) const;
        /// The first direct child element named exactly `name`, or null.
        const TElement* GetElementByName(const std::u16string& name) const;

    protected:
        /// Moves into `trees` the elements this element owns besides its child elements, such as
        /// the child nodes of a scene node, and gives up their ownership. Deleting a tree takes
        /// them from each element before deleting it, so that no destructor recurses into them.
        /// The default owns nothing else.
        virtual void ReleaseOwnedTrees(std::vector<TElement*>& trees);

        /// Deletes every element of `elements` and everything they own without recursion, and
        /// empties the list. Null entries are skipped.
        static void DeleteTrees(std::vector<TElement*>& elements);

    private:
        std::u16string m_Name;
        std::u16string m_Value;
        std::vector<TElement*> m_Elements;
        std::vector<TAttribute*> m_Attributes;
    };

    /// Writes `elements` as UTF-8 XML text: per element its start tag with the attributes, its
    /// value, its child elements (no line break before them) and its end tag followed by a line
    /// break. Nothing is indented and no declaration is written. Values and attribute values are
    /// escaped ('&', '<', '>', '"' as entities; carriage returns, and in attribute values tabs
    /// and line feeds, as character references) so that a parser reads them back unchanged.
    static void WriteElements(std::ostream& stream, const std::vector<TElement*>& elements);
};

} // namespace Resource
} // namespace Quarvo

#endif
