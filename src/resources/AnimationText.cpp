#include "resources/AnimationText.h"

#include "resources/ElementName.h"
#include "resources/NumberText.h"

#include <Quarvo/Math/Matrix.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

// The characters isspace accepts in the "C" locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the decimal number in [begin, end) (as std::from_chars delimited it) has a magnitude
// of at least 1, judged from its digits and exponent. Only asked for numbers outside the range of
// double, where the answer tells an overflow from an underflow.
bool IsLarge(const char* p, const char* end)
{
    if (p != end && (*p == '-' || *p == '+'))
    {
        ++p;
    }
    // The power of ten of the leading significant digit: from the integer digits, or else from
    // the zeros that open the fraction.
    long integerDigits = 0;
    for (; p != end && IsDigit(*p); ++p)
    {
        integerDigits += (integerDigits > 0 || *p != '0') ? 1 : 0;
    }
    long magnitude = integerDigits - 1;
    if (integerDigits == 0)
    {
        long zeros = 0;
        if (p != end && *p == '.')
        {
            for (++p; p != end && *p == '0'; ++p)
            {
                ++zeros;
            }
        }
        magnitude = -(zeros + 1);
    }
    while (p != end && *p != 'e' && *p != 'E')
    {
        ++p;
    }
    if (p != end)
    {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
        {
            ++p;
        }
        long exponent = 0;
        for (; p != end && IsDigit(*p); ++p)
        {
            // Saturate: an exponent this large decides the answer on its own.
            exponent = exponent < 100000000 ? exponent * 10 + (*p - '0') : exponent;
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude >= 0;
}

// The general case of ScanOne, on ASCII text that starts with the number.
const char* ScanGeneral(const char* p, const char* end, float& value)
{
    // std::from_chars takes a '-' but not a '+'; scanf takes either, but only one.
    const char* start = p;
    if (p != end && *p == '+')
    {
        ++start;
        if (start != end && *start == '-')
        {
            return nullptr;
        }
    }
    const std::from_chars_result parsed =
        std::from_chars(start, end, value, std::chars_format::general);
    if (parsed.ec == std::errc())
    {
        return parsed.ptr;
    }
    if (parsed.ec != std::errc::result_out_of_range)
    {
        return nullptr;
    }
    // Out of the float range: scanf still converts, to an infinity or to zero with the sign.
    const bool negative = *start == '-';
    double wide = 0.0;
    const std::from_chars_result again =
        std::from_chars(start, end, wide, std::chars_format::general);
    if (again.ec == std::errc())
    {
        value = static_cast<float>(wide);
    }
    else
    {
        value = IsLarge(start, parsed.ptr) ? std::numeric_limits<float>::infinity() : 0.0f;
        value = negative ? -value : value;
    }
    return parsed.ptr;
}

template <class Char>
bool IsSpaceCharacter(Char c)
{
    return static_cast<std::uint32_t>(c) < 0x80 && IsSpace(static_cast<char>(c));
}

// Reads one number at `p` after white space; returns the position after it, or null when none
// starts there.
const char* ScanOne(const char* p, const char* end, float& value)
{
    while (p != end && IsSpaceCharacter(*p))
    {
        ++p;
    }
    const char* simple = ScanSimple(p, end, value);
    return simple != nullptr ? simple : ScanGeneral(p, end, value);
}

// `end` has the padding of TPaddedText behind it.
const char16_t* ScanOne(const char16_t* p, const char16_t* end, float& value, std::string& scratch)
{
    while (p != end && IsSpaceCharacter(*p))
    {
        ++p;
    }
    if (const char16_t* simple = ScanSimplePadded(p, end, value))
    {
        return simple;
    }
    // A number is printable ASCII and ends before white space: only that much is handed to the
    // general case.
    scratch.clear();
    for (const char16_t* q = p; q != end && *q > u' ' && *q < 0x7f; ++q)
    {
        scratch += static_cast<char>(*q);
    }
    const char* begin = scratch.data();
    const char* after = ScanGeneral(begin, begin + scratch.size(), value);
    return after == nullptr ? nullptr : p + (after - begin);
}

} // namespace

EAnimationElement ClassifyElement(const char16_t* name)
{
    // Every element of a document comes through here, most of them keys: look at the first
    // character before comparing whole names.
    using E = EAnimationElement;
    switch (name[0])
    {
    case u'K':
        return IsName(name, u"Key") ? E::Key : IsName(name, u"Keys") ? E::Keys : E::Other;
    case u'T':
        return IsName(name, u"Translation")           ? E::Translation
               : IsName(name, u"TransformAnimations") ? E::TransformAnimations
                                                      : E::Other;
    case u'R':
        return IsName(name, u"Rotation") ? E::Rotation : E::Other;
    case u'S':
        return IsName(name, u"Scale")                ? E::Scale
               : IsName(name, u"SkeletalAnimations") ? E::SkeletalAnimations
                                                     : E::Other;
    case u'N':
        return IsName(name, u"Note") ? E::Note : E::Other;
    case u'A':
        return IsName(name, u"Animations") ? E::Animations : E::Other;
    case u'V':
        return IsName(name, u"VerUzurovud") ? E::VerUzurovud : E::Other;
    default:
        return E::Other;
    }
}

std::size_t ScanFloats(std::string_view text, float* values, std::size_t count)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        p = ScanOne(p, end, values[i]);
        if (p == nullptr)
        {
            return i;
        }
    }
    return count;
}

std::size_t ScanFloats(std::u16string& text, float* values, std::size_t count, std::string& scratch)
{
    const TPaddedText padded(text);
    const char16_t* p = padded.begin();
    const char16_t* const end = padded.end();
    for (std::size_t i = 0; i < count; ++i)
    {
        p = ScanOne(p, end, values[i], scratch);
        if (p == nullptr)
        {
            return i;
        }
    }
    return count;
}

Math::Quaternion RotationFromAngles(float a, float b, float c)
{
    // The exporter's rotation is Rz(c) x Ry(b) x Rx(a), formed one factor at a time from the
    // left: Mat33::Rotation(b, a, c).
    return Math::Mat33::Rotation(b, a, c).ToQuaternion();
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
