#pragma once
// Basic value types of the platform layer: colours, points and rectangles.
#include <cstdint>

// A colour in the 0x00BBGGRR order. Values with the high byte 0xFF are system
// colours whose low byte names the system entry; ResolveColor turns them into
// plain 0x00BBGGRR values.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clOlive = 0x008080;
constexpr TColor clPurple = 0x800080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindowText = 0xFF000008;

// The fixed palette behind the system colours: clBtnFace is light grey
// (240, 240, 240) and clWindowText black. Plain colours come back unchanged.
TColor ResolveColor(TColor color);

// Client pixels: x to the right, y downwards.
struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// A rectangle of pixels: Left and Top included, Right and Bottom excluded.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
