/*
 * Tests the number readers in Detail. ScanSimplePadded runs on text wrapped by TPaddedText and is
 * held to ScanSimple on plain text, over fixed edge cases and twenty thousand random strings. The
 * two must agree on whether a number was read, where it ended, and the float's exact bits. A last
 * test checks that ReadFloats and ScanFloats parse a line of three numbers and leave the caller's
 * string unchanged.
 */
#include "resources/NumberText.h"
#include "resources/AnimationText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{
namespace
{

// Comparing raw bits instead of with == makes -0 differ from +0 and distinguishes NaN payloads, so
// the readers must agree exactly.
std::uint32_t Bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The padded reader against the plain one on the same text: the same end (or none) and the same
// value to the bit.
void ExpectSameAsScanSimple(const std::u16string& number)
{
    // Each reader gets its own copy of the text, so neither can see the other's buffer or any
    // change the other makes to it.
    const std::u16string text = number;
    // Both outputs start from the same -1, although values are compared only when a number was
    // read.
    float expected = -1.0f;
    const char16_t* expectedEnd = ScanSimple(text.data(), text.data() + text.size(), expected);

    std::u16string padded = number;
    const TPaddedText padding(padded);
    float value = -1.0f;
    const char16_t* end = ScanSimplePadded(padding.begin(), padding.end(), value);

    const std::string shown(number.begin(), number.end());
    // ASSERT returns before the offset check, so a null end is never subtracted below.
    ASSERT_EQ(end == nullptr, expectedEnd == nullptr) << shown;
    if (end != nullptr)
    {
        // The two readers work on different buffers, so their ends are compared as offsets from
        // each buffer's start.
        EXPECT_EQ(end - padding.begin(), expectedEnd - text.data()) << shown;
        EXPECT_EQ(Bits(value), Bits(expected)) << shown << ": " << value << " " << expected;
    }
}

TEST(NumberTextTest, PaddedReaderMatchesThePlainOneOnEdgeCases)
{
    // The cases cover lone signs and dots, doubled signs, long digit runs and leading zeros,
    // exponent letters, trailing junk, non-ASCII digits, hex, inf, nan and surrounding whitespace.
    // Rejections count as much as values.
    const char16_t* const cases[] = {u"0",
                                     u"-0",
                                     u"+0.0",
                                     u"5.",
                                     u".5",
                                     u".",
                                     u"-",
                                     u"+",
                                     u"",
                                     u"+-1",
                                     u"--1",
                                     u"1234567",
                                     u"12345678",
                                     u"123456789.5",
                                     u"1234567.1234567",
                                     u"1234567.12345678",
                                     u"0.1",
                                     u"-0.3",
                                     u"-87.654321",
                                     u"99.999999",
                                     u"9999999.9999999",
                                     u"0.0000001",
                                     u"0.00000001",
                                     u"16777216",
                                     u"16777217",
                                     u"8388608.5",
                                     u"4194304.25",
                                     u"8388609.5",
                                     u"1e5",
                                     u"1.5E3",
                                     u"1.5e",
                                     u"2.5x",
                                     u"3.25.5",
                                     u"7-1",
                                     u"1 2",
                                     u"12\u0663",
                                     u"\u0661",
                                     u"0x1p3",
                                     u"inf",
                                     u"nan",
                                     u"  1",
                                     u"1\t",
                                     u"000000012.50000000",
                                     u"0001.5"};
    for (const char16_t* number : cases)
    {
        ExpectSameAsScanSimple(number);
    }
}

TEST(NumberTextTest, PaddedReaderMatchesThePlainOneOnRandomNumbers)
{
    // A fixed seed makes the twenty thousand strings the same on every run, so a failure can be
    // reproduced.
    std::mt19937 random(5);
    const char16_t trailers[] = {u' ', u'e', u'E', u'.', u'x', u'-', u'7', u'\n'};
    for (int i = 0; i < 20000; ++i)
    {
        std::u16string number;
        // A value of 0, 1 or 2 selects no sign, '-' or '+'.
        const unsigned int sign = random() % 3;
        number += sign == 0 ? u"" : sign == 1 ? u"-" : u"+";
        // The count can be zero, so strings such as ".5", "." and "" arise.
        const unsigned int integerDigits = random() % 10;
        for (unsigned int d = 0; d < integerDigits; ++d)
        {
            number += static_cast<char16_t>(u'0' + random() % 10);
        }
        // Three strings in four get a dot and up to nine fraction digits.
        if (random() % 4 != 0)
        {
            number += u'.';
            const unsigned int fractionDigits = random() % 10;
            for (unsigned int d = 0; d < fractionDigits; ++d)
            {
                number += static_cast<char16_t>(u'0' + random() % 10);
            }
        }
        // One string in three gets a trailing character that either ends the number, as a space or
        // newline does, or tries to extend it, as 'e', '.' or '7' do.
        if (random() % 3 == 0)
        {
            number += trailers[random() % (sizeof trailers / sizeof trailers[0])];
        }
        ExpectSameAsScanSimple(number);
    }
}

TEST(NumberTextTest, ReadersLeaveTheirTextAsItWas)
{
    // Leading and trailing spaces and an exponent show that both readers skip separators and
    // accept "3e2" as 300.
    std::u16string text = u" 1.5 -2 3e2 ";
    const std::u16string original = text;
    float values[3] = {};
    // ReadFloats returns a signed count, while ScanFloats returns an unsigned one, hence 3 against
    // 3u.
    EXPECT_EQ(ReadFloats(text, values, 3), 3);
    EXPECT_EQ(text, original);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[1], -2.0f);
    EXPECT_EQ(values[2], 300.0f);

    std::string scratch;
    // ScanFloats needs a caller-supplied scratch string. It runs on the same text after
    // ReadFloats, so the text must have survived the first call unchanged.
    EXPECT_EQ(ScanFloats(text, values, 3, scratch), 3u);
    EXPECT_EQ(text, original);
    EXPECT_EQ(values[2], 300.0f);
}

} // namespace
} // namespace Detail
} // namespace Resource
} // namespace Quarvo
