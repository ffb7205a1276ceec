#ifndef QUARVO_RESOURCE_CORE_FILEID_H
#define QUARVO_RESOURCE_CORE_FILEID_H

#include <Quarvo/Export.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quarvo
{
namespace Resource
{

/// Character traits that compare ASCII letters without regard to case. Folding is done on
/// unsigned bytes and only for 'A'-'Z', so it never depends on the locale; every other byte,
/// including those above 127, compares as itself.
struct QUARVO_API TFileIDTraits : std::char_traits<char>
{
    static unsigned char Fold(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
    }

    static bool eq(char a, char b) { return Fold(a) == Fold(b); }
    static bool lt(char a, char b) { return Fold(a) < Fold(b); }
    static int compare(const char* s1, const char* s2, std::size_t n);
    static const char* find(const char* s, std::size_t n, char c);
};

/// Identifier of a resource: a relative path with '/' separators that compares, searches and
/// hashes without regard to ASCII letter case but keeps the case it was given.
class QUARVO_API TFileID : public std::basic_string<char, TFileIDTraits>
{
public:
    using TBase = std::basic_string<char, TFileIDTraits>;

    TFileID() = default;
    /// Copies `path` and turns every backslash into '/'.
    TFileID(const std::string& path);
    /// Copies the null-terminated `path` and turns every backslash into '/'.
    TFileID(const char* path);
    TFileID(const TFileID&) = default;
    TFileID(TFileID&&) noexcept = default;
    TFileID& operator=(const TFileID&) = default;
    TFileID& operator=(TFileID&&) noexcept = default;
    ~TFileID() = default;

    /// The characters as stored, in a standard string.
    std::string str() const { return std::string(data(), size()); }

    /// Everything after the last '.' of the whole identifier (the search does not stop at '/'),
    /// or the empty string when there is no '.'.
    std::string GetExtension() const;

    /// Resolves `path`, relative to the directory holding this identifier, into an identifier.
    /// Leading "../" segments climb out of that directory; climbing above the top gives the empty
    /// identifier. A path containing ':' is taken as absolute and returned as it is.
    TFileID GetRelative(const std::string& path) const;

private:
    void PathConversion();
};

/// The identifier's documented four-character hash: the sum of the upper-cased first four
/// characters (as signed bytes) times 256 to the power of their position, in 32 bits.
struct QUARVO_API TFileIDHash
{
    std::uint32_t operator()(const TFileID& id) const;
};

/// A case-insensitive hash of the whole identifier, agreeing with TFileIDTraits::compare.
struct QUARVO_API TFileIDFullHash
{
    std::size_t operator()(const TFileID& id) const;
};

} // namespace Resource
} // namespace Quarvo

#endif
