#ifndef QUARVO_SRC_RESOURCES_ANIMATIONTEXT_H
#define QUARVO_SRC_RESOURCES_ANIMATIONTEXT_H

#include <Quarvo/Math/Quaternion.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The elements the animation XML formats give a meaning to.
enum class EAnimationElement
{
    Other,
    VerUzurovud,
    Animations,
    TransformAnimations,
    SkeletalAnimations,
    Keys,
    Key,
    Translation,
    Rotation,
    Scale,
    Note
};

/// Which of the animation elements the null-terminated `name` is (compared exactly).
EAnimationElement ClassifyElement(const char16_t* name);

/// Reads up to `count` numbers from `text` the way scanf reads "%f %f ..." in the "C" locale,
/// independent of the process locale: each number may be preceded by white space and is taken
/// as the longest prefix that forms a decimal floating-point number (optional sign, digits with
/// an optional point, optional exponent; "inf" and "nan" as well). Values beyond the float range
/// become infinities, values below it zero. Returns how many numbers were read: scanning stops at
/// the first one that is missing or malformed, and what follows the last number is not looked at.
std::size_t ScanFloats(std::string_view text, float* values, std::size_t count);

/// ScanFloats over UTF-16 text. `scratch` is working storage that callers may keep between calls
/// to avoid allocations; `text` is padded while it is read (see TPaddedText) and left as it was.
std::size_t ScanFloats(std::u16string& text, float* values, std::size_t count,
                       std::string& scratch);

/// The rotation that the exporter's three angles a, b, c (radians) describe: the matrix
/// Rz(c) x Ry(b) x Rx(a), as a unit quaternion with w >= 0.
Math::Quaternion RotationFromAngles(float a, float b, float c);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
