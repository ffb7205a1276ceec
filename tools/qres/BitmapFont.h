#ifndef QUARVO_TOOLS_QRES_BITMAPFONT_H
#define QUARVO_TOOLS_QRES_BITMAPFONT_H

#include "PngWriter.h"

#include <cstdint>
#include <string>

namespace Quarvo
{
namespace Qres
{

/// An RGB colour of 8-bit channels.
struct TRgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

/// A built-in 5 x 7 pixel font in capitals, digits and the punctuation of numbers and labels,
/// for text drawn into pictures. Lower-case letters are drawn as capitals; any other character
/// as '?'. Each glyph sits in a cell of 6 x 9 font pixels (one column and two rows of spacing),
/// and every font pixel is `zoom` x `zoom` picture pixels.
class TBitmapFont
{
public:
    explicit TBitmapFont(int zoom = 1) : m_Zoom(zoom < 1 ? 1 : zoom) {}

    /// Width in picture pixels of `text` drawn in one line.
    int TextWidth(const std::string& text) const;
    /// Height in picture pixels of one line of text.
    int LineHeight() const { return 9 * m_Zoom; }
    /// Height in picture pixels of the glyphs' ink (capitals and digits).
    int CapHeight() const { return 7 * m_Zoom; }

    /// Draws `text` with its top-left corner at (left, top); what falls outside `image` is
    /// left out.
    void Draw(TRgbImage& image, int left, int top, const std::string& text, TRgb colour) const;

private:
    int m_Zoom;
};

/// Sets the pixel (x, y) of `image` to `colour`, unless it lies outside.
void SetPixel(TRgbImage& image, int x, int y, TRgb colour);

/// Fills the rectangle of `width` x `height` pixels at (left, top), clipped to `image`.
void FillRect(TRgbImage& image, int left, int top, int width, int height, TRgb colour);

} // namespace Qres
} // namespace Quarvo

#endif
