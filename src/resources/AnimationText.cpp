#include "resources/AnimationText.h"

#include <Quarvo/Math/Matrix.h>

#include <charconv>
#include <cmath>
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

// Reads one number at `p`; returns the position after it, or null when none starts there.
const char* ScanOne(const char* p, const char* end, float& value)
{
    while (p != end && IsSpace(*p))
    {
        ++p;
    }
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

} // namespace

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
    // Numbers are ASCII; any other character ends a number just as an unexpected ASCII
    // character does, so it is replaced by one that no number or blank contains.
    scratch.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        scratch[i] = c < 0x80 ? static_cast<char>(c) : '\x7f';
    }
    return ScanFloats(std::string_view(scratch), values, count);
}

Math::Quaternion RotationFromAngles(float a, float b, float c)
{
    // The exporter's rotation is Rz(c) x Ry(b) x Rx(a), formed one factor at a time from the
    // left. Mat33::Rotation builds that very product in the same order of operations, so it gives
    // the same bits as multiplying the three single-axis rotations here, at a third of the cost.
    return Math::Mat33::Rotation(b, a, c).ToQuaternion();
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
