// Escaping text for XML: what a parser reads back is what was escaped.
#include <Quarvo/System/Xml/XmlEscape.h>

#include <gtest/gtest.h>

#include <string>

namespace Quarvo
{
namespace System
{
namespace Xml
{
namespace
{

TEST(XmlEscapeTest, EscapesMarkupAndKeepsWhitespaceThatAParserWouldNormalise)
{
    const struct
    {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"plain B\xc3\xa4r \xe2\x82\xac", "plain B\xc3\xa4r \xe2\x82\xac"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
        {"tab\tline\ncr\r", "tab&#9;line&#10;cr&#13;"},
        {std::string("nul\0bell\x07", 9), "nul?bell?"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(EscapeXml(c.text), c.escaped) << c.text;
    }
}

} // namespace
} // namespace Xml
} // namespace System
} // namespace Quarvo
