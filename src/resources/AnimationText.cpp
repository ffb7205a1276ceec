#include "resources/AnimationText.h"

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

// Powers of ten held exactly: by a float up to 1e10, by a double up to 1e22.
constexpr float FloatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double DoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t FloatMantissaLimit = std::uint64_t(1) << 24;
constexpr std::uint64_t DoubleMantissaLimit = std::uint64_t(1) << 53;
// More digits than this may not fit the 64-bit mantissa.
constexpr int MaximumSimpleDigits = 19;

// The common case, a plain decimal such as "-12.5" or "0.123456": its value is the quotient of
// its digits and a power of ten. When both are exact floats, one float division rounds the
// quotient correctly; when both are exact doubles, the double quotient is correctly rounded and
// rounding it on to float is too, unless it lies exactly halfway between two floats (the one
// case where rounding twice can differ from rounding once). Either way the result is the float
// std::from_chars gives. Returns null for everything else (an exponent, many digits, no digits,
// a halfway case), which the general case then reads.
// The value of a decimal digit; 10 or more for any other character.
template <class Char>
std::uint64_t DigitValue(Char c)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(c) - std::uint32_t('0'));
}

template <class Char>
const Char* ScanSimple(const Char* p, const Char* end, float& value)
{
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    const Char* const integerStart = p;
    for (std::uint64_t digit; p != end && (digit = DigitValue(*p)) < 10; ++p)
    {
        mantissa = mantissa * 10 + digit;
    }
    int digits = static_cast<int>(p - integerStart);
    int fractionDigits = 0;
    if (p != end && *p == '.')
    {
        const Char* const fractionStart = ++p;
        for (std::uint64_t digit; p != end && (digit = DigitValue(*p)) < 10; ++p)
        {
            mantissa = mantissa * 10 + digit;
        }
        fractionDigits = static_cast<int>(p - fractionStart);
    }
    digits += fractionDigits;
    if (digits == 0 || digits > MaximumSimpleDigits || (p != end && (*p == 'e' || *p == 'E')))
    {
        return nullptr;
    }
    float magnitude;
    if (mantissa <= FloatMantissaLimit && fractionDigits <= 10)
    {
        magnitude = static_cast<float>(mantissa) / FloatPowersOfTen[fractionDigits];
    }
    else if (mantissa <= DoubleMantissaLimit && fractionDigits <= 22)
    {
        const double quotient = static_cast<double>(mantissa) / DoublePowersOfTen[fractionDigits];
        std::uint64_t bits;
        std::memcpy(&bits, &quotient, sizeof bits);
        // The 29 bits a float drops: exactly 1 followed by zeros is the halfway case.
        constexpr std::uint64_t DroppedBits = (std::uint64_t(1) << 29) - 1;
        if ((bits & DroppedBits) == (std::uint64_t(1) << 28))
        {
            return nullptr;
        }
        magnitude = static_cast<float>(quotient);
    }
    else
    {
        return nullptr;
    }
    value = negative ? -magnitude : magnitude;
    return p;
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

const char16_t* ScanOne(const char16_t* p, const char16_t* end, float& value, std::string& scratch)
{
    while (p != end && IsSpaceCharacter(*p))
    {
        ++p;
    }
    if (const char16_t* simple = ScanSimple(p, end, value))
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

// Whether the null-terminated `name` is `expected`, a null-terminated literal.
bool Equals(const char16_t* name, const char16_t* expected)
{
    while (*name == *expected && *expected != u'\0')
    {
        ++name;
        ++expected;
    }
    return *name == *expected;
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
        return Equals(name, u"Key") ? E::Key : Equals(name, u"Keys") ? E::Keys : E::Other;
    case u'T':
        return Equals(name, u"Translation")           ? E::Translation
               : Equals(name, u"TransformAnimations") ? E::TransformAnimations
                                                      : E::Other;
    case u'R':
        return Equals(name, u"Rotation") ? E::Rotation : E::Other;
    case u'S':
        return Equals(name, u"Scale")                ? E::Scale
               : Equals(name, u"SkeletalAnimations") ? E::SkeletalAnimations
                                                     : E::Other;
    case u'N':
        return Equals(name, u"Note") ? E::Note : E::Other;
    case u'A':
        return Equals(name, u"Animations") ? E::Animations : E::Other;
    case u'V':
        return Equals(name, u"VerUzurovud") ? E::VerUzurovud : E::Other;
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

std::size_t ScanFloats(std::u16string_view text, float* values, std::size_t count,
                       std::string& scratch)
{
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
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
    // left, which is how Mat33::Rotation(b, a, c) builds it. Its steps are repeated here with the
    // same operations in the same order, so the result has the same bits, without the calls that
    // make it the dearest part of reading a key.
    const float cz = std::cos(c), sz = std::sin(c);
    const float cy = std::cos(b), sy = std::sin(b);
    const float cx = std::cos(a), sx = std::sin(a);
    // Adding +0 clears negative zeros, as the math library does for each factor's entries.
    const float rz[9] = {cz + 0.0f, -sz + 0.0f, 0.0f, sz + 0.0f, cz + 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const float ry[9] = {cy + 0.0f, 0.0f, sy + 0.0f, 0.0f, 1.0f, 0.0f, -sy + 0.0f, 0.0f, cy + 0.0f};
    const float rx[9] = {1.0f, 0.0f, 0.0f, 0.0f, cx + 0.0f, -sx + 0.0f, 0.0f, sx + 0.0f, cx + 0.0f};
    // Each entry is summed from +0 in column order, as ETAssign::MMulM sums it; spelled out,
    // since the products by 0 and 1 must still be computed for the same bits.
    const auto multiply = [](const float* x, const float* y, float* product)
    {
        const auto entry = [x, y](std::size_t row, std::size_t column)
        {
            return ((0.0f + x[row * 3] * y[column]) + x[row * 3 + 1] * y[3 + column]) +
                   x[row * 3 + 2] * y[6 + column];
        };
        product[0] = entry(0, 0);
        product[1] = entry(0, 1);
        product[2] = entry(0, 2);
        product[3] = entry(1, 0);
        product[4] = entry(1, 1);
        product[5] = entry(1, 2);
        product[6] = entry(2, 0);
        product[7] = entry(2, 1);
        product[8] = entry(2, 2);
    };
    float zy[9];
    multiply(rz, ry, zy);
    Math::Con3x3f rotation;
    multiply(zy, rx, rotation.m);
    return rotation.ToQuaternion();
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
