#pragma once
// Client pixels on a surface held in device pixels, at a scale s: client
// pixel x covers the device pixels from floor(s * x) up to floor(s * (x + 1)),
// excluded. At a fractional scale those spans are 1 or 2 device pixels wide,
// every line stays whole pixels of one width, and neighbours neither overlap
// nor leave gaps. At scale 1 both functions give their argument back.
#include <cmath>
#include <cstdint>

// floor(s * v), a product a rounding error below a whole number taken as that
// number (so that scales such as 1.1 tile as 1.5 does); 64 bits wide for
// coordinates far off the surface.
inline std::int64_t ScaledFloor(double scale, double v)
{
    return static_cast<std::int64_t>(std::floor(scale * v + 1e-7));
}

// The first device pixel of client coordinate v, for v on the surface or near
// it: ScaledFloor(s, v).
inline int DevicePixel(double scale, int v)
{
    return scale == 1.0 ? v : static_cast<int>(ScaledFloor(scale, v));
}

// The client pixel drawn on a device pixel: the x with DevicePixel(s, x) <=
// device < DevicePixel(s, x + 1).
inline int ClientPixel(double scale, int device)
{
    if (scale == 1.0)
        return device;
    int x = static_cast<int>(std::floor(device / scale));
    while (DevicePixel(scale, x + 1) <= device)
        ++x;
    while (DevicePixel(scale, x) > device)
        --x;
    return x;
}
