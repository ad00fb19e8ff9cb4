#pragma once
#include "platform/Types.h"

// Walks the pixels a focus frame inverts: those of the rectangle's one-pixel
// border whose x + y is even, each once, also where the border is one pixel
// thick (a rectangle one pixel high is a single row). Every device uses it,
// so that the dots fall alike everywhere.
template <class TPlot> void ForEachFocusPixel(const TRect& rect, TPlot plot)
{
    if (rect.Empty())
        return;
    const auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0)
            plot(x, y);
    };
    for (int x = rect.Left; x < rect.Right; ++x) {
        dot(x, rect.Top);
        if (rect.Bottom - 1 > rect.Top)
            dot(x, rect.Bottom - 1);
    }
    for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
        dot(rect.Left, y);
        if (rect.Right - 1 > rect.Left)
            dot(rect.Right - 1, y);
    }
}
