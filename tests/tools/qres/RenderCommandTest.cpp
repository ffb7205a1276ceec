/*
 * Tests the qres "render" command end to end: SaveHill writes a small sloping terrain into a
 * temporary directory, RunQres runs the built executable on it, and ReadPng decodes the PNG it
 * wrote with libpng's simplified API. IsBlue and IsGreen sort pixels into water and land by which
 * channel dominates. One test checks where water and land fall on a scaled map, another that the
 * file equals what DrawTerrain draws in the same process, and one checks HypsometricColour
 * directly. The last checks that usage errors exit with 2, failures with 1, and that stderr names
 * the problem.
 */
#include "TerrainPicture.h"

#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"

#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace Quarvo
{
namespace Qres
{
namespace
{

using System::TSharedPtr;

// Saves a `width` x `height` terrain as dir/hill.ted: a basin 10 deep along the southern row
// (y = 0), rising by 10 a row towards the north (y) from there.
void SaveHill(const Testing::TTempDirectory& directory, int width, int height)
{
    // The manager saves through a raw file system rooted at the temporary directory, so hill.ted
    // is written there and a second manager over the same root can load it back.
    TSharedPtr<Resource::TTerrainManager> manager(new Resource::TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
    TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
    terrain->SetCellSize(2.5f);
    terrain->SetRawFileID("hill.raw");
    terrain->GetHeightField().Resize(Math::TSize(width, height));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Height is y * 10 - 10: row 0 lies at -10, row 1 at sea level (0), and for a height
            // of 5 the northern row 4 lies at 30.
            terrain->GetHeightField().SetValue(Math::TPoint(x, y), static_cast<float>(y * 10 - 10));
        }
    }
    terrain->Save(manager.Get(), "hill.ted");
}

// Decoded RGB pixels, 3 bytes each, row after row from the top of the picture.
struct TPng
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* At(int x, int y) const
    {
        // Offset of pixel (x, y): for a 12 pixel wide picture, At(4, 13) reads bytes (13 * 12 + 4)
        // * 3 = 480 to 482.
        return &pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3];
    }
};

TPng ReadPng(const std::string& path)
{
    // libpng's simplified reader requires the struct to be zeroed and its version set before
    // begin_read.
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    TPng png;
    if (!png_image_begin_read_from_file(&read, path.c_str()))
    {
        // The returned TPng is then empty with width 0, so the callers' size assertions fail
        // instead of indexing pixels.
        ADD_FAILURE() << "cannot read " << path;
        return png;
    }
    // The format is chosen after the header is read and before PNG_IMAGE_SIZE, so the buffer gets
    // width * height * 3 bytes; a row stride of 0 asks for rows packed without padding.
    read.format = PNG_FORMAT_RGB;
    png.width = read.width;
    png.height = read.height;
    png.pixels.resize(PNG_IMAGE_SIZE(read));
    EXPECT_TRUE(png_image_finish_read(&read, nullptr, png.pixels.data(), 0, nullptr));
    return png;
}

bool IsBlue(const std::uint8_t* p)
{
    // Blue: blue exceeds red by more than 40 and also exceeds green.
    return p[2] > p[0] + 40 && p[2] > p[1];
}

bool IsGreen(const std::uint8_t* p)
{
    // Green: green is the largest of the three channels.
    return p[1] > p[0] && p[1] > p[2];
}

