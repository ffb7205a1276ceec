/*
 * Tests WritePng by reading the written file back through libpng's simplified API and comparing
 * pixels. It also checks that a failure throws std::runtime_error, and that for a malformed image
 * the message names the file.
 */
#include "PngWriter.h"

#include "TestSupport/TempDirectory.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace Quarvo
{
namespace Qres
{
namespace
{

TEST(PngWriterTest, WritesAPictureThatReadsBack)
{
    Testing::TTempDirectory directory;
    TRgbImage image;
    image.width = 3;
    image.height = 2;
    // Six pixels of three bytes each, 18 bytes in row order: red steps 0, 40, ... 200, green is 7
    // and blue is 200.
    for (int i = 0; i < 6; ++i)
    {
        image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(i * 40), 7, 200});
    }
    const std::string path = (directory.Path() / "out.png").string();
    WritePng(path, image);

    // The simplified read API needs a zeroed structure with its version set before the first call.
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    // Asking for RGB makes the buffer three bytes per pixel like TRgbImage; PNG_IMAGE_SIZE then
    // gives 3 * 2 * 3 = 18 bytes.
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
    // A row stride of 0 means rows packed one after another.
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(pixels, image.pixels);
}

TEST(PngWriterTest, FailuresNameTheFile)
{
    Testing::TTempDirectory directory;
    TRgbImage image{1, 1, {1, 2, 3}};
    // The directory "no" does not exist, so the file cannot be created.
    const std::string missing = (directory.Path() / "no" / "such.png").string();
    EXPECT_THROW(WritePng(missing, image), std::runtime_error);
    // A 2 x 2 picture needs 12 bytes but holds only 3, so the sizes disagree.
    TRgbImage malformed{2, 2, {1, 2, 3}};
    try
    {
        WritePng((directory.Path() / "bad.png").string(), malformed);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("bad.png"), std::string::npos);
    }
}

} // namespace
} // namespace Qres
} // namespace Quarvo
