/*
 * Checks the attribute helpers that TDefaultHandler offers derived handlers, the wording of the
 * errors they raise, and how its error callbacks treat exceptions. Each test gives a
 * TRecordingHandler an OnStart hook that calls a helper while a start tag is being delivered.
 * ParseError turns whatever the parse throws into message text. The attribute tests share
 * ReadAttribute, which puts one value into a one-element document, so each helper sees the value
 * exactly as the parser decoded it.
 */
#include "System/Xml/RecordingHandler.h"

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <xercesc/sax/SAXParseException.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quarvo
{
namespace System
{
namespace Xml
{
namespace
{

using Testing::ParseError;
using Testing::TRecordingHandler;

// Parses <E A="text"/> and reads A with `read` while E starts. Returns the value, or nothing
// and the error text in `error`.
template <class TValue, class TRead>
std::optional<TValue> ReadAttribute(const std::string& text, TRead read, std::string& error)
{
    // value is set only when read returns. If read throws, the parse ends with that error and
    // value stays empty.
    TRecordingHandler handler;
    std::optional<TValue> value;
    handler.OnStart = [&](TRecordingHandler& h, const std::u16string&,
                          const xercesc::Attributes& attributes) { value = read(h, attributes); };
    error = ParseError("<E A=\"" + text + "\"/>", handler);
    // A parse error discards any value, so every rejected text compares against an empty optional.
    return error.empty() ? value : std::nullopt;
}

struct TIntegerCase
{
    std::string Text;
    std::optional<int> Expected;
};

TEST(XmlDefaultHandlerTest, GetIntegerReadsWholeDecimalIntegersOnly)
{
    // The accepted texts allow surrounding blanks, one sign and leading zeros. The rejected ones
    // cover overflow by one past either end of int, blanks inside the number, fractions,
    // exponents, hex, repeated or bare signs and a non-ASCII digit. The minimum is written
    // -2147483647 - 1 because the literal 2147483648 does not fit in an int, so -2147483648 would
    // not be an int expression.
    const std::vector<TIntegerCase> cases = {
        {"42", 42},
        {"-1", -1},
        {"+5", 5},
        {"0", 0},
        {" 12\t", 12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12x", std::nullopt},
        {"1 2", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"+", std::nullopt},
        {"\xD9\xA1", std::nullopt}, // ARABIC-INDIC DIGIT ONE
    };
    for (const TIntegerCase& c : cases)
    {
        // The quotes make leading and trailing blanks visible in the failure trace.
        SCOPED_TRACE("'" + c.Text + "'");
        std::string error;
        const std::optional<int> value = ReadAttribute<int>(
            c.Text,
            [](TRecordingHandler& h, const xercesc::Attributes& a)
            { return h.GetInteger(a, u"A"); },
            error);
        EXPECT_EQ(value, c.Expected);
        // A rejected text is quoted in full after the attribute name. Only the end of the message
        // is matched, because it begins with the parse position.
        if (!c.Expected)
        {
            EXPECT_THAT(error, ::testing::EndsWith(": Attribute 'A' is not a valid integer: '" +
                                                   c.Text + "'"));
        }
    }
}

struct TFloatCase
{
    std::string Text;
    std::optional<float> Expected;
};

TEST(XmlDefaultHandlerTest, GetFloatReadsFiniteDecimalNumbers)
{
    // Equality is exact, so each text must round to the same float as the compiler's literal.
    // 3.4028235e38 rounds to FLT_MAX, while 3.5e38 and 1e39 lie past it and are rejected, not
    // turned into infinity. 1e-40 is kept as a subnormal, and 1e-50 underflows to zero without an
    // error. The words nan and inf, hex floats, decimal commas, suffixes and a bare exponent are
    // all refused.
    const std::vector<TFloatCase> cases = {
        {"6", 6.0f},
        {"6.000001", 6.000001f},
        {"-1.5e3", -1500.0f},
        {"+0.25", 0.25f},
        {" .5 ", 0.5f},
        {"5.", 5.0f},
        {"1E-2", 0.01f},
        {"3.4028235e38", FLT_MAX},
        {"-3.4028235e38", -FLT_MAX},
        {"1e-40", 1e-40f},
        {"1e-50", 0.0f},
        {"3.5e38", std::nullopt},
        {"1e39", std::nullopt},
        {"1e400", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5.2", std::nullopt},
        {"1.5f", std::nullopt},
        {"0x1p3", std::nullopt},
        {"e5", std::nullopt},
        {"1 2 3", std::nullopt},
    };
    for (const TFloatCase& c : cases)
    {
        SCOPED_TRACE("'" + c.Text + "'");
        std::string error;
        const std::optional<float> value = ReadAttribute<float>(
            c.Text,
            [](TRecordingHandler& h, const xercesc::Attributes& a) { return h.GetFloat(a, u"A"); },
            error);
        EXPECT_EQ(value, c.Expected);
        if (!c.Expected)
        {
            EXPECT_THAT(error, ::testing::EndsWith(": Attribute 'A' is not a valid number: '" +
                                                   c.Text + "'"));
        }
    }
}

TEST(XmlDefaultHandlerTest, GetStringReturnsTheDecodedValue)
{
    // The parser decodes entity references and keeps blanks as written, so GetString returns the
    // value untrimmed. An empty value counts as present, not as a missing attribute.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"Root", u"Root"},
        {"", u""},
        {"  two  words ", u"  two  words "},
        {"&lt;a&gt; &amp; &quot;b&quot;", u"<a> & \"b\""},
        {"Kn\xC3\xB6"
         "chel \xF0\x9F\x98\x80",
         u"Kn\u00F6chel \U0001F600"},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        std::string error;
        const std::optional<std::u16string> value = ReadAttribute<std::u16string>(
            text,
            [](TRecordingHandler& h, const xercesc::Attributes& a)
            { return std::u16string(h.GetString(a, u"A")); },
            error);
        // An empty error shows that none of these texts, including the empty one, is refused.
        EXPECT_EQ(error, "");
        EXPECT_TRUE(value == expected);
    }
}

TEST(XmlDefaultHandlerTest, MissingAttributeNamesTheAttributeAndTheElement)
{
    using TRead = std::function<void(TRecordingHandler&, const xercesc::Attributes&)>;
    const std::vector<std::pair<const char*, TRead>> getters = {
        {"GetString",
         [](TRecordingHandler& h, const xercesc::Attributes& a) { h.GetString(a, u"Count"); }},
        {"GetInteger",
         [](TRecordingHandler& h, const xercesc::Attributes& a) { h.GetInteger(a, u"Count"); }},
        {"GetFloat",
         [](TRecordingHandler& h, const xercesc::Attributes& a) { h.GetFloat(a, u"Count"); }},
        {"RequireString",
         [](TRecordingHandler& h, const xercesc::Attributes& a)
         {
             // FindAttributes fills values in the order of Names, so values[0] belongs to
             // Names[0]. RequireString and ToInteger then raise the missing-attribute error for
             // the null slot.
             static constexpr const char16_t* Names[] = {u"Count"};
             const char16_t* values[1];
             TRecordingHandler::FindAttributes(a, Names, values);
             h.RequireString(Names[0], values[0]);
         }},
        {"ToInteger",
         [](TRecordingHandler& h, const xercesc::Attributes& a)
         {
             static constexpr const char16_t* Names[] = {u"Count"};
             const char16_t* values[1];
             TRecordingHandler::FindAttributes(a, Names, values);
             h.ToInteger(Names[0], values[0]);
         }},
    };
    for (const auto& getter : getters)
    {
        SCOPED_TRACE(getter.first);
        const TRead& read = getter.second;
        TRecordingHandler handler;
        handler.OnStart = [&](TRecordingHandler& h, const std::u16string& name,
                              const xercesc::Attributes& attributes)
        {
            // Only Bones reads the attribute; the Animations start tag passes without a read.
            if (name == u"Bones")
            {
                read(h, attributes);
            }
        };
        // The attribute lookup is by exact name: 'count' does not stand in for 'Count'.
        EXPECT_EQ(ParseError("<Animations>\n  <Bones count=\"3\"/>\n</Animations>", handler),
                  "XML parse error at line 2, column 21: Missing attribute 'Count' in element "
                  "'Bones'");
    }
}

// FindAttributes matches whole names, case by case: 'a' takes neither 'ab' nor 'abc', 'ab' gets 3,
// and 'A' and the absent 'c' stay null. Values come out decoded but untrimmed (' -12 '), while
// ToInteger on that same value skips the blanks and gives -12. The output order follows Names, not
// the order of the attributes in the tag.
TEST(XmlDefaultHandlerTest, FindAttributesReadsSeveralAttributesInOnePass)
{
    TRecordingHandler handler;
    std::vector<std::u16string> found;
    int number = 0;
    handler.OnStart =
        [&](TRecordingHandler& h, const std::u16string&, const xercesc::Attributes& attributes)
    {
        static constexpr const char16_t* Names[] = {u"a", u"b", u"c", u"ab", u"A"};
        const char16_t* values[5];
        TRecordingHandler::FindAttributes(attributes, Names, values);
        for (const char16_t* value : values)
        {
            found.push_back(value == nullptr ? u"<none>" : value);
        }
        number = h.ToInteger(Names[1], values[1]);
    };
    EXPECT_EQ(ParseError("<E b=\" -12 \" ab=\"3\" a=\"x &amp; y\" abc=\"4\"/>", handler), "");
    EXPECT_EQ(found, (std::vector<std::u16string>{u"x & y", u" -12 ", u"<none>", u"3", u"<none>"}));
    EXPECT_EQ(number, -12);
}

// The quoted text is cut to its first 64 characters followed by '...', so a 500-digit value shows
// 64 nines.
TEST(XmlDefaultHandlerTest, LongMalformedValuesAreShortenedInTheMessage)
{
    const std::string text(500, '9');
    std::string error;
    ReadAttribute<int>(
        text,
        [](TRecordingHandler& h, const xercesc::Attributes& a) { return h.GetInteger(a, u"A"); },
        error);
    EXPECT_THAT(error,
                ::testing::EndsWith("is not a valid integer: '" + std::string(64, '9') + "...'"));
}

TEST(XmlDefaultHandlerTest, FailOutsideAParseHasNoPosition)
{
    TRecordingHandler handler;
    try
    {
        handler.Fail("Bone list \xC3\xA9 is empty");
        // Fail must not return, so reaching this line fails the test.
        FAIL() << "Fail returned";
    }
    catch (const xercesc::SAXParseException& exception)
    {
        EXPECT_EQ(ToNarrow(exception.getMessage()), "Bone list \xC3\xA9 is empty");
        EXPECT_EQ(exception.getLineNumber(), 0u);
        EXPECT_EQ(exception.getColumnNumber(), 0u);
    }
}

// fatalError and error rethrow the exception they receive, which ends a parse; warning lets
// parsing go on.
TEST(XmlDefaultHandlerTest, ErrorsEndTheParseAndWarningsDoNot)
{
    TRecordingHandler handler;
    const xercesc::SAXParseException problem(u"problem", nullptr, nullptr, 4, 2);
    EXPECT_THROW(handler.fatalError(problem), xercesc::SAXParseException);
    EXPECT_THROW(handler.error(problem), xercesc::SAXParseException);
    EXPECT_NO_THROW(handler.warning(problem));
}

} // namespace
} // namespace Xml
} // namespace System
} // namespace Quarvo
