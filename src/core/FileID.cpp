/*
 * Gives file identifiers comparison and search through traits that fold each character, and stores
 * paths with forward slashes. Extensions and paths relative to an identifier's directory are
 * derived from that stored text. One hash mixes only the first four upper-cased characters, the
 * other covers every folded byte.
 */
#include <Quarvo/Resource/core/FileID.h>

#include <algorithm>

namespace Quarvo
{
namespace Resource
{

// Folded bytes compare as unsigned char, so bytes above 127 sort after ASCII ones; the first
// differing position decides.
int TFileIDTraits::compare(const char* s1, const char* s2, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const unsigned char a = Fold(s1[i]);
        const unsigned char b = Fold(s2[i]);
        if (a != b)
        {
            return a < b ? -1 : 1;
        }
    }
    return 0;
}

// Returns the first of the n characters whose folded value matches the folded c, or null when none
// within n does.
const char* TFileIDTraits::find(const char* s, std::size_t n, char c)
{
    const unsigned char wanted = Fold(c);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (Fold(s[i]) == wanted)
        {
            return s + i;
        }
    }
    return nullptr;
}

namespace
{

std::string WithForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// ASCII-only upper-casing, independent of the locale.
char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

TFileID::TFileID(const std::string& path) : TBase(path.data(), path.size())
{
    PathConversion();
}

TFileID::TFileID(const char* path) : TBase(path)
{
    PathConversion();
}

// Runs after storing, in both constructors, so "a\b.png" and "a/b.png" give the same identifier.
void TFileID::PathConversion()
{
    std::replace(begin(), end(), '\\', '/');
}

std::string TFileID::GetExtension() const
{
    // The last dot decides: "model.tar.gz" gives "gz", and a name without a dot gives an empty
    // string.
    const size_type dot = rfind('.');
    if (dot == npos)
    {
        return std::string();
    }
    return std::string(data() + dot + 1, size() - dot - 1);
}

TFileID TFileID::GetRelative(const std::string& path) const
{
    std::string base = str();
    std::string rel = WithForwardSlashes(path);

    // A colon, as after a drive letter, marks the path as absolute, so it is returned unchanged.
    if (rel.find(':') != std::string::npos)
    {
        return TFileID(rel);
    }
    std::size_t lastSlash = base.rfind('/');
    if (lastSlash == std::string::npos)
    {
        return TFileID(rel);
    }
    base.erase(lastSlash + 1);

    // Each leading "../" drops one directory: for "data/maps/level.map" and "../tex/a.png",
    // "data/maps/" becomes "data/", giving "data/tex/a.png".
    while (rel.compare(0, 3, "../") == 0)
    {
        lastSlash = base.rfind('/');
        if (lastSlash == std::string::npos)
        {
            // Climbing above the top directory gives an empty identifier: from "maps/", "../../x"
            // clears the base, then finds no slash.
            return TFileID();
        }
        // Look for the separator before the trailing one; a lone "/" has none and stays.
        const std::size_t parent =
            lastSlash == 0 ? base.rfind('/') : base.rfind('/', lastSlash - 1);
        if (parent == std::string::npos)
        {
            base.clear();
        }
        else
        {
            base.erase(parent + 1);
        }
        rel.erase(0, 3);
    }
    return TFileID(base + rel);
}

std::uint32_t TFileIDHash::operator()(const TFileID& id) const
{
    std::uint32_t hash = 0;
    std::uint32_t multiplier = 1;
    for (char c : id)
    {
        // Shifting by 8 zeroes the multiplier after four characters, so only those count: "ab"
        // gives 65 + 66 * 256 = 16961.
        if (multiplier == 0)
        {
            break;
        }
        // Characters count as signed bytes: a byte above 127 contributes its negative value.
        const auto value = static_cast<std::int32_t>(
            static_cast<signed char>(UpperAscii(c))); // NOLINT(bugprone-signed-char-misuse)
        hash += static_cast<std::uint32_t>(value) * multiplier;
        multiplier <<= 8;
    }
    return hash;
}

std::size_t TFileIDFullHash::operator()(const TFileID& id) const
{
    // FNV-1a over the case-folded bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : id)
    {
        hash ^= TFileIDTraits::Fold(c);
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

} // namespace Resource
} // namespace Quarvo
