/*
 * Drawing calls first append a primitive with the caller's coordinates as given, then change the
 * pixels through code that clips to the surface. The log therefore also holds drawing that falls
 * outside, while the buffer shows only the visible part. Pixels lie row by row, at y * Width_ + x,
 * and later drawing overwrites earlier, except that focus rectangles invert what is there.
 */
#include "platform/recording/RecordingDevice.h"

#include <algorithm>

#include "platform/FocusPixels.h"
#include "platform/LinePixels.h"

TRecordingDevice::TRecordingDevice(int width, int height, TColor background)
    : Width_(width), Height_(height), Pixels_(static_cast<std::size_t>(width) * height, background)
{
}

void TRecordingDevice::Plot(int x, int y, TColor color)
{
    if (x >= 0 && y >= 0 && x < Width_ && y < Height_)
        Pixels_[static_cast<std::size_t>(y) * Width_ + x] = color;
}

void TRecordingDevice::FillPixels(const TRect& rect, TColor color)
{
    // Right and bottom are exclusive: a span from -5 to 3 paints columns 0, 1 and 2. A rectangle
    // wholly outside leaves an empty range.
    const int left = std::max(rect.Left, 0), right = std::min(rect.Right, Width_);
    const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Height_);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            Pixels_[static_cast<std::size_t>(y) * Width_ + x] = color;
}

void TRecordingDevice::FillRect(const TRect& rect, TColor color)
{
    Primitives_.push_back({TKind::Fill, rect, color, 0, {}, {}});
    FillPixels(rect, color);
}

void TRecordingDevice::FrameRect(const TRect& rect, TColor color)
{
    Primitives_.push_back({TKind::Frame, rect, color, 0, {}, {}});
    // Without this return, a zero-width frame at column 5 would still paint columns 4 and 5
    // through the side strips below.
    if (rect.Empty())
        return;
    FillPixels({rect.Left, rect.Top, rect.Right, rect.Top + 1}, color);
    FillPixels({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, color);
    FillPixels({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, color);
    FillPixels({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, color);
}

void TRecordingDevice::Line(int x0, int y0, int x1, int y1, TColor color)
{
    Primitives_.push_back({TKind::Line, {x0, y0, x1, y1}, color, 0, {}, {}});
    ForEachLinePixel(x0, y0, x1, y1, [&](int x, int y) { Plot(x, y, color); });
}

void TRecordingDevice::FocusRect(const TRect& rect)
{
    Primitives_.push_back({TKind::Focus, rect, 0, 0, {}, {}});
    ForEachFocusPixel(rect, [&](int x, int y) {
        // Plot would overwrite; the XOR makes a second identical call restore the pixels.
        if (x >= 0 && y >= 0 && x < Width_ && y < Height_)
            Pixels_[static_cast<std::size_t>(y) * Width_ + x] ^= 0xFFFFFFu;
    });
}

TSize TRecordingDevice::TextExtent(const std::string& text, const TFontSpec& font)
{
    // Counts bytes: "abc" in Mono at PixelSize 13 measures 24 by 15, and an empty text keeps its
    // line height.
    const int advance = font.Family == TFontFamily::Mono ? 8 : 6;
    return {advance * static_cast<int>(text.size()), font.PixelSize + 2};
}

void TRecordingDevice::Text(int x, int y, const std::string& text, const TFontSpec& font,
                            TColor foreground, TColor background)
{
    const TSize extent = TextExtent(text, font);
    const TRect cell{x, y, x + extent.Width, y + extent.Height};
    Primitives_.push_back({TKind::Text, cell, foreground, background, text, font});
    FillPixels(cell, background);
}

TColor TRecordingDevice::PixelAt(int x, int y) const
{
    // 0 is also black, so a caller can't tell an outside point from a black pixel.
    if (x < 0 || y < 0 || x >= Width_ || y >= Height_)
        return 0;
    return Pixels_[static_cast<std::size_t>(y) * Width_ + x];
}

std::vector<TRecordingDevice::TPrimitive> TRecordingDevice::Texts() const
{
    std::vector<TPrimitive> texts;
    std::copy_if(Primitives_.begin(), Primitives_.end(), std::back_inserter(texts),
                 [](const TPrimitive& p) { return p.Kind == TKind::Text; });
    return texts;
}
