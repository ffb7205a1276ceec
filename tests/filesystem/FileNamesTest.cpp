/*
 * Checks two file-name helpers against tables of cases. ResolveIdentifier turns an identifier into
 * a normalised relative path, or into no value. IsSaveTemporary recognises names that end in
 * ".tmp", digits, a dash and digits.
 */
#include <Quarvo/Resource/filesystem/FileNames.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace
{

TEST(FileNamesTest, IdentifiersResolveByTheirText)
{
    struct TCase
    {
        const char* id;
        std::optional<std::string> resolved;
    };
    // Backslashes become slashes, and "." and empty segments are dropped. Each ".." removes the
    // segment before it, so "a/b/../../c" gives "c". A path naming a directory keeps its trailing
    // slash, as in "maps/sub/.." giving "maps/". Climbing above the start or beginning with a
    // slash or backslash gives no value. "..." and "..a" are ordinary names.
    const TCase cases[] = {
        {"a.ted", "a.ted"},
        {"maps/a.ted", "maps/a.ted"},
        {"maps\\a.ted", "maps/a.ted"},
        {"./maps//a.ted", "maps/a.ted"},
        {"maps/x/../a.ted", "maps/a.ted"},
        {"a/b/../../c", "c"},
        {"maps/", "maps/"},
        {"maps/.", "maps/"},
        {"maps/sub/..", "maps/"},
        {"", ""},
        {".", ""},
        {"a/..", ""},
        {"...", "..."},
        {"..a/b", "..a/b"},
        {"..", std::nullopt},
        {"../outside.txt", std::nullopt},
        {"..\\outside.txt", std::nullopt},
        {"a/../../x", std::nullopt},
        {"x/../../../secret.raw", std::nullopt},
        {"a/b/../../..", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.id);
        EXPECT_EQ(ResolveIdentifier(test.id), test.resolved);
    }
}

TEST(FileNamesTest, SaveTemporariesAreRecognisedByTheirWholeName)
{
    // A name must come before ".tmp". Either separator may appear in the directory part, and ten
    // digits after the dash still pass.
    const char* temporaries[] = {"a.ted.tmp123-456", "res.pakz.tmp1-0",
                                 "dir/x.tmp.tmp42-2147483646", "dir\\x.raw.tmp9-9"};
    for (const char* name : temporaries)
    {
        EXPECT_TRUE(IsSaveTemporary(name)) << name;
    }
    // These cases are rejected: an empty or non-digit group, an uppercase "TMP", nothing before
    // ".tmp", a first group of 0, first groups of eleven digits, and second groups of twelve
    // digits. The pattern must also end the name.
    const char* others[] = {"a.ted",
                            "a.tmp",
                            ".tmp12-3",
                            "dir/.tmp12-3",
                            "a.ted.tmp-456",
                            "a.ted.tmp123-",
                            "a.ted.tmp123",
                            "a.ted.tmp12a-4",
                            "a.ted.tmp12-4b",
                            "a.ted.tmp0-4",
                            "a.ted.tmp99999999999-4",
                            "a.ted.tmp12-345678901234",
                            "a.ted.TMP12-3",
                            "a.tmp12-3.ted"};
    for (const char* name : others)
    {
        EXPECT_FALSE(IsSaveTemporary(name)) << name;
    }
}

} // namespace
} // namespace Resource
} // namespace Quarvo
