#ifndef QUARVO_SRC_RESOURCES_NUMBERTEXT_H
#define QUARVO_SRC_RESOURCES_NUMBERTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
/// `text` is padded while it is read (see TPaddedText) and left as it was.
int ReadFloats(std::u16string& text, float* values, int count);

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
/// Zero characters a padded text has behind its end (see TPaddedText): the fast number reader
/// below looks up to 17 characters past the start of a number without checking for the end.
inline constexpr std::size_t NumberPadding = 32;

/// Puts NumberPadding zero characters behind `text` for the lifetime of the object and takes
/// them away again, leaving the text as it was. A zero is neither a blank nor part of a number,
/// so readers stop at the real end of the text either way.
class TPaddedText
{
public:
    explicit TPaddedText(std::u16string& text) : m_Text(text), m_Size(text.size())
    {
        // Copied from an array rather than filled in: the copy is one block move.
        static constexpr char16_t Zeros[NumberPadding] = {};
        text.append(Zeros, NumberPadding);
    }
    ~TPaddedText() { m_Text.resize(m_Size); }
    TPaddedText(const TPaddedText&) = delete;
    TPaddedText& operator=(const TPaddedText&) = delete;

    const char16_t* begin() const { return m_Text.data(); }
    const char16_t* end() const { return m_Text.data() + m_Size; }

private:
    std::u16string& m_Text;
    std::size_t m_Size;
};

#if defined(__SSE2__)
/// The run of decimal digits at `p` within its first 8 characters, which must all be readable:
/// returns its length (8 when all of them are digits) and sets `value` to the run's digits
/// followed by zeros up to 8 digits (for "12x": 12000000).
inline int ReadDigitRun(const char16_t* p, std::uint32_t& value)
{
    const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i digits = _mm_sub_epi16(characters, _mm_set1_epi16('0'));
    // An unsigned digits < 10, as a signed comparison of the values shifted by 0x8000.
    const __m128i shift = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i isDigit =
        _mm_cmplt_epi16(_mm_xor_si128(digits, shift), _mm_set1_epi16(static_cast<short>(0x800a)));
    const auto mask = static_cast<unsigned int>(_mm_movemask_epi8(isDigit));
    const int length = __builtin_ctz(~mask) / 2;
    const __m128i inRun = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(length)),
                                          _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    // Pairs of digits, then quadruples, then the two halves.
    const __m128i pairs =
        _mm_madd_epi16(_mm_and_si128(digits, inRun), _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i quadruples = _mm_madd_epi16(_mm_packs_epi32(pairs, pairs),
                                              _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(quadruples));
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(quadruples, 4)));
    value = high * 10000 + low;
    return length;
}
#endif

/// ScanSimple for text with the padding of TPaddedText behind `end`, with the same results. The
/// common numbers, up to 7 digits before and after the point, are read without a loop over
/// their characters: their value is their digits over 10^8, once the fraction is filled up to
/// 8 digits, a quotient of the same value that ScanSimple forms and rounded the same way.
inline const char16_t* ScanSimplePadded(const char16_t* p, const char16_t* end, float& value)
{
#if defined(__SSE2__)
    constexpr std::uint32_t PowersOfTen[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};
    const char16_t* q = p;
    const bool negative = *q == u'-';
    q += (*q == u'-' || *q == u'+') ? 1 : 0;
    std::uint32_t integerPart = 0;
    const int integerDigits = ReadDigitRun(q, integerPart);
    q += integerDigits;
    std::uint32_t fractionPart = 0;
    int fractionDigits = 0;
    if (*q == u'.')
    {
        fractionDigits = ReadDigitRun(++q, fractionPart);
        q += fractionDigits;
    }
    if (integerDigits < 8 && fractionDigits < 8 && integerDigits + fractionDigits > 0 && q <= end &&
        *q != u'e' && *q != u'E')
    {
        const std::uint64_t mantissa =
            std::uint64_t{integerPart} * PowersOfTen[integerDigits] + fractionPart;
        if (mantissa <= DoubleMantissaLimit)
        {
            const double quotient = static_cast<double>(mantissa) / 1e8;
            std::uint64_t bits;
            std::memcpy(&bits, &quotient, sizeof bits);
            // The halfway case of ScanSimple, left to it.
            constexpr std::uint64_t DroppedBits = (std::uint64_t(1) << 29) - 1;
            if ((bits & DroppedBits) != (std::uint64_t(1) << 28))
            {
                const auto magnitude = static_cast<float>(quotient);
                value = negative ? -magnitude : magnitude;
                return q;
            }
        }
    }
#endif
    return ScanSimple(p, end, value);
}

/// "File version is not supported: version " + `found` (as the file writes it, or "none") +
/// "; this reads " + `supported` (such as "6.0 and 6.1").
std::string UnsupportedVersionMessage(const std::string& found, const char* supported);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
