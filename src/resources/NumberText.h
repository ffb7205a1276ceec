#ifndef QUARVO_SRC_RESOURCES_NUMBERTEXT_H
#define QUARVO_SRC_RESOURCES_NUMBERTEXT_H

#include <cstdint>
#include <cstring>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Reads up to `count` floats from `text` into `values` the way sscanf with the format
/// "%f %f ..." does, and returns how many it read: blanks before each number are skipped, numbers
/// may follow each other without a blank when the text allows it ("1-2"), and whatever follows
/// the last number is ignored. The text is read in the "C" locale whatever the process locale
/// is. Decimal, infinity and NaN spellings and hexadecimal floats are taken as scanf takes them;
/// values beyond the float range become infinities or zeros (or subnormals).
int ReadFloats(const std::u16string& text, float* values, int count);

/// Powers of ten held exactly: by a float up to 1e10, by a double up to 1e22.
inline constexpr float FloatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
inline constexpr double DoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t FloatMantissaLimit = std::uint64_t(1) << 24;
inline constexpr std::uint64_t DoubleMantissaLimit = std::uint64_t(1) << 53;
/// More digits than this may not fit the 64-bit mantissa.
inline constexpr int MaximumSimpleDigits = 19;

/// The value of a decimal digit; 10 or more for any other character.
template <class Char>
std::uint64_t DigitValue(Char c)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(c) - std::uint32_t('0'));
}

/// The common case of the number readers, a plain decimal such as "-12.5" or "0.123456" at `p`
/// (a sign, digits, a point and digits; no exponent), read up to the first character that does
/// not continue it. Its value is the quotient of its digits and a power of ten. When both are
/// exact floats, one float division rounds the quotient correctly; when both are exact doubles,
/// the double quotient is correctly rounded and rounding it on to float is too, unless it lies
/// exactly halfway between two floats (the one case where rounding twice can differ from
/// rounding once). Either way the result is the correctly rounded float, as std::from_chars and
/// strtof give it. Returns the position after the number, or null for everything else (an
/// exponent, many digits, no digits, a halfway case), which the callers' general cases read.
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
/// "File version is not supported: version " + `found` (as the file writes it, or "none") +
/// "; this reads " + `supported` (such as "6.0 and 6.1").
std::string UnsupportedVersionMessage(const std::string& found, const char* supported);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
