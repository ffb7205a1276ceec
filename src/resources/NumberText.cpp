#include "resources/NumberText.h"

#include <charconv>
#include <cstdlib>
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
bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Numbers are made of ASCII characters only; anything else ends the token and fails the scan of
// the number that starts with it.
bool IsTokenCharacter(char16_t c)
{
    return c < 0x80 && !IsBlank(c);
}

// The slow path for what std::from_chars does not take the way scanf does: hexadecimal floats
// and values outside the float range, which scanf turns into infinities, zeros or subnormals.
// strtof_l with the "C" locale is scanf's own conversion without the process locale.
const char* ConvertWithStrtof(const char* token, float& value)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
    {
        return token;
    }
    char* end = nullptr;
    value = ::strtof_l(token, &end, cLocale);
    return end;
}

bool IsLetter(char c, char lower)
{
    return c == lower || c == lower - ('a' - 'A');
}

// Converts one number at the start of `first`..`last` (ASCII, null-terminated at `last`) and
// returns the end of what scanf's %f would consume, or `first` when it converts nothing.
const char* ScanFloat(const char* first, const char* last, float& value)
{
    // std::from_chars takes no '+'; scanf takes one sign of either kind.
    const char* number = first;
    if (number != last && *number == '+')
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
    const bool hexadecimal =
        result.ec == std::errc() && result.ptr != last && IsLetter(*result.ptr, 'x');
    if (result.ec == std::errc::result_out_of_range || hexadecimal)
    {
        result.ptr = ConvertWithStrtof(first, value);
        if (result.ptr == first)
        {
            return first;
        }
    }

    // scanf reads an exponent marker (and its sign) even when no digit follows it: "1e" is 1 with
    // the 'e' consumed, so "1e 2" still gives two numbers. That holds only for a marker right
    // after the digits of a number that has no exponent yet.
    const char* mantissa = number != last && *number == '-' ? number + 1 : number;
    if (mantissa == last || IsLetter(*mantissa, 'i') || IsLetter(*mantissa, 'n'))
    {
        return result.ptr;
    }
    const bool hexadecimalDigits =
        mantissa + 1 < last && mantissa[0] == '0' && IsLetter(mantissa[1], 'x');
    const char marker = hexadecimalDigits ? 'p' : 'e';
    for (const char* c = mantissa; c != result.ptr; ++c)
    {
        if (IsLetter(*c, marker))
        {
            return result.ptr;
        }
    }
    const char* end = result.ptr;
    if (end != last && IsLetter(*end, marker))
    {
        ++end;
        if (end != last && (*end == '+' || *end == '-'))
        {
            ++end;
        }
    }
    return end;
}

} // namespace

int ScanFloats(const std::u16string& text, float* values, int count)
{
    // Tokens are copied to narrow text for the conversion; numbers in the library's formats are
    // short, so the fixed buffer serves all but pathological ones.
    constexpr std::size_t BufferSize = 64;
    char buffer[BufferSize] = {};
    std::string longToken;

    std::size_t position = 0;
    for (int converted = 0; converted < count; ++converted)
    {
        while (position < text.size() && IsBlank(text[position]))
        {
            ++position;
        }
        std::size_t tokenEnd = position;
        while (tokenEnd < text.size() && IsTokenCharacter(text[tokenEnd]))
        {
            ++tokenEnd;
        }
        const std::size_t length = tokenEnd - position;
        if (length == 0)
        {
            return converted;
        }
        char* token = buffer;
        if (length >= BufferSize)
        {
            longToken.assign(length + 1, '\0');
            token = longToken.data();
        }
        for (std::size_t i = 0; i < length; ++i)
        {
            token[i] = static_cast<char>(text[position + i]);
        }
        token[length] = '\0';

        const char* end = ScanFloat(token, token + length, values[converted]);
        if (end == token)
        {
            return converted;
        }
        position += static_cast<std::size_t>(end - token);
    }
    return count;
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
