/*
 * Parses SVG text with the library's SAX-style XML reader into a flat list of elements in document
 * order, for tests to query. THandler appends each element as it starts and keeps a stack of
 * indices of the open elements: text goes to the innermost one, and a new element first copies
 * font-size, text-anchor and font-family from its parent before its own attributes are written.
 * All filters by name and, optionally, by one attribute's value; PolylinePoints splits a
 * polyline's points attribute into pairs.
 */
#ifndef QUARVO_TESTS_TOOLS_QRES_SVGDOCUMENT_H
#define QUARVO_TESTS_TOOLS_QRES_SVGDOCUMENT_H

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <xercesc/sax2/Attributes.hpp>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Testing
{

/// One element of an SVG picture, with the attributes it inherits from its ancestors filled in
/// where it does not set them itself (font-size, text-anchor, font-family).
struct TSvgElement
{
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;

    bool Has(const std::string& attribute) const { return attributes.count(attribute) > 0; }
    // An absent attribute reads as the empty string, so Number gives 0 for it.
    std::string Get(const std::string& attribute) const
    {
        const auto found = attributes.find(attribute);
        return found == attributes.end() ? std::string() : found->second;
    }
    double Number(const std::string& attribute) const
    {
        return std::strtod(Get(attribute).c_str(), nullptr);
    }
};

/// Reads an SVG document with the library's XML reader (a malformed document throws) into its
/// elements in document order.
class TSvgDocument
{
public:
    // Parsing runs inside the constructor; the handler writes straight into m_Elements, which is
    // built before the constructor body runs.
    explicit TSvgDocument(const std::string& text)
    {
        std::istringstream stream(text);
        THandler handler(m_Elements);
        System::Xml::TXmlUtility::Parse(stream, &handler);
    }

    const std::vector<TSvgElement>& Elements() const { return m_Elements; }

    /// The elements named `name`, and with the attribute `attribute` equal to `value` when given.
    std::vector<TSvgElement> All(const std::string& name, const std::string& attribute = "",
                                 const std::string& value = "") const
    {
        std::vector<TSvgElement> found;
        for (const TSvgElement& element : m_Elements)
        {
            // An empty attribute name means no filter; with a name and an empty value, elements
            // lacking the attribute also match, since Get returns "" for them.
            if (element.name == name && (attribute.empty() || element.Get(attribute) == value))
            {
                found.push_back(element);
            }
        }
        return found;
    }

private:
    class THandler : public System::Xml::TDefaultHandler
    {
    public:
        explicit THandler(std::vector<TSvgElement>& elements) : m_Elements(elements) {}

        void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                          const xercesc::Attributes& attributes) override
        {
            TSvgElement element;
            element.name = System::ToNarrow(qname);
            // Only the direct parent is read, but the parent already holds what it inherited, so a
            // value reaches down from any ancestor.
            if (!m_Open.empty())
            {
                for (const char* inherited : {"font-size", "text-anchor", "font-family"})
                {
                    // m_Open holds indices, not references, because push_back can move the
                    // vector's elements.
                    const TSvgElement& parent = m_Elements[m_Open.back()];
                    if (parent.Has(inherited))
                    {
                        element.attributes[inherited] = parent.Get(inherited);
                    }
                }
            }
            // The element's own attributes are written after the inherited ones, so they override
            // them.
            for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            {
                element.attributes[System::ToNarrow(attributes.getQName(i))] =
                    System::ToNarrow(attributes.getValue(i));
            }
            // The index pushed equals the position the element takes in the next line.
            m_Open.push_back(m_Elements.size());
            m_Elements.push_back(element);
        }

        void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
        {
            m_Open.pop_back();
        }

        void characters(const XMLCh* const chars, const XMLSize_t length) override
        {
            // Text outside every element is dropped. The reader may deliver text in several calls,
            // so it is appended; a parent's text does not include its children's.
            if (!m_Open.empty())
            {
                m_Elements[m_Open.back()].text += System::ToNarrow(std::u16string(chars, length));
            }
        }

    private:
        // The document's vector, filled in place during parsing.
        std::vector<TSvgElement>& m_Elements;
        std::vector<std::size_t> m_Open;
    };

    std::vector<TSvgElement> m_Elements;
};

/// The points of a polyline's "points" attribute.
inline std::vector<std::pair<double, double>> PolylinePoints(const TSvgElement& polyline)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream stream(polyline.Get("points"));
    std::string pair;
    while (stream >> pair)
    {
        // Each blank-separated token is split at its first comma: "1.5,2" gives (1.5, 2). In a
        // token without a comma, npos + 1 wraps to 0, so both coordinates parse from the whole
        // token.
        const std::size_t comma = pair.find(',');
        points.emplace_back(std::strtod(pair.substr(0, comma).c_str(), nullptr),
                            std::strtod(pair.substr(comma + 1).c_str(), nullptr));
    }
    return points;
}

} // namespace Testing
} // namespace Quarvo

#endif
