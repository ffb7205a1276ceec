#include "PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

namespace Quarvo
{
namespace Qres
{

namespace
{

// The libpng part proper. libpng reports errors by longjmp, which must not cross C++ frames
// with destructors, so this function owns nothing but plain handles and returns a status.
bool WritePngFile(std::FILE* file, const TRgbImage& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
    {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
    {
        // libpng takes a non-const row pointer but only reads it.
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * rowBytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void WritePng(const std::string& path, const TRgbImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
    {
        throw std::runtime_error("Cannot write " + path + ": the picture is empty or malformed");
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        throw std::runtime_error("Cannot write " + path + ": the file cannot be created");
    }
    const bool written = WritePngFile(file, image);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::remove(path.c_str());
        throw std::runtime_error("Cannot write " + path + ": PNG encoding failed");
    }
}

} // namespace Qres
} // namespace Quarvo
