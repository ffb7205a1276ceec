/*
 * Tests that TXML writes element trees to a stream, escapes text, finds children by name and frees
 * whole trees. Write collects the output of TXML::WriteElements into a string so that each case
 * compares exact bytes. Elements take the children and attributes handed to AddElement and
 * AddAttribute as raw new pointers, and deleting an element deletes them too. This holds whether
 * the element lives on the stack or the heap.
 */
#include <Quarvo/Resource/resources/XML.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

using TAttribute = TXML::TAttribute;
using TElement = TXML::TElement;

// Writes every element of the list in order into one string. An empty list gives an empty string.
std::string Write(const std::vector<TElement*>& elements)
{
    std::ostringstream stream;
    TXML::WriteElements(stream, elements);
    return stream.str();
}

TEST(XMLTest, WritesElementsOneClosingTagPerLine)
{
    TElement item(u"Item", u"42");
    item.AddAttribute(new TAttribute(u"id", u"7"));
    item.AddAttribute(new TAttribute(u"kind", u"box"));
    // Attributes come out in the order they were added, each as name="value" after the tag name.
    EXPECT_EQ(Write({&item}), "<Item id=\"7\" kind=\"box\">42</Item>\n");

    TElement root(u"Root");
    root.AddElement(new TElement(u"A", u"x"));
    root.AddElement(new TElement(u"B", u"x"));
    // A parent's start tag is not followed by a line break, while each closing tag is. The
    // children therefore start on the parent's line and the parent's closing tag gets a line of
    // its own.
    EXPECT_EQ(Write({&root}), "<Root><A>x</A>\n<B>x</B>\n</Root>\n");

    TElement empty(u"E");
    EXPECT_EQ(Write({&empty, &item}), "<E></E>\n<Item id=\"7\" kind=\"box\">42</Item>\n");
    EXPECT_EQ(Write({}), "");

    // The last character lies outside the 16-bit range, so the u string holds it as a surrogate
    // pair. The expected bytes are the UTF-8 form of the three characters, four bytes for the last
    // one.
    TElement unicode(u"Name", u"\u00E9\u65E5\U0001F600");
    EXPECT_EQ(Write({&unicode}), "<Name>\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80</Name>\n");
}

TEST(XMLTest, EscapesValuesAndAttributeTexts)
{
    TElement element(u"Note", u"a < b && c > \"d\"\r\n");
    element.AddAttribute(new TAttribute(u"text", u"<&>\"\t\n\r"));
    // Inside an attribute, tab, line feed and carriage return become character references. In the
    // element's value only the carriage return does, while the line feed stays literal. The
    // characters <, &, > and " are escaped as entities in both places.
    EXPECT_EQ(Write({&element}), "<Note text=\"&lt;&amp;&gt;&quot;&#9;&#10;&#13;\">a &lt; b "
                                 "&amp;&amp; c &gt; &quot;d&quot;&#13;\n</Note>\n");
}

TEST(XMLTest, LookupsTakeTheFirstExactMatchAmongDirectChildren)
{
    TElement root(u"Root");
    auto* first = new TAttribute(u"id", u"1");
    root.AddAttribute(first);
    root.AddAttribute(new TAttribute(u"id", u"2"));
    auto* child = new TElement(u"Child");
    child->AddElement(new TElement(u"Grandchild"));
    root.AddElement(child);

    // With two attributes named id, the first one added is returned. Names are matched
    // case-sensitively, so Id finds nothing.
    EXPECT_EQ(root.GetAttributeByName(u"id"), first);
    EXPECT_EQ(root.GetAttributeByName(u"Id"), nullptr);
    EXPECT_EQ(root.GetElementByName(u"Child"), child);
    // Only direct children are searched, so a grandchild is not found through the root.
    EXPECT_EQ(root.GetElementByName(u"Grandchild"), nullptr);
}

TEST(XMLTest, DeletingTheRootDeletesEveryElementOnce)
{
    // Static, so the local struct's constructor and destructor can reach it; a local class cannot
    // use the enclosing function's automatic variables.
    static int alive = 0;
    struct TCounted : TElement
    {
        TCounted() : TElement(u"Counted") { ++alive; }
        ~TCounted() override { --alive; }
    };
    auto* root = new TCounted();
    auto* middle = new TCounted();
    middle->AddElement(new TCounted());
    middle->AddElement(new TCounted());
    middle->AddAttribute(new TAttribute(u"a", u"b"));
    root->AddElement(middle);
    root->AddAttribute(new TAttribute(u"c", u"d"));
    // Only the four TCounted elements are counted, not the two attributes.
    EXPECT_EQ(alive, 4);
    delete root;
    // Back to zero rather than below it, so each nested element was destroyed exactly once.
    EXPECT_EQ(alive, 0);
}

TEST(XMLTest, DeepTreesAreWrittenAndDeletedWithoutRecursion)
{
    // Far deeper than a recursive writer or destructor could go on a default stack.
    constexpr int Depth = 200000;
    auto* root = new TElement(u"E");
    TElement* last = root;
    for (int i = 1; i < Depth; ++i)
    {
        auto* child = new TElement(u"E");
        last->AddElement(child);
        last = child;
    }
    const std::string text = Write({root});
    // Each element is written as its 3-byte start tag <E> plus its 5-byte closing tag </E> and
    // line break, which gives 8 bytes per element.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(Depth) * 8);
    // Every start tag on the first line, the innermost element closed there too.
    EXPECT_EQ(text.substr(3 * (Depth - 2), 20), "<E><E></E>\n</E>\n</E>");
    delete root;
}

} // namespace
} // namespace Resource
} // namespace Quarvo
