#pragma once
// Small helpers shared by the grid tests: readable values in failure
// messages, and the recording device's log cut into lines and texts.
#include <ostream>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/recording/RecordingDevice.h"

inline void PrintTo(const TRect& r, std::ostream* os)
{
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

inline void PrintTo(const TPoint& p, std::ostream* os)
{
    *os << "(" << p.X << ", " << p.Y << ")";
}

// A line as (x0, y0, x1, y1), the end point not painted.
inline std::vector<TRect> LinesOf(const TRecordingDevice& device)
{
    std::vector<TRect> lines;
    for (const auto& p : device.Primitives())
        if (p.Kind == TRecordingDevice::TKind::Line)
            lines.push_back(p.Rect);
    return lines;
}

struct TPlacedText {
    std::string Text;
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPlacedText&, const TPlacedText&) = default;
};

inline void PrintTo(const TPlacedText& t, std::ostream* os)
{
    *os << "\"" << t.Text << "\" at (" << t.X << ", " << t.Y << ")";
}

inline std::vector<TPlacedText> TextsOf(const TRecordingDevice& device)
{
    std::vector<TPlacedText> texts;
    for (const auto& p : device.Texts())
        texts.push_back({p.Text, p.Rect.Left, p.Rect.Top});
    return texts;
}
