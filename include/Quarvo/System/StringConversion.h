#ifndef QUARVO_SYSTEM_STRINGCONVERSION_H
#define QUARVO_SYSTEM_STRINGCONVERSION_H

#include <Quarvo/Export.h>

#include <string>

namespace Quarvo
{
namespace System
{

// Wide strings are UTF-16 (the XML parser's character type) and narrow strings are UTF-8. The
// conversions never fail: whatever cannot be decoded becomes U+FFFD.

/// The UTF-8 form of a UTF-16 string. A surrogate without its partner becomes U+FFFD.
QUARVO_API std::string ToNarrow(const std::u16string& wide);

/// The UTF-16 form of a UTF-8 string. Each maximal ill-formed byte sequence (a stray continuation
/// byte, an overlong or surrogate encoding, a value above U+10FFFF, a sequence cut short) becomes
/// one U+FFFD.
QUARVO_API std::u16string ToWide(const std::string& narrow);

namespace Detail
{

/// The conversion hook behind the library's string casts; only the two conversions below exist.
template <class Target, class Source>
struct lexical_cast_impl;

template <>
struct lexical_cast_impl<std::string, std::u16string>
{
    /// The narrow (UTF-8) form of `source`, as ToNarrow.
    QUARVO_API static std::string do_cast(const std::u16string& source);
};

template <>
struct lexical_cast_impl<std::u16string, std::string>
{
    /// The wide (UTF-16) form of `source`, as ToWide.
    QUARVO_API static std::u16string do_cast(const std::string& source);
};

} // namespace Detail

} // namespace System
} // namespace Quarvo

#endif
