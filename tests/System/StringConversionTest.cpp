/*
 * Checks ToNarrow and ToWide, which convert between UTF-16 in std::u16string and UTF-8 in
 * std::string. The tests use hand-written encodings, a full round trip of every Unicode scalar
 * value, and the replacement of malformed input on either side with U+FFFD. The table-driven tests
 * run each case under SCOPED_TRACE, so a failure names its Label. The last test reaches the same
 * conversions through the Detail::lexical_cast_impl hooks.
 */
#include <Quarvo/System/StringConversion.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace System
{
namespace
{

// One conversion case. The file-scope table is checked in both directions. The malformed-input
// tables below are checked in one direction only, because their outputs, U+FFFD, cannot convert
// back to the broken inputs.
struct TEncodingCase
{
    const char* Label;
    std::u16string Wide;
    std::string Narrow;
};

// Hand-written encodings around every boundary of the two forms.
const std::vector<TEncodingCase> EncodingCases = {
    {"empty", u"", ""},
    {"ascii", u"Bone_01 Root", "Bone_01 Root"},
    {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    {"last one-byte", u"\u007F", "\x7F"},
    {"first two-byte", u"\u0080", "\xC2\x80"},
    {"latin", u"Kn\u00F6chel",
     "Kn\xC3\xB6"
     "chel"},
    {"last two-byte", u"\u07FF", "\xDF\xBF"},
    {"first three-byte", u"\u0800", "\xE0\xA0\x80"},
    {"cjk", u"\u9AA8\u683C", "\xE9\xAA\xA8\xE6\xA0\xBC"},
    {"just below surrogates", u"\uD7FF", "\xED\x9F\xBF"},
    {"just above surrogates", u"\uE000", "\xEE\x80\x80"},
    {"last bmp", u"\uFFFF", "\xEF\xBF\xBF"},
    {"first supplementary", u"\U00010000", "\xF0\x90\x80\x80"},
    {"emoji between ascii", u"a\U0001F600b",
     "a\xF0\x9F\x98\x80"
     "b"},
    {"last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
};

TEST(StringConversionTest, EncodesAndDecodesKnownForms)
{
    for (const TEncodingCase& c : EncodingCases)
    {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ToNarrow(c.Wide), c.Narrow);
        EXPECT_EQ(ToWide(c.Narrow), c.Wide);
    }
}

TEST(StringConversionTest, EveryCodePointSurvivesTheRoundTrip)
{
    std::u16string all;
    // Builds one string holding every scalar value in ascending order, so a single conversion
    // covers all of them.
    for (char32_t code = 0; code <= 0x10FFFF; ++code)
    {
        // Surrogate code points are not scalar values. Alone they would each become U+FFFD, as the
        // next test shows, and the round trip would not match.
        if (code >= 0xD800 && code <= 0xDFFF)
        {
            continue;
        }
        if (code < 0x10000)
        {
            all += static_cast<char16_t>(code);
        }
        else
        {
            // Splits the 20 bits above 0x10000 over a pair. For 0x1F600 the offset is 0xF600:
            // 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 & 0x3FF is 0x200, giving 0xDE00.
            all += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            all += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }

    // The expected size sums to 128 + 3840 + 184320 + 4194304 = 4382592 bytes.
    const std::string narrow = ToNarrow(all);
    // 128 one-byte, 1920 two-byte, 61440 three-byte (surrogates excluded), 1048576 four-byte.
    EXPECT_EQ(narrow.size(), 128u + 1920u * 2 + 61440u * 3 + 1048576u * 4);
    // EXPECT_TRUE with == reports only pass or fail, so a mismatch does not print two strings over
    // a million units long.
    EXPECT_TRUE(ToWide(narrow) == all);
}

// A high surrogate needs a low one right after it, and a low one needs a high one right before it.
// Each unpaired unit becomes one U+FFFD, three bytes in UTF-8.
TEST(StringConversionTest, LoneSurrogatesBecomeReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // In "high before a pair", the first high surrogate has no low one after it and is replaced.
    // The next two units still form a pair and encode as four bytes.
    const std::vector<TEncodingCase> cases = {
        {"high at the end", u"a\xD83D", "a" + replacement},
        {"high before text", u"\xD83Dz", replacement + "z"},
        {"low alone", u"\xDE00", replacement},
        {"low before high", u"\xDE00\xD83D", replacement + replacement},
        {"high before a pair", u"\xD83D\xD83D\xDE00", replacement + "\xF0\x9F\x98\x80"},
    };
    for (const TEncodingCase& c : cases)
    {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ToNarrow(c.Wide), c.Narrow);
    }
}

// Each maximal subpart becomes exactly one U+FFFD. A maximal subpart is the longest prefix of a
// valid sequence, or else a single byte.
TEST(StringConversionTest, InvalidUtf8BecomesOneReplacementPerMaximalSubpart)
{
    const std::u16string r = u"\uFFFD";
    // E0 allows only A0..BF next, ED only 80..9F and F4 only 80..8F. So in the overlong,
    // encoded-surrogate and above-U+10FFFF cases the lead byte stands alone and each later byte is
    // a stray continuation, giving 3, 3 and 4 replacements. C0, C1 and F5..FF never start a
    // sequence. In "four-byte cut by a new lead", F0 9F is one cut subpart and the next two bytes
    // decode normally.
    const std::vector<TEncodingCase> cases = {
        {"stray continuation", u"a" + r + u"b",
         "a\x80"
         "b"},
        {"two stray continuations", r + r, "\x80\xBF"},
        {"invalid lead C0", r + r, "\xC0\xAF"},
        {"invalid lead C1", r + r, "\xC1\xBF"},
        {"overlong three-byte", r + r + r, "\xE0\x80\xAF"},
        {"overlong four-byte", r + r + r + r, "\xF0\x80\x80\xAF"},
        {"encoded surrogate", r + r + r, "\xED\xA0\x80"},
        {"above U+10FFFF", r + r + r + r, "\xF4\x90\x80\x80"},
        {"lead F5", r + r + r + r, "\xF5\x80\x80\x80"},
        {"lead FF", r, "\xFF"},
        {"two-byte cut at the end", u"a" + r, "a\xC3"},
        {"three-byte cut at the end", r, "\xE2\x82"},
        {"four-byte cut at the end", r, "\xF0\x9F\x98"},
        {"three-byte cut by ascii", r + u"A",
         "\xE2\x82"
         "A"},
        {"four-byte cut by a new lead", r + u"\u00E9", "\xF0\x9F\xC3\xA9"},
    };
    for (const TEncodingCase& c : cases)
    {
        SCOPED_TRACE(c.Label);
        EXPECT_TRUE(ToWide(c.Narrow) == c.Wide);
    }
}

// Calls the static do_cast of both Detail::lexical_cast_impl specialisations directly. Each must
// give the same result as ToNarrow or ToWide on a string that mixes two-byte and four-byte forms.
TEST(StringConversionTest, CastHooksConvertBothWays)
{
    using ToNarrowCast = Detail::lexical_cast_impl<std::string, std::u16string>;
    using ToWideCast = Detail::lexical_cast_impl<std::u16string, std::string>;
    EXPECT_EQ(ToNarrowCast::do_cast(u"Kn\u00F6chel \U0001F600"), "Kn\xC3\xB6"
                                                                 "chel \xF0\x9F\x98\x80");
    EXPECT_TRUE(ToWideCast::do_cast("Kn\xC3\xB6"
                                    "chel \xF0\x9F\x98\x80") == u"Kn\u00F6chel \U0001F600");
}

} // namespace
} // namespace System
} // namespace Quarvo
