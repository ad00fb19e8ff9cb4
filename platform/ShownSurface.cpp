/*
 * Passes each call on to the device that holds the pixels; drawing calls then run Changed(), in
 * that order, so that a window asked to show the surface finds the new pixels there.
 */
#include "platform/ShownSurface.h"

void TShownSurface::FillRect(const TRect& rect, TColor color)
{
    Device_.FillRect(rect, color);
    Changed();
}

void TShownSurface::FrameRect(const TRect& rect, TColor color)
{
    Device_.FrameRect(rect, color);
    Changed();
}

void TShownSurface::Line(int x0, int y0, int x1, int y1, TColor color)
{
    Device_.Line(x0, y0, x1, y1, color);
    Changed();
}

void TShownSurface::FocusRect(const TRect& rect)
{
    Device_.FocusRect(rect);
    Changed();
}

void TShownSurface::Text(int x, int y, const std::string& text, const TFontSpec& font,
                         TColor foreground, TColor background)
{
    Device_.Text(x, y, text, font, foreground, background);
    Changed();
}

// Measuring alters no pixel, so Changed() is not called.
TSize TShownSurface::TextExtent(const std::string& text, const TFontSpec& font)
{
    return Device_.TextExtent(text, font);
}

TColor TShownSurface::PixelAt(int x, int y) const
{
    return Device_.PixelAt(x, y);
}