TEST(RenderCommandTest, ScaledMapShowsWaterBelowZeroAndLandAboveNorthUp)
{
    Testing::TTempDirectory directory;
    SaveHill(directory, 4, 5);
    const std::string png = (directory.Path() / "hill.png").string();
    const Testing::TQresRun run =
        Testing::RunQres({"render", (directory.Path() / "hill.ted").string(), "-o", png, "--scale",
                          "3", "--no-legend"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TPng picture = ReadPng(png);
    // A scale of 3 makes each of the 4 x 5 vertices a 3 x 3 block, giving 12 x 15 pixels.
    ASSERT_EQ(picture.width, 4u * 3u);
    ASSERT_EQ(picture.height, 5u * 3u);
    // Vertex (x, y) is drawn centred on pixel (3x + 1, 3(4 - y) + 1).
    EXPECT_TRUE(IsBlue(picture.At(4, 13))) << "the southern row lies 10 below sea level";
    // Row y = 2 lies at height 10 and is centred on pixel row 3 * (4 - 2) + 1 = 7.
    EXPECT_TRUE(IsGreen(picture.At(4, 7))) << "row y = 2 is lowland";
    // Row y = 4 lies at height 30 and is centred on pixel row 3 * (4 - 4) + 1 = 1.
    EXPECT_FALSE(IsBlue(picture.At(4, 1))) << "the top row is the highest (northern) one";
    const auto sum = [](const std::uint8_t* p) { return p[0] + p[1] + p[2]; };
    // The channel sum stands for brightness: the row at 30 must be brighter than the row at 10.
    EXPECT_GT(sum(picture.At(4, 1)), sum(picture.At(4, 7))) << "peaks are lighter than lowland";
}

TEST(RenderCommandTest, LegendShowsTheHeightScaleBelowTheMap)
{
    Testing::TTempDirectory directory;
    SaveHill(directory, 4, 5);
    const std::string png = (directory.Path() / "hill.png").string();
    // "-s" is the short form of "--scale"; without "--no-legend" the picture includes the legend.
    ASSERT_EQ(
        Testing::RunQres({"render", (directory.Path() / "hill.ted").string(), "-o", png, "-s", "2"})
            .exitCode,
        0);
    const TPng picture = ReadPng(png);

    // The command writes what DrawTerrain draws.
    TSharedPtr<Resource::TTerrainManager> manager(new Resource::TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
    // The pixels must equal the command's, so these options must match what the command uses for
    // "-s 2".
    TSharedPtr<Resource::TTerrain> terrain = manager->GetTerrain("hill.ted");
    terrain->LoadLock();
    TTerrainPictureOptions options;
    options.scale = 2;
    const TTerrainPicture drawn = DrawTerrain(*terrain, options);
    terrain->LoadUnlock();
    ASSERT_EQ(picture.width, static_cast<unsigned>(drawn.image.width));
    ASSERT_EQ(picture.height, static_cast<unsigned>(drawn.image.height));
    // Both sizes were asserted equal first, so a mismatch here lies in the pixel values, not in
    // the dimensions.
    EXPECT_EQ(picture.pixels, drawn.image.pixels);

    // The map keeps its size, framed; the legend below it is wider than the small map.
    const int mapBottom = drawn.mapTop + 5 * 2;
    // The legend widens the picture well past the 8 pixel wide map.
    EXPECT_GT(picture.width, 4u * 2u + 100u);
    EXPECT_GT(picture.height, static_cast<unsigned>(mapBottom) + 40u);
    // Below the map: a colour bar from deep water (left) to the highest ground (right), and
    // dark text.
    bool blue = false;
    bool white = false;
    int ink = 0;
    // Only rows below the map, from mapBottom (mapTop plus 5 rows of 2 pixels), are scanned.
    for (int y = mapBottom; y < static_cast<int>(picture.height); ++y)
    {
        for (int x = 0; x < static_cast<int>(picture.width); ++x)
        {
            const std::uint8_t* p = picture.At(x, y);
            blue = blue || IsBlue(p);
            // Near-white pixels count only right of column 20, where the bar's highest colours
            // lie.
            white = white || (p[0] > 235 && p[1] > 235 && p[2] > 235 && x > 20);
            // Each dark pixel adds 1, since the comparison's bool converts to 0 or 1.
            ink += p[0] < 80 && p[1] < 80 && p[2] < 80;
        }
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(white);
    EXPECT_GT(ink, 200) << "labels and the bar's outline";
    // Left of the map, the frame's background.
    const std::uint8_t* frame = picture.At(1, drawn.mapTop + 1);
    // A grey frame has equal red and green, which no map colour here has.
    EXPECT_EQ(frame[0], frame[1]);
}

TEST(RenderCommandTest, HypsometricColoursChangeAtSeaLevel)
{
    // The second and third arguments give the height range the colours spread over, as the
    // land-only case below shows.
    const TRgb shallow = HypsometricColour(-0.01f, -10.0f, 30.0f);
    const TRgb deep = HypsometricColour(-10.0f, -10.0f, 30.0f);
    const TRgb coast = HypsometricColour(0.0f, -10.0f, 30.0f);
    EXPECT_GT(shallow.b, shallow.r);
    EXPECT_LT(deep.b + deep.g, shallow.b + shallow.g) << "deeper water is darker";
    EXPECT_GT(coast.g, coast.b) << "land starts green at sea level";
    // A terrain wholly above sea level spreads the land colours over its own range.
    const TRgb lowest = HypsometricColour(100.0f, 100.0f, 110.0f);
    const TRgb highest = HypsometricColour(110.0f, 100.0f, 110.0f);
    EXPECT_GT(lowest.g, lowest.b);
    // The top of the land range is light: its red channel exceeds 230.
    EXPECT_GT(highest.r, 230);
}

TEST(RenderCommandTest, ExitCodesTellUsageFromFailure)
{
    Testing::TTempDirectory directory;
    SaveHill(directory, 3, 3);
    const std::string terrain = (directory.Path() / "hill.ted").string();
    // A render command without a terrain is a usage error (2); a known flag such as "--version" or
    // "--help" exits with 0.
    EXPECT_EQ(Testing::RunQres({"render"}).exitCode, 2);
    EXPECT_EQ(Testing::RunQres({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(Testing::RunQres({"--version"}).exitCode, 0);
    EXPECT_EQ(Testing::RunQres({"render", "--help"}).exitCode, 0);

    // Each case: the arguments, the expected exit code, and text that stderr must contain.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"render", terrain, "-o", directory.Root() + "hill.jpg"}, 2, "hill.jpg"},
        {{"render", terrain, "-o", directory.Root() + "png"}, 2, "png"},
        {{"render", terrain, "-o", directory.Root() + "a.png", "--scale", "0"}, 2, "scale"},
        {{"render", terrain, "-o", directory.Root() + "a.png", "--scale", "65"}, 2, "scale"},
        {{"render", terrain, "-o", directory.Root() + "a.png", "--scale", "big"}, 2, "scale"},
        {{"render", (directory.Path() / "none.ted").string(), "-o", directory.Root() + "x.png"},
         1,
         "none.ted"},
    };
    for (const auto& c : cases)
    {
        const Testing::TQresRun run = Testing::RunQres(c.arguments);
        // arguments[3] is the "-o" path, which tells the failing case apart.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[3] << " " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A rejected usage must write no output file; a.png covers every scale case.
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "hill.jpg"));
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "a.png"));

    directory.Write("notes.txt", "text");
    const Testing::TQresRun wrongKind = Testing::RunQres(
        {"render", (directory.Path() / "notes.txt").string(), "-o", directory.Root() + "x.png"});
    // A file that exists but is not a terrain is a failure (1), not a usage error.
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_NE(wrongKind.err.find("not a terrain"), std::string::npos) << wrongKind.err;

    // Capital letters in the extension are fine.
    EXPECT_EQ(Testing::RunQres({"render", terrain, "-o", directory.Root() + "B.PNG"}).exitCode, 0);
}

} // namespace
} // namespace Qres
} // namespace Quarvo
