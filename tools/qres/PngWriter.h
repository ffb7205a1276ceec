#ifndef QUARVO_TOOLS_QRES_PNGWRITER_H
#define QUARVO_TOOLS_QRES_PNGWRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// An 8-bit RGB picture, rows top to bottom, three bytes a pixel.
struct TRgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

/// Writes `image` to `path` as a PNG; throws std::runtime_error naming the file on failure.
void WritePng(const std::string& path, const TRgbImage& image);

} // namespace Qres
} // namespace Quarvo

#endif
