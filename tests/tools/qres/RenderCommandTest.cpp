#include "RenderCommand.h"

#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"

#include <png.h>

#include <gtest/gtest.h>

namespace Quarvo
{
namespace Qres
{
namespace
{

using System::TSharedPtr;

// Saves a `width` x `height` terrain rising towards the north (y) as dir/hill.ted.
void SaveHill(const Testing::TTempDirectory& directory, int width, int height)
{
    TSharedPtr<Resource::TTerrainManager> manager(new Resource::TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
    TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
    terrain->SetCellSize(1.0f);
    terrain->SetRawFileID("hill.raw");
    terrain->GetHeightField().Resize(Math::TSize(width, height));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            terrain->GetHeightField().SetValue(Math::TPoint(x, y), static_cast<float>(y * 10));
        }
    }
    terrain->Save(manager.Get(), "hill.ted");
}

TEST(RenderCommandTest, NorthIsUpAndHighGroundIsBright)
{
    Testing::TTempDirectory directory;
    SaveHill(directory, 4, 3);
    TSharedPtr<Resource::TTerrainManager> manager(new Resource::TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
    TSharedPtr<Resource::TTerrain> terrain = manager->GetTerrain("hill.ted");
    terrain->LoadLock();
    const TRgbImage image = RenderTerrain(*terrain);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 3);
    const auto brightness = [&](int row)
    {
        const std::uint8_t* p = &image.pixels[static_cast<std::size_t>(row) * 4 * 3];
        return p[0] + p[1] + p[2];
    };
    EXPECT_GT(brightness(0), brightness(2)) << "the top row is the highest (northern) one";
}

TEST(RenderCommandTest, WritesAPngOfTheTerrainsSize)
{
    Testing::TTempDirectory directory;
    SaveHill(directory, 5, 7);
    const std::string png = (directory.Path() / "hill.png").string();
    const Testing::TQresRun run =
        Testing::RunQres({"render", (directory.Path() / "hill.ted").string(), "-o", png});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, png.c_str()));
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 7u);
    png_image_free(&read);
}

TEST(RenderCommandTest, ExitCodesTellUsageFromFailure)
{
    Testing::TTempDirectory directory;
    EXPECT_EQ(Testing::RunQres({"render"}).exitCode, 2);
    EXPECT_EQ(Testing::RunQres({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(Testing::RunQres({"--version"}).exitCode, 0);
    EXPECT_EQ(Testing::RunQres({"render", "--help"}).exitCode, 0);

    const Testing::TQresRun missing = Testing::RunQres(
        {"render", (directory.Path() / "none.ted").string(), "-o", directory.Root() + "x.png"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.ted"), std::string::npos) << missing.err;

    directory.Write("notes.txt", "text");
    const Testing::TQresRun wrongKind = Testing::RunQres(
        {"render", (directory.Path() / "notes.txt").string(), "-o", directory.Root() + "x.png"});
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_NE(wrongKind.err.find("not a terrain"), std::string::npos) << wrongKind.err;
}

} // namespace
} // namespace Qres
} // namespace Quarvo
