/*
 * Converts between UTF-16 and UTF-8 strings. Each direction decodes whole code points first, then
 * writes them through AppendUtf8 or AppendUtf16. Ill-formed input never fails: each unpaired
 * surrogate, and each broken or disallowed UTF-8 sequence, becomes U+FFFD. The lexical_cast
 * specializations at the end route string conversions through these two functions.
 */
#include <Quarvo/System/StringConversion.h>

#include <cstddef>
#include <cstdint>

namespace Quarvo
{
namespace System
{

namespace
{

constexpr char32_t ReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(std::string& out, char32_t code)
{
    // The code point picks the byte count: 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, else
    // 4. For U+00E9: 0xE9 >> 6 = 3 gives 0xC3, and 0xE9 & 0x3F = 0x29 gives 0xA9.
    if (code < 0x80)
    {
        out += static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t code)
{
    if (code < 0x10000)
    {
        out += static_cast<char16_t>(code);
    }
    else
    {
        // For U+1F600: subtracting 0x10000 leaves 0xF600, the top ten bits 0x3D give 0xD83D, and
        // the low ten bits 0x200 give 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (code >> 10));
        out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
    }
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::string ToNarrow(const std::u16string& wide)
{
    std::string narrow;
    narrow.reserve(wide.size());
    const std::size_t size = wide.size();
    for (std::size_t i = 0; i < size; ++i)
    {
        const char32_t unit = wide[i];
        // Only a high surrogate directly followed by a low one forms a pair, and both units are
        // consumed.
        if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(wide[i + 1]))
        {
            const char32_t low = wide[i + 1];
            AppendUtf8(narrow, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        }
        else if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        {
            // A lone surrogate of either kind becomes U+FFFD, written as the three bytes EF BF BD.
            AppendUtf8(narrow, ReplacementCharacter);
        }
        else
        {
            AppendUtf8(narrow, unit);
        }
    }
    return narrow;
}

std::u16string ToWide(const std::string& narrow)
{
    std::u16string wide;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the byte count is an upper bound.
    wide.reserve(narrow.size());
    const std::size_t size = narrow.size();
    std::size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = static_cast<unsigned char>(narrow[i]);
        if (lead < 0x80)
        {
            wide += static_cast<char16_t>(lead);
            ++i;
            continue;
        }

        // The well-formed sequences of the Unicode standard: the lead byte fixes the length and
        // the range of the second byte, which is what rules out overlong forms, surrogates and
        // values above U+10FFFF. Every later byte is a plain continuation byte.
        std::size_t length = 0;
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xBF;
        char32_t code = 0;
        // C0 and C1 can only start overlong two-byte forms, so two-byte leads begin at C2.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
            code = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            code = lead & 0x0F;
            // E0 with A0 keeps results at U+0800 or above. ED with 9F stops below the surrogates
            // at D800. F0 with 90 starts at U+10000. F4 with 8F ends at U+10FFFF.
            if (lead == 0xE0)
            {
                secondMin = 0xA0;
            }
            else if (lead == 0xED)
            {
                secondMax = 0x9F;
            }
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
            {
                secondMin = 0x90;
            }
            else if (lead == 0xF4)
            {
                secondMax = 0x8F;
            }
        }
        else
        {
            // Stray continuation bytes (80 to BF), C0, C1 and F5 to FF cannot start a sequence.
            // Each one becomes U+FFFD on its own.
            wide += static_cast<char16_t>(ReplacementCharacter);
            ++i;
            continue;
        }

        // Consume the longest valid prefix; a byte that breaks the sequence is not consumed, so it
        // starts the next character (the "maximal subpart" rule).
        std::size_t taken = 1;
        while (taken < length && i + taken < size)
        {
            const unsigned char byte = static_cast<unsigned char>(narrow[i + taken]);
            const bool valid =
                taken == 1 ? (byte >= secondMin && byte <= secondMax) : IsContinuation(byte);
            if (!valid)
            {
                break;
            }
            code = (code << 6) | (byte & 0x3F);
            ++taken;
        }
        i += taken;
        // For the bytes E2 82 41: the lead and 82 are taken, 41 breaks the sequence, one U+FFFD is
        // written, and 41 is then read as 'A'. A sequence cut off by the end of the string also
        // yields U+FFFD.
        AppendUtf16(wide, taken == length ? code : ReplacementCharacter);
    }
    return wide;
}

namespace Detail
{

// Both specializations simply forward to ToNarrow and ToWide.
std::string lexical_cast_impl<std::string, std::u16string>::do_cast(const std::u16string& source)
{
    return ToNarrow(source);
}

std::u16string lexical_cast_impl<std::u16string, std::string>::do_cast(const std::string& source)
{
    return ToWide(source);
}

} // namespace Detail

} // namespace System
} // namespace Quarvo
