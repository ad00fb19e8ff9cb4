#pragma once
#include <cstdint>
#include <cstdlib>

// Walks the pixels of a one-pixel line from (x0, y0) up to, not including,
// (x1, y1), calling plot(x, y) for each. Every device uses it, so that slanted
// lines come out alike; straight lines take faster paths.
//
// Along the longer axis each step is one pixel; across it the pixel nearest
// the exact line is taken. Where the exact line passes midway between two
// pixels, the one with the smaller coordinate is taken, whichever way the
// line runs: that is how GDI decides it, and GDI is the reference for it.
template <class TPlot> void ForEachLinePixel(int x0, int y0, int x1, int y1, TPlot plot)
{
    const std::int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int minorStep = xMajor ? sy : sx;
    // A tie rounds the minor offset down when the minor coordinate grows
    // along the line, up when it shrinks.
    const std::int64_t bias = minorStep > 0 ? major - 1 : major;
    for (std::int64_t i = 0; i < major; ++i) {
        const int offset = static_cast<int>((2 * i * minor + bias) / (2 * major));
        if (xMajor)
            plot(x0 + static_cast<int>(i) * sx, y0 + offset * sy);
        else
            plot(x0 + offset * sx, y0 + static_cast<int>(i) * sy);
    }
}

// The same line as rectangles of whole pixels (left, top, right, bottom, the
// right column and bottom row excluded), calling fill for each: one for a
// horizontal or vertical line, one per pixel for a slanted one. For devices
// that fill rectangles faster than they plot pixels.
template <class TFill> void ForEachLineRect(int x0, int y0, int x1, int y1, TFill fill)
{
    if (y0 == y1) {
        if (x0 < x1)
            fill(x0, y0, x1, y0 + 1);
        else
            fill(x1 + 1, y0, x0 + 1, y0 + 1);
    } else if (x0 == x1) {
        if (y0 < y1)
            fill(x0, y0, x0 + 1, y1);
        else
            fill(x0, y1 + 1, x0 + 1, y0 + 1);
    } else {
        ForEachLinePixel(x0, y0, x1, y1, [&](int x, int y) { fill(x, y, x + 1, y + 1); });
    }
}
