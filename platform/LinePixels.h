#pragma once
#include <cstdlib>

// Walks the pixels of a one-pixel line from (x0, y0) up to, not including,
// (x1, y1), calling plot(x, y) for each (Bresenham). Both devices use it, so
// that slanted lines come out alike; straight lines take faster paths.
template <class TPlot>
void ForEachLinePixel(int x0, int y0, int x1, int y1, TPlot plot)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        plot(x0, y0);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}
