#pragma once
#include <string>

#include "platform/Fonts.h"
#include "platform/Types.h"

// What a canvas draws on: resolved primitives only. Colours arrive as plain
// 0x00BBGGRR values (system colours already resolved), rectangles half-open.
class TCanvasDevice {
public:
    virtual ~TCanvasDevice() = default;

    // Paint every pixel of the rectangle.
    virtual void FillRect(const TRect& rect, TColor color) = 0;
    // Paint the one-pixel border of the rectangle (its outermost pixels).
    virtual void FrameRect(const TRect& rect, TColor color) = 0;
    // Paint a one-pixel line from (x0, y0) up to, not including, (x1, y1).
    virtual void Line(int x0, int y0, int x1, int y1, TColor color) = 0;
    // Invert the dotted border of the rectangle: each pixel of its one-pixel
    // border whose x + y is even gets every colour bit flipped, once, also
    // where the border is one pixel thick. Doing it again restores the pixels.
    virtual void FocusRect(const TRect& rect) = 0;
    // Draw text whose cell has its top-left corner at (x, y): the cell
    // (TextExtent) is filled with background, the glyphs drawn in foreground.
    virtual void Text(int x, int y, const std::string& text, const TFontSpec& font,
                      TColor foreground, TColor background) = 0;
    // Advance width and line height of the text in the font.
    virtual TSize TextExtent(const std::string& text, const TFontSpec& font) = 0;
    // Colour of one pixel, for tests; pixels outside the surface read as 0.
    virtual TColor PixelAt(int x, int y) const = 0;
};
