#include "resources/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <clocale>
#include <locale.h>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

// The blanks of the "C" locale: space, \t, \n, \v, \f and \r.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What a character outside ASCII becomes in the narrow copy of a text: neither a blank nor part
// of any number, so it ends a number where scanf would.
constexpr char NotANumberCharacter = '\x7f';

bool IsLetter(char c, char lower)
{
    return c == lower || c == lower - ('a' - 'A');
}

// The slow path for what std::from_chars does not take the way scanf does: hexadecimal floats
// and values outside the float range, which scanf turns into infinities, zeros or subnormals.
// strtof_l with the "C" locale is scanf's own conversion without the process locale. `number`
// must be null-terminated.
const char* ConvertWithStrtof(const char* number, float& value)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
    {
        return number;
    }
    char* end = nullptr;
    value = ::strtof_l(number, &end, cLocale);
    return end;
}

// scanf reads an exponent marker (and its sign) even when no digit follows it: "1e" is 1 with the
// 'e' consumed, so "1e 2" still gives two numbers. That holds only for a marker right after the
// digits of a number that has no exponent yet. `number` is the converted text without a '+',
// `end` the end of the conversion, and *end an 'e' or a 'p' in either case.
const char* ConsumeDanglingExponent(const char* number, const char* end, const char* last)
{
    const char* mantissa = *number == '-' ? number + 1 : number;
    if (mantissa == end || IsLetter(*mantissa, 'i') || IsLetter(*mantissa, 'n'))
    {
        return end;
    }
    const bool hexadecimal =
        end - mantissa >= 2 && mantissa[0] == '0' && IsLetter(mantissa[1], 'x');
    const char marker = hexadecimal ? 'p' : 'e';
    if (!IsLetter(*end, marker))
    {
        return end;
    }
    for (const char* c = mantissa; c != end; ++c)
    {
        if (IsLetter(*c, marker))
        {
            return end;
        }
    }
    ++end;
    if (end != last && (*end == '+' || *end == '-'))
    {
        ++end;
    }
    return end;
}

// Converts the number at `first` (not a blank; the text is null-terminated at `last`) and returns
// the end of what scanf's %f would consume, or `first` when it converts nothing.
const char* ScanFloat(const char* first, const char* last, float& value)
{
    // std::from_chars takes no '+'; scanf takes one sign of either kind.
    const char* number = first;
    if (*number == '+')
    {
        ++number;
        if (number != last && (*number == '+' || *number == '-'))
        {
            return first;
        }
    }
    std::from_chars_result result =
        std::from_chars(number, last, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
    {
        return first;
    }
    if (result.ec == std::errc::result_out_of_range ||
        (result.ptr != last && IsLetter(*result.ptr, 'x')))
    {
        result.ptr = ConvertWithStrtof(first, value);
        if (result.ptr == first)
        {
            return first;
        }
    }
    if (result.ptr != last && (IsLetter(*result.ptr, 'e') || IsLetter(*result.ptr, 'p')))
    {
        return ConsumeDanglingExponent(number, result.ptr, last);
    }
    return result.ptr;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

int ReadFloats(std::u16string& text, float* values, int count)
{
    std::size_t position = 0;
    const TPaddedText padded(text);
    const auto size = static_cast<std::size_t>(padded.end() - padded.begin());
    int converted = 0;
    for (; converted < count; ++converted)
    {
        while (position < size && IsBlank(text[position]))
        {
            ++position;
        }
        if (position == size)
        {
            return converted;
        }
        // A plain decimal is read here unless what follows could extend it for scanf (a
        // hexadecimal prefix, another point); the general path below takes those.
        const char16_t* const first = padded.begin() + position;
        const char16_t* const last = padded.end();
        const char16_t* const after = ScanSimplePadded(first, last, values[converted]);
        if (after == nullptr ||
            (after != last && (*after == u'x' || *after == u'X' || *after == u'.')))
        {
            break;
        }
        position += static_cast<std::size_t>(after - first);
    }
    if (converted == count)
    {
        return count;
    }

    // The general path works on a narrow copy of the rest of the text; the texts of the
    // library's formats are short, so the fixed buffer serves all but pathological ones.
    const std::size_t length = size - position;
    constexpr std::size_t BufferSize = 128;
    char buffer[BufferSize] = {};
    std::string longText;
    char* narrow = buffer;
    if (length >= BufferSize)
    {
        longText.assign(length + 1, '\0');
        narrow = longText.data();
    }
    for (std::size_t i = 0; i < length; ++i)
    {
        const char16_t c = text[position + i];
        narrow[i] = c < 0x80 ? static_cast<char>(c) : NotANumberCharacter;
    }
    narrow[length] = '\0';

    const char* next = narrow;
    const char* const last = narrow + length;
    for (; converted < count; ++converted)
    {
        while (next != last && IsBlank(*next))
        {
            ++next;
        }
        if (next == last)
        {
            return converted;
        }
        const char* end = ScanFloat(next, last, values[converted]);
        if (end == next)
        {
            return converted;
        }
        next = end;
    }
    return count;
}

std::string UnsupportedVersionMessage(const std::string& found, const char* supported)
{
    return "File version is not supported: version " + (found.empty() ? "none" : found) +
           "; this reads " + supported;
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
