/*
 * Exercises TXmlUtility::Parse from end to end. It covers the events a handler sees, stream
 * reading one byte at a time and in large generated chunks, the line and column in error messages,
 * how handler exceptions and broken streams are reported, the refusal of entity declarations and
 * external resources, and the size and nesting limits. Two std::streambuf subclasses feed the
 * parser. TTrickleBuffer hands out one byte per underflow and can throw after a set count.
 * TGeneratedBuffer builds very large documents from repeated pieces in 64 KiB chunks. Errors come
 * back as text through ParseError, and events through TRecordingHandler.
 */
#include "System/Xml/RecordingHandler.h"
#include "TestSupport/TempDirectory.h"

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <xercesc/sax/SAXParseException.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quarvo
{
namespace System
{
namespace Xml
{
namespace
{

using ::testing::HasSubstr;
using ::testing::Not;
using Testing::ParseError;
using Testing::TRecordingHandler;

// Hands out its content one byte per underflow, the way a slow pipe or a decompressing stream
// might, and can break after a given number of bytes.
class TTrickleBuffer : public std::streambuf
{
public:
    // failAfter is the number of bytes handed out before underflow throws. The default, npos, is
    // never reached, so the stream simply ends.
    explicit TTrickleBuffer(std::string content, std::size_t failAfter = std::string::npos)
        : m_Content(std::move(content)), m_FailAfter(failAfter)
    {
    }

    // Bytes handed out so far, which is also the index of the next byte.
    std::size_t Consumed() const { return m_Next; }

protected:
    // The get area holds only m_Current, so every byte read calls underflow again. Once m_Next
    // equals m_FailAfter, the next call throws instead of returning a byte.
    int_type underflow() override
    {
        if (m_Next == m_FailAfter)
        {
            throw std::runtime_error("disk on fire");
        }
        if (m_Next >= m_Content.size())
        {
            return traits_type::eof();
        }
        m_Current = m_Content[m_Next++];
        setg(&m_Current, &m_Current, &m_Current + 1);
        return traits_type::to_int_type(m_Current);
    }

private:
    std::string m_Content;
    std::size_t m_FailAfter;
    std::size_t m_Next = 0;
    char m_Current = 0;
};

// The 'max' prefix is never declared, yet the parse must succeed, and RecordingHandler checks that
// 'max:Bone' arrives whole with no namespace URI. The comment after Translation must produce no
// event.
const std::string SmallDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<VerUzurovud Version=\"6\">\n"
                                  "  <Bones Count=\"2\">\n"
                                  "    <Bone Name=\"Root\" ParentIndex=\"-1\"/>\n"
                                  "    <max:Bone Name=\"Kn\xC3\xB6"
                                  "chel &amp; Co\" ParentIndex=\"0\"/>\n"
                                  "  </Bones>\n"
                                  "  <Translation>1 2 3</Translation><!-- ignored -->\n"
                                  "  <Text><![CDATA[a<b]]> &lt;&#x1F600;&gt;</Text>\n"
                                  "</VerUzurovud>\n";

// The CDATA content and the escaped text after it make up one run between tags, so FlushText
// writes them as a single text line.
const std::vector<std::string> SmallDocumentEvents = {
    "start VerUzurovud Version=6",
    "text \n  ",
    "start Bones Count=2",
    "text \n    ",
    "start Bone Name=Root ParentIndex=-1",
    "end Bone",
    "text \n    ",
    "start max:Bone Name=Kn\xC3\xB6"
    "chel & Co ParentIndex=0",
    "end max:Bone",
    "text \n  ",
    "end Bones",
    "text \n  ",
    "start Translation",
    "text 1 2 3",
    "end Translation",
    "text \n  ",
    "start Text",
    "text a<b <\xF0\x9F\x98\x80>",
    "end Text",
    "text \n",
    "end VerUzurovud",
    "end of document",
};

TEST(XmlUtilityTest, DeliversElementsAttributesAndTextWithPlainNames)
{
    TRecordingHandler handler;
    EXPECT_EQ(ParseError(SmallDocument, handler), "");
    EXPECT_EQ(handler.Events, SmallDocumentEvents);
}

TEST(XmlUtilityTest, ReadsTheStreamIncrementallyEvenOneByteAtATime)
{
    // Far larger than any buffer the parser reads ahead, so that a parser which slurped the
    // stream before the first event would be caught.
    std::string document = "<Root>";
    while (document.size() < 512 * 1024)
    {
        document += "<Item Value=\"12345\">text</Item>\n";
    }
    document += "</Root>";

    TTrickleBuffer buffer(document);
    std::istream stream(&buffer);
    TRecordingHandler handler;
    std::size_t consumedAtFirstElement = 0;
    // Records the byte count only at the first start tag; later calls see a non-zero value and
    // leave it alone.
    handler.OnStart = [&](TRecordingHandler&, const std::u16string&, const xercesc::Attributes&)
    {
        if (consumedAtFirstElement == 0)
        {
            consumedAtFirstElement = buffer.Consumed();
        }
    };

    EXPECT_EQ(ParseError(stream, handler), "");
    EXPECT_GT(consumedAtFirstElement, 0u);
    // The first element must arrive before half the document has been read, and by the end every
    // byte must have been taken.
    EXPECT_LT(consumedAtFirstElement, document.size() / 2);
    EXPECT_EQ(buffer.Consumed(), document.size());
    EXPECT_EQ(handler.Events.back(), "end of document");

    // Fed byte by byte, the small document has each multi-byte UTF-8 sequence split across
    // underflows, yet its events must match those of the whole-string parse.
    TRecordingHandler trickled;
    TTrickleBuffer smallBuffer(SmallDocument);
    std::istream smallStream(&smallBuffer);
    EXPECT_EQ(ParseError(smallStream, trickled), "");
    EXPECT_EQ(trickled.Events, SmallDocumentEvents);
}

TEST(XmlUtilityTest, TextSplitOverManyCallsAddsUpToTheWholeText)
{
    // Multi-byte characters, a surrogate pair and entity references scattered through a text
    // larger than the parser's buffers, so that chunk borders fall everywhere.
    std::string narrow;
    std::u16string expected;
    // Each round adds 11 bytes and six UTF-16 units. Rounds 0, 1000, ... 39000 also add two
    // references, 40 times in all, for 440400 bytes of text.
    for (int i = 0; i < 40000; ++i)
    {
        narrow += "ab\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
        expected += u"ab\u00E9\u65E5\U0001F600";
        if (i % 1000 == 0)
        {
            narrow += "&amp;&#65;";
            expected += u"&A";
        }
    }
    TRecordingHandler handler;
    EXPECT_EQ(ParseError("<Text>" + narrow + "</Text>", handler), "");
    // More than one characters call shows the run was split. AllText joins every chunk, so it must
    // equal the whole text.
    EXPECT_GT(handler.CharacterCalls, 1);
    EXPECT_TRUE(handler.AllText == expected);
}

struct TMalformedCase
{
    const char* Label;
    std::string Document;
    std::string Error;
};

TEST(XmlUtilityTest, MalformedDocumentsReportTheParserMessageAndPosition)
{
    const std::vector<TMalformedCase> cases = {
        {"mismatched end tag", "<a>\n  <b>\n  </a>",
         "XML parse error at line 3, column 5: expected end of tag 'b'"},
        {"unclosed root", "<a>\n<b/>\n", "XML parse error at line 3, column 1: "},
        {"second root", "<a/>\n<b/>", "XML parse error at line 2, column 1: "},
        {"unquoted attribute", "<a x=1/>", "XML parse error at line 1, column 6: "},
        {"undeclared entity", "<a>&nope;</a>", "XML parse error at line 1, column 10: "},
        {"only blanks", "  \n ", "XML parse error at line 2, column 2: "},
        {"text only", "hello", "XML parse error at line 1, column 1: "},
    };
    for (const TMalformedCase& c : cases)
    {
        SCOPED_TRACE(c.Label);
        TRecordingHandler handler;
        EXPECT_THAT(ParseError(c.Document, handler), HasSubstr(c.Error));
    }
}

struct THandlerFailureCase
{
    const char* Label;
    std::function<void(TRecordingHandler&)> Throw;
    std::string Error;
};

TEST(XmlUtilityTest, HandlerExceptionsBecomeRuntimeErrorsAtTheirPosition)
{
    const std::string document = "<Root>\n  <Ok/>\n  <Bad Value=\"1\"/>\n</Root>";
    // Whatever the hook throws must come out as one runtime error at the same position: a Fail,
    // its own SAXParseException built from m_Locator, a std::exception using its what() text, or a
    // non-exception value reported as 'unknown exception'.
    const std::vector<THandlerFailureCase> cases = {
        {"located rejection", [](TRecordingHandler& h) { h.Fail("Unexpected element 'Bad'"); },
         "XML parse error at line 3, column 19: Unexpected element 'Bad'"},
        {"own SAXParseException",
         [](TRecordingHandler& h)
         { throw xercesc::SAXParseException(u"Rejected by hand", *h.m_Locator); },
         "XML parse error at line 3, column 19: Rejected by hand"},
        {"std::exception", [](TRecordingHandler&) { throw std::out_of_range("index 7"); },
         "XML parse error at line 3, column 19: index 7"},
        {"anything else", [](TRecordingHandler&) { throw 42; },
         "XML parse error at line 3, column 19: unknown exception"},
    };
    for (const THandlerFailureCase& c : cases)
    {
        SCOPED_TRACE(c.Label);
        TRecordingHandler handler;
        handler.OnStart =
            [&](TRecordingHandler& h, const std::u16string& name, const xercesc::Attributes&)
        {
            if (name == u"Bad")
            {
                c.Throw(h);
            }
        };
        EXPECT_EQ(ParseError(document, handler), c.Error);
        // The throw stops the parse, so no end event follows the start line whose hook threw.
        EXPECT_EQ(handler.Events.back(), "start Bad Value=1");
    }
}

TEST(XmlUtilityTest, HandlerExceptionFromCharacterDataKeepsItsPosition)
{
    TRecordingHandler handler;
    handler.OnCharacters = [](TRecordingHandler&) { throw std::runtime_error("no text here"); };
    EXPECT_EQ(ParseError("<Root>\n\n   x</Root>", handler),
              "XML parse error at line 3, column 5: no text here");
}

// Derived handlers that drop the base behaviour must not turn errors into silent successes or
// lose the position of their rejections.
class TForgetfulHandler : public TRecordingHandler
{
public:
    // Ignoring the locator callback means the position in the rejection below cannot come from
    // this handler's own copy of the locator.
    void setDocumentLocator(const xercesc::Locator* const) override {}
    // Counts fatal errors without rethrowing. The parse must still fail, and must call this
    // exactly once.
    void fatalError(const xercesc::SAXParseException&) override { ++FatalErrors; }

    int FatalErrors = 0;
};

TEST(XmlUtilityTest, OverridesThatSwallowErrorsOrTheLocatorStillFail)
{
    TForgetfulHandler handler;
    EXPECT_EQ(ParseError("<a>\n<b></a>", handler),
              "XML parse error at line 2, column 6: expected end of tag 'b'");
    EXPECT_EQ(handler.FatalErrors, 1);

    TForgetfulHandler rejecting;
    rejecting.OnStart =
        [](TRecordingHandler& h, const std::u16string& name, const xercesc::Attributes&)
    {
        if (name == u"Bad")
        {
            h.Fail("Unexpected element 'Bad'");
        }
    };
    // '  <Bad/>' is 8 characters long, so column 9 is just past the tag.
    EXPECT_EQ(ParseError("<Root>\n  <Bad/>\n</Root>", rejecting),
              "XML parse error at line 2, column 9: Unexpected element 'Bad'");
}

TEST(XmlUtilityTest, LocatorIsSetDuringTheParseAndClearedAfterIt)
{
    TRecordingHandler handler;
    bool locatedDuringParse = false;
    handler.OnStart =
        [&](TRecordingHandler& h, const std::u16string& name, const xercesc::Attributes&)
    {
        // Records whether the locator was set at the latest start tag. In the second parse,
        // '<Bad/>' fails after this check.
        locatedDuringParse = h.m_Locator != nullptr;
        if (name == u"Bad")
        {
            h.Fail("stop");
        }
    };
    EXPECT_EQ(ParseError("<Root/>", handler), "");
    EXPECT_TRUE(locatedDuringParse);
    // The locator must be cleared after success as well as after failure, so the handler keeps no
    // pointer into a finished parse.
    EXPECT_EQ(handler.m_Locator, nullptr);

    locatedDuringParse = false;
    EXPECT_NE(ParseError("<Bad/>", handler), "");
    EXPECT_TRUE(locatedDuringParse);
    EXPECT_EQ(handler.m_Locator, nullptr);
}

TEST(XmlUtilityTest, EmptyAndUnreadableStreamsAreErrors)
{
    TRecordingHandler handler;
    // Errors raised before any markup is read carry no line or column.
    EXPECT_EQ(ParseError("", handler), "XML parse error: the input stream is empty");

    std::istringstream failed("<Root/>");
    // failbit is set before the parse, so the first read fails even though the content is valid.
    failed.setstate(std::ios_base::failbit);
    EXPECT_EQ(ParseError(failed, handler), "XML parse error: cannot read from the input stream");

    // Opening a missing file leaves the ifstream failed, and it is reported like any other
    // unreadable stream.
    std::ifstream missing("/nonexistent/quarvo/skeleton.skl.xml");
    EXPECT_EQ(ParseError(missing, handler), "XML parse error: cannot read from the input stream");
}

TEST(XmlUtilityTest, StreamBreakingMidwayIsReportedWithoutLettingItsExceptionOut)
{
    // The break comes after the parser has had several chunks, in the middle of the document.
    std::string document = "<Root>\n";
    while (document.size() < 400 * 1024)
    {
        document += "<Item/>\n";
    }
    document += "</Root>";

    for (const bool throwOnBad : {false, true})
    {
        SCOPED_TRACE(throwOnBad ? "badbit exceptions" : "no exceptions");
        // Throws at byte 204800, about half of the 400 KiB document, after the parser has already
        // read several chunks.
        TTrickleBuffer buffer(document, 200 * 1024);
        std::istream stream(&buffer);
        if (throwOnBad)
        {
            stream.exceptions(std::ios_base::badbit);
        }
        TRecordingHandler handler;
        const std::string error = ParseError(stream, handler);
        EXPECT_THAT(error, ::testing::MatchesRegex("XML parse error at line [0-9]+, column [0-9]+: "
                                                   "cannot read from the input stream.*"));
        EXPECT_THAT(error, Not(HasSubstr("at line 1,")));
        EXPECT_EQ(error.find("(disk on fire)") != std::string::npos, throwOnBad);
        EXPECT_EQ(handler.Events.front(), "start Root");
        // The parse started but never reached the end of the document.
        EXPECT_NE(handler.Events.back(), "end of document");
    }
}

TEST(XmlUtilityTest, StreamThatThrowsAtItsEndStillParses)
{
    std::istringstream stream(SmallDocument);
    // With these exception bits, reading to the end of the stream makes the stream itself throw.
    // Parse must treat that as the end of input and finish normally.
    stream.exceptions(std::ios_base::eofbit | std::ios_base::failbit | std::ios_base::badbit);
    TRecordingHandler handler;
    EXPECT_EQ(ParseError(stream, handler), "");
    EXPECT_EQ(handler.Events, SmallDocumentEvents);
}

TEST(XmlUtilityTest, EntityDeclarationsAreRefusedBeforeAnyExpansion)
{
    std::string billionLaughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n"
                                " <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
    {
        billionLaughs += " <!ENTITY lol" + std::to_string(level) + " \"";
        const std::string previous = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        for (int i = 0; i < 10; ++i)
        {
            billionLaughs += "&" + previous + ";";
        }
        billionLaughs += "\">\n";
    }
    billionLaughs += "]>\n<lolz>&lol9;</lolz>";

    // A 100000-character entity referenced 100000 times would expand to 10^10 characters without
    // any nesting.
    std::string quadratic = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>";
    for (int i = 0; i < 100000; ++i)
    {
        quadratic += "&big;";
    }
    quadratic += "</r>";

    const std::vector<TMalformedCase> cases = {
        {"billion laughs", billionLaughs,
         "XML parse error at line 3, column 21: Entity declarations are not allowed: 'lol'"},
        {"quadratic blow-up", quadratic, "Entity declarations are not allowed: 'big'"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY x 'y'>\"> %p;]><r>&x;</r>",
         "Entity declarations are not allowed: '%p'"},
    };
    for (const TMalformedCase& c : cases)
    {
        SCOPED_TRACE(c.Label);
        TRecordingHandler handler;
        EXPECT_THAT(ParseError(c.Document, handler), HasSubstr(c.Error));
        // No text reached the handler, so nothing was expanded before the refusal.
        EXPECT_TRUE(handler.AllText.empty());
    }
}

TEST(XmlUtilityTest, NoExternalResourceIsEverOpened)
{
    Testing::TTempDirectory directory;
    const std::string secret = "quarvo-secret-5f1c2d";
    const std::string secretUrl = "file://" + directory.Write("secret.txt", secret).string();
    const std::string dtdUrl =
        "file://" +
        directory.Write("defaults.dtd", "<!ATTLIST r leaked CDATA \"" + secret + "\">").string();

    // Internal or external, each entity declaration is refused by name before its SYSTEM
    // identifier could be opened. The handler's text must contain neither 'root:' nor the secret.
    const std::vector<TMalformedCase> refused = {
        {"system entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
         "Entity declarations are not allowed: 'x'"},
        {"system entity in a file we wrote",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUrl + "\">]><r>&x;</r>",
         "Entity declarations are not allowed: 'x'"},
        {"external parameter entity",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]><r/>",
         "Entity declarations are not allowed: '%p'"},
    };
    for (const TMalformedCase& c : refused)
    {
        SCOPED_TRACE(c.Label);
        TRecordingHandler handler;
        EXPECT_THAT(ParseError(c.Document, handler), HasSubstr(c.Error));
        EXPECT_THAT(ToNarrow(handler.AllText), Not(HasSubstr("root:")));
        EXPECT_THAT(ToNarrow(handler.AllText), Not(HasSubstr(secret)));
    }

    // An external DTD is skipped, not an error: its attribute default must not show up.
    TRecordingHandler handler;
    // The DTD would give r a 'leaked' attribute defaulting to the secret. The start line has no
    // attributes, so the DTD was never read.
    EXPECT_EQ(ParseError("<!DOCTYPE r SYSTEM \"" + dtdUrl + "\"><r>text</r>", handler), "");
    EXPECT_EQ(handler.Events,
              (std::vector<std::string>{"start r", "text text", "end r", "end of document"}));
}

// A document made on the fly from pieces, each repeated a number of times, so that a document of
// hundreds of megabytes costs no memory of its own.
class TGeneratedBuffer : public std::streambuf
{
public:
    // Text repeated Count times in a row; a Count of zero adds nothing.
    struct TPiece
    {
        std::string Text;
        std::uint64_t Count = 1;
    };

    explicit TGeneratedBuffer(std::vector<TPiece> pieces) : m_Pieces(std::move(pieces)) {}

protected:
    // Builds the next chunk from whole repeats until it reaches ChunkSize, so a chunk can exceed
    // 64 KiB by up to one piece's Text. m_Piece and m_Repeat carry the position from one call to
    // the next. Refilling m_Chunk replaces the previous chunk, which the stream has fully consumed
    // by the time underflow runs again.
    int_type underflow() override
    {
        m_Chunk.clear();
        while (m_Chunk.size() < ChunkSize && m_Piece < m_Pieces.size())
        {
            const TPiece& piece = m_Pieces[m_Piece];
            if (m_Repeat < piece.Count)
            {
                m_Chunk += piece.Text;
                ++m_Repeat;
            }
            else
            {
                ++m_Piece;
                m_Repeat = 0;
            }
        }
        // Every piece is spent, so the stream ends.
        if (m_Chunk.empty())
        {
            return traits_type::eof();
        }
        setg(m_Chunk.data(), m_Chunk.data(), m_Chunk.data() + m_Chunk.size());
        return traits_type::to_int_type(m_Chunk[0]);
    }

private:
    static constexpr std::size_t ChunkSize = 64 * 1024;
    std::vector<TPiece> m_Pieces;
    std::size_t m_Piece = 0;
    std::uint64_t m_Repeat = 0;
    // Owns the bytes of the current get area.
    std::string m_Chunk;
};

constexpr std::uint64_t MiB = std::uint64_t{1024} * 1024;
// Equals the 16777216 bytes named in the run-length messages below.
constexpr std::uint64_t RunLimit = 16 * MiB;

// Parses with a plain TDefaultHandler, so only Parse's own checks and limits can fail the
// document.
std::string ParseGenerated(std::vector<TGeneratedBuffer::TPiece> pieces)
{
    TGeneratedBuffer buffer(std::move(pieces));
    std::istream stream(&buffer);
    TDefaultHandler handler;
    return ParseError(stream, handler);
}

TEST(XmlUtilityTest, ConstructsLongerThanTheParserShouldHoldAreRefused)
{
    const std::string runError = " is longer than the limit of 16 MiB (16777216 bytes)";
    // 16777217, one byte past the limit.
    const std::uint64_t over = RunLimit + 1;
    // The CDATA piece is two bytes long, so over / 2 + 1 = 8388609 repeats make 16777218 bytes.
    // The tag case holds 64 MiB of blanks, over the 64 MiB tag limit once '<a ' is counted. The
    // nesting case opens 10001 elements, one past the 10000-level limit.
    const struct
    {
        const char* Label;
        std::vector<TGeneratedBuffer::TPiece> Pieces;
        std::string Error;
    } cases[] = {
        {"attribute value",
         {{"<a b=\"c\" x=\""}, {"x", over}, {"\"/>"}},
         "An attribute value" + runError},
        {"attribute value in single quotes",
         {{"<a x='"}, {"\"", over}, {"'/>"}},
         "An attribute value" + runError},
        {"text", {{"<a><b/>"}, {"x", over}, {"</a>"}}, "A text run" + runError},
        {"comment", {{"<a><!--"}, {"'", over}, {"--></a>"}}, "A comment" + runError},
        {"CDATA section",
         {{"<a><![CDATA["}, {"<\"", over / 2 + 1}, {"]]></a>"}},
         "A CDATA section" + runError},
        {"processing instruction",
         {{"<a><?target "}, {"x", over}, {"?></a>"}},
         "A processing instruction" + runError},
        {"document type declaration",
         {{"<!DOCTYPE a SYSTEM \""}, {"x", over}, {"\"><a/>"}},
         "A document type declaration" + runError},
        {"tag",
         {{"<a "}, {"  ", 32 * MiB}, {"/>"}},
         "A tag is longer than the limit of 64 MiB (67108864 bytes)"},
        {"nesting", {{"<a>", 10001}}, "Elements are nested deeper than the limit of 10000 levels"},
        // The parser would be done before it reads the comment: refused all the same.
        {"after the document", {{"<a/><!--"}, {"x", over}, {"-->"}}, "A comment" + runError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Label);
        const std::string error = ParseGenerated(c.Pieces);
        EXPECT_THAT(error, HasSubstr(c.Error));
        // Each limit must surface as a parse error message, not as some other exception's text.
        EXPECT_THAT(error, ::testing::StartsWith("XML parse error"));
    }
    // A position is known where the parser stopped inside the construct.
    EXPECT_THAT(ParseGenerated({{"<a>\n<b x=\""}, {"x", over}, {"\"/></a>"}}),
                ::testing::StartsWith("XML parse error at line 2, column "));
}

TEST(XmlUtilityTest, ConstructsUpToTheLimitAndMarkupInsideThemPass)
{
    // A value of exactly RunLimit bytes and exactly 10000 nested elements both pass, so each limit
    // includes its own value.
    EXPECT_EQ(ParseGenerated({{"<a x=\""}, {"x", RunLimit}, {"\"/>"}}), "");
    EXPECT_EQ(ParseGenerated({{"<a>", 10000}, {"</a>", 10000}}), "");

    // Quotes, '<' and '>' inside comments, CDATA sections, processing instructions, attribute
    // values and the document type declaration end nothing: each long text run below is within
    // the limit only if every construct before it was seen to end where it does.
    const std::uint64_t run = 9 * MiB;
    // Two 9 MiB runs together would make 18 MiB, over the 16 MiB limit. So each construct between
    // two runs must be seen to end the run before it, starting with the quotes, '>' and ']>'
    // inside the document type declaration and the start tag's attributes.
    EXPECT_EQ(ParseGenerated({{"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ELEMENT a ANY>"
                               "<!ATTLIST a x CDATA \"]>'\">]>\n<a x='\">' y=\"'>\">"},
                              {"x", run},
                              {"<!-- it's - > -->"},
                              {"x", run},
                              {"<![CDATA[ <b x=\" ]] > ]]>"},
                              {"x", run},
                              {"<?pi ' > ? >?>"},
                              {"x", run},
                              {"<b/>"},
                              {"x", run},
                              {"</a>"}}),
              "");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under AddressSanitizer; Clang reports it through __has_feature
// instead.
#define QUARVO_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVO_TEST_UNDER_ASAN 1
#endif
#endif

TEST(XmlUtilityTest, AHugeAttributeFailsWithoutTheMemoryItWouldTake)
{
#ifdef QUARVO_TEST_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer inflates the resident set size";
#else
    // A child parses a 200 MB attribute value; its peak resident set size is what the parse took
    // (plus the test program, which it shares).
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // The value is 1024 bytes repeated 200000 times, 204800000 bytes, over twelve times the 16
        // MiB limit. _exit ends the child without running the test framework's exit handling, and
        // status 0 means the limit error was found.
        const std::string error =
            ParseGenerated({{"<VerUzurovud Version=\"6\"><Animations Name=\""},
                            {std::string(1024, 'x'), 200 * 1000},
                            {"\"/></VerUzurovud>"}});
        ::_exit(error.find("An attribute value is longer than the limit of 16 MiB") !=
                        std::string::npos
                    ? 0
                    : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and fills usage with its resource use.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the parse did not fail on the attribute's size";
    // ru_maxrss is read as KiB here. The 100 MiB bound is about half the value's size, so the
    // parse must have failed without holding the whole value.
    const long peakKiB = usage.ru_maxrss;
    RecordProperty("PeakKiB", static_cast<int>(peakKiB));
    EXPECT_LT(peakKiB, 100 * 1024) << "peak resident set size " << peakKiB << " KiB";
#endif
}

} // namespace
} // namespace Xml
} // namespace System
} // namespace Quarvo
