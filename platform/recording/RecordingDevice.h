#pragma once
#include <string>
#include <vector>

#include "platform/CanvasDevice.h"

// A headless canvas device for tests. It keeps the list of primitives it was
// given and also paints them into a plain pixel buffer, so that the same
// pixel checks run on it and on the raster device. Text glyphs are not
// rasterised: a text paints only its cell in the background colour, with
// fixed metrics (sans 6 px per character, monospace 8 px; line height the
// pixel size + 2).
class TRecordingDevice : public TCanvasDevice {
public:
    enum class TKind { Fill, Frame, Line, Text, Focus };
    struct TPrimitive {
        TKind Kind;
        TRect Rect;       // Fill, Frame and Focus; for Line (x0, y0, x1, y1); for Text its cell
        TColor Color = 0; // fill, frame or line colour; text foreground
        TColor Background = 0; // text background
        std::string Text;
        TFontSpec Font;
    };

    TRecordingDevice(int width = 640, int height = 480, TColor background = 0xF0F0F0);

    void FillRect(const TRect& rect, TColor color) override;
    void FrameRect(const TRect& rect, TColor color) override;
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void FocusRect(const TRect& rect) override;
    void Text(int x, int y, const std::string& text, const TFontSpec& font, TColor foreground,
              TColor background) override;
    TSize TextExtent(const std::string& text, const TFontSpec& font) override;
    TColor PixelAt(int x, int y) const override;

    const std::vector<TPrimitive>& Primitives() const { return Primitives_; }
    void ClearLog() { Primitives_.clear(); }
    // Texts drawn so far, in order.
    std::vector<TPrimitive> Texts() const;

private:
    void Plot(int x, int y, TColor color);
    void FillPixels(const TRect& rect, TColor color);

    int Width_;
    int Height_;
    std::vector<TColor> Pixels_;
    std::vector<TPrimitive> Primitives_;
};
