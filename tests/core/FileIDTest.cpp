/*
 * Pins how TFileID treats text: only its converting constructors turn backslashes into slashes,
 * and equality, ordering and find fold ASCII letters only. GetExtension and GetRelative work on
 * the plain string without normalizing paths, and each is checked against a table of cases. The
 * two hashes are checked side by side: TFileIDHash reads only the first four characters, while
 * TFileIDFullHash agrees with case-insensitive equality over the whole identifier. Each test
 * builds its own identifiers and shares no state.
 */
#include <Quarvo/Resource/core/FileID.h>

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace Quarvo
{
namespace Resource
{
namespace
{

TEST(FileIDTest, BackslashesBecomeSlashesAndCaseIsKept)
{
    const TFileID id("Anim\\Walk.XML");
    EXPECT_EQ(id.str(), "Anim/Walk.XML");
    EXPECT_EQ(id, TFileID("anim/walk.xml"));
    EXPECT_EQ(id, TFileID("ANIM/WALK.xml"));
    // Each backslash becomes its own slash; doubled separators are not merged.
    EXPECT_EQ(TFileID(std::string("a\\\\b")).str(), "a//b");
    // Spaces, "." and ".." are kept exactly as given; no path cleanup happens.
    EXPECT_EQ(TFileID(" ./x/../y/ ").str(), " ./x/../y/ ");
}

TEST(FileIDTest, OnlyConvertingConstructorsConvert)
{
    TFileID id("a\\b");
    TFileID copy(id);
    TFileID assigned;
    assigned = id;
    EXPECT_EQ(copy.str(), "a/b");
    EXPECT_EQ(assigned.str(), "a/b");

    // append does not convert, so the backslash stays; only construction converts.
    assigned.append("\\c");
    EXPECT_EQ(assigned.str(), "a/b\\c");
}

TEST(FileIDTest, ComparisonFoldsAsciiLettersOnly)
{
    // '_' lies between 'Z' and 'a': folding to lower case puts it before every letter.
    EXPECT_LT(TFileID("A_"), TFileID("AA"));
    // With lower-case letters the same rule holds: '_' (0x5F) sorts before 'a' (0x61).
    EXPECT_LT(TFileID("a_"), TFileID("aa"));
    // A proper prefix sorts first, whatever the case of the longer identifier.
    EXPECT_LT(TFileID("abc"), TFileID("ABCD"));
    EXPECT_EQ(TFileID("abc").compare(TFileID("ABC")), 0);
    // Bytes above 127 compare as themselves, unsigned, and never fold.
    EXPECT_LT(TFileID("z"), TFileID("\xC3\xA9"));
    EXPECT_NE(TFileID("\xC3\x89"), TFileID("\xC3\xA9"));
    // eq on single bytes above 127 does not fold them, even when, like an ASCII case pair, they
    // differ only by 0x20.
    EXPECT_FALSE(TFileIDTraits::eq('\xC9', '\xE9'));
}

TEST(FileIDTest, TraitsFindIsCaseInsensitive)
{
    const char text[] = "abcX";
    // find compares case-insensitively, and only within the first n characters: with n = 3 the 'X'
    // at index 3 is out of reach.
    EXPECT_EQ(TFileIDTraits::find(text, 4, 'x'), text + 3);
    EXPECT_EQ(TFileIDTraits::find(text, 4, 'q'), nullptr);
    EXPECT_EQ(TFileIDTraits::find(text, 3, 'x'), nullptr);
    // "models/" is seven characters, so the case-folded match starts at 7.
    EXPECT_EQ(TFileID("models/Hero.SKL").find("hero.skl"), 7u);
}

TEST(FileIDTest, GetExtension)
{
    const struct
    {
        const char* id;
        const char* extension;
    } cases[] = {
        {"models/hero.Skel.XML", "XML"},
        {"dir.old/readme", "old/readme"},
        {"file.", ""},
        {"noext", ""},
        {".hidden", "hidden"},
    };
    // The extension is whatever follows the last '.' in the whole string, not just in the last
    // path part, so "dir.old/readme" gives "old/readme"; a trailing dot or no dot gives "".
    for (const auto& c : cases)
    {
        EXPECT_EQ(TFileID(c.id).GetExtension(), c.extension) << c.id;
    }
}

TEST(FileIDTest, GetRelative)
{
    const struct
    {
        const char* base;
        const char* path;
        const char* result;
    } cases[] = {
        {"terrain/level1/map.ter", "height.raw", "terrain/level1/height.raw"},
        {"terrain/level1/map.ter", "..\\shared\\h.raw", "terrain/shared/h.raw"},
        {"terrain/level1/map.ter", "../../h.raw", "h.raw"},
        {"terrain/level1/map.ter", "../../../h.raw", ""},
        {"terrain/level1/map.ter", "./h.raw", "terrain/level1/./h.raw"},
        {"terrain/level1/map.ter", "D:\\data\\h.raw", "D:/data/h.raw"},
        {"terrain/level1/map.ter", "a/../h.raw", "terrain/level1/a/../h.raw"},
        {"terrain/level1/map.ter", "..", "terrain/level1/.."},
        {"map.ter", "../h.raw", "../h.raw"},
        {"/map.ter", "../../h.raw", "/h.raw"},
    };
    // The path is joined to the base's directory, and each leading "../" drops one directory. For
    // example "terrain/level1/" with "../../h.raw" becomes "h.raw", while a third ".." has nothing
    // left to drop and gives "". A drive-letter path is taken as given, and "./", an inner "..", a
    // bare ".." or a base with no directory are left unresolved.
    for (const auto& c : cases)
    {
        EXPECT_EQ(TFileID(c.base).GetRelative(c.path).str(), c.result) << c.base << " + " << c.path;
    }
}

TEST(FileIDTest, DocumentedHashUsesTheFirstFourCharacters)
{
    // TFileIDHash packs up to four upper-cased characters as little-endian bytes, so "abcd/x" and
    // "ABCD/y" collide and "" gives 0.
    const TFileIDHash hash;
    EXPECT_EQ(hash(TFileID("abcd/x")), hash(TFileID("ABCD/y")));
    EXPECT_EQ(hash(TFileID("")), 0u);
    EXPECT_EQ(hash(TFileID("a")), static_cast<std::uint32_t>('A'));
    // "ab" hashes to 65 + 66 * 256 = 16961; '\xFF' read as signed char is -1, which becomes
    // 0xFFFFFFFF.
    EXPECT_EQ(hash(TFileID("ab")), static_cast<std::uint32_t>('A' + 'B' * 256));
    // A byte above 127 counts as a negative value.
    EXPECT_EQ(hash(TFileID("\xFF")), 0xFFFFFFFFu);
}

TEST(FileIDTest, FullHashAgreesWithComparisonAndSeesTheWholeIdentifier)
{
    // The thousand identifiers share the 18-character prefix "common/prefix/file", so TFileIDHash
    // would give them all one value; the full hash must keep them distinct.
    const TFileIDFullHash hash;
    EXPECT_EQ(hash(TFileID("Dir/Sub/File.XML")), hash(TFileID("dir/sub/file.xml")));

    std::unordered_set<std::size_t> hashes;
    for (int i = 0; i < 1000; ++i)
    {
        hashes.insert(hash(TFileID("common/prefix/file" + std::to_string(i))));
    }
    EXPECT_EQ(hashes.size(), 1000u);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
