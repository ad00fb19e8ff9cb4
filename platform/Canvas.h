#pragma once
#include <string>

#include "platform/CanvasDevice.h"
#include "platform/Types.h"

// A drawing surface with persistent state, as a window's canvas keeps it
// between calls and between paints: brush, pen and font, and the pen position.
// Every operation draws through the device in the state's current colours.
//
// Pixel rules: rectangles exclude their right column and bottom row;
// FillRect paints in the brush colour; FrameRect paints the border in the
// brush colour (not the pen); LineTo paints up to, not including, its end
// point in the pen colour and then moves the pen there; TextOut takes (x, y)
// as the text cell's top-left corner, fills the cell with the brush colour,
// draws the glyphs in the font colour, and leaves the pen position alone.
class TCanvas {
public:
    struct TBrush {
        TColor Color = clWhite;
    };
    struct TPen {
        TColor Color = clBlack;
    };
    struct TFont {
        std::string Name = "MS Sans Serif";
        TColor Color = clWindowText;
        int Height = -11;
    };

    explicit TCanvas(TCanvasDevice* device = nullptr) : Device_(device) {}

    TBrush Brush;
    TPen Pen;
    TFont Font;

    TPoint PenPos() const { return PenPos_; }

    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, const std::string& text);
    // A focus frame: the dotted border of the rectangle inverted, colours
    // untouched; drawing it again takes it away, whatever lies beneath.
    void DrawFocusRect(const TRect& rect);
    TSize TextExtent(const std::string& text);

    TCanvasDevice* Device() const { return Device_; }
    void SetDevice(TCanvasDevice* device) { Device_ = device; }

private:
    TCanvasDevice* Device_;
    TPoint PenPos_;
};
