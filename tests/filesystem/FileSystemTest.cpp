/*
 * Checks TFileSystem's static path helpers against fixed cases. These are GetRelativeLocation and
 * the protected PathConversion, which is reached through a probe subclass.
 */
#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <gtest/gtest.h>

namespace Quarvo
{
namespace Resource
{
namespace
{

TEST(FileSystemTest, GetRelativeLocation)
{
    const struct
    {
        const char* base;
        const char* target;
        const char* result;
    } cases[] = {
        {"C:/game/scene.xml", "C:/game/tex/a.png", "tex/a.png"},
        {"C:/game/sub/scene.xml", "C:/game/tex/a.png", "../tex/a.png"},
        {"C:/game/sub/deeper/scene.xml", "C:/game/tex/a.png", "../../tex/a.png"},
        {"C:/game/scene.xml", "D:/x/a.png", "D:/x/a.png"},
        {"C:\\game\\scene.xml", "C:\\game\\scene2.xml", "scene2.xml"},
        {"C:/game/a.ted", "C:/game/a.ted", "a.ted"},
        {"C:/game/", "C:/game/tex/a.png", "C:/game/tex/a.png"},
        {"C:/game/tex/a.png", "C:/game/", "C:/game/"},
        {"", "C:\\x\\a.png", "C:/x/a.png"},
        {"C:/a/x", "C:/ab/y", "ab/y"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TFileSystem::GetRelativeLocation(c.base, c.target), c.result)
            << c.base << " -> " << c.target;
    }
}

// The using-declaration makes the protected PathConversion public on the probe, so the test can
// call it.
struct TPathConversionProbe : TFileSystem
{
    using TFileSystem::PathConversion;
};

TEST(FileSystemTest, PathConversionOnlyTurnsBackslashes)
{
    EXPECT_EQ(TPathConversionProbe::PathConversion("C:\\game\\tex\\a.png"), "C:/game/tex/a.png");
    // Only backslashes change: double slashes, "." segments and letter case stay as given.
    EXPECT_EQ(TPathConversionProbe::PathConversion("A//b/./C"), "A//b/./C");
}

} // namespace
} // namespace Resource
} // namespace Quarvo
