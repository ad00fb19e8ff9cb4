#pragma once
// The GDI device: draws a canvas's primitives with GDI into a DIB section, the
// retained surface of a form's client area (and of the canvas tests).
//
// The surface is held in device pixels. With a scale s (the window's DPI
// over 96), a client rectangle (left, top, right, bottom) covers the device
// pixels floor(s * left) up to floor(s * right), exclusive, and the same
// down, as on the Qt raster device: lines stay whole device pixels of one
// width, and neighbours neither overlap nor leave gaps. Rectangles, frames
// and lines are filled as those device rectangles, so that at scale 1 they
// are GDI's own pixels (FillRect and FrameRect leave out the right column
// and bottom row, LineTo its end point). Text is drawn opaque in its
// character cell by GDI at the device size, in the system's real faces:
// "MS Sans Serif" (the bitmap face, which GDI picks at the nearest size it
// has) and "Fixedsys".
//
// windows.h stays out of this header: its macros (TextOut, among others)
// would rename the canvas's methods in every file that sees them. Handles are
// kept as void pointers here and are the GDI objects inside.
#include <cstdint>
#include <map>
#include <string>

#include "platform/CanvasDevice.h"

class TGdiDevice : public TCanvasDevice {
public:
    // A surface of width x height client pixels at scale device pixels each.
    TGdiDevice(int width, int height, double scale = 1.0);
    ~TGdiDevice() override;
    TGdiDevice(const TGdiDevice&) = delete;
    TGdiDevice& operator=(const TGdiDevice&) = delete;

    void FillRect(const TRect& rect, TColor color) override;
    void FrameRect(const TRect& rect, TColor color) override;
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void FocusRect(const TRect& rect) override;
    void Text(int x, int y, const std::string& text, const TFontSpec& font, TColor foreground,
              TColor background) override;
    TSize TextExtent(const std::string& text, const TFontSpec& font) override;
    TColor PixelAt(int x, int y) const override;

    // Gives the surface a new size in client pixels; its content is cleared to color.
    void Resize(int width, int height, TColor color);
    // Gives the surface a new scale; its content is cleared to color.
    void SetScale(double scale, TColor color);
    void Clear(TColor color);

    // The size in client pixels, and in device pixels.
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    int DeviceWidth() const { return DeviceWidth_; }
    int DeviceHeight() const { return DeviceHeight_; }
    double Scale() const { return Scale_; }
    // The first device pixel of client coordinate v: floor(scale * v).
    int ToDevice(int v) const;
    // The memory DC (HDC) that holds the surface, for copying it to a window.
    void* Dc() const { return Dc_; }
    // Top-down rows of 32-bit pixels 0x00RRGGBB, DeviceWidth() apart.
    const std::uint32_t* Bits() const { return Bits_; }

    // The GDI face name behind a family.
    static const char* FaceName(TFontFamily family);

private:
    void* FontFor(const TFontSpec& font);
    void* BrushFor(TColor color);
    void UseFont(const TFontSpec& font);
    void CreateSurface(int width, int height);
    // Fills client pixels, clipped to the surface.
    void FillPixels(int left, int top, int right, int bottom, TColor color);

    void* Dc_ = nullptr;        // HDC
    void* Bitmap_ = nullptr;    // HBITMAP
    void* OldBitmap_ = nullptr; // HGDIOBJ
    void* OldFont_ = nullptr;   // HGDIOBJ
    std::uint32_t* Bits_ = nullptr;
    int Width_ = 0, Height_ = 0;             // client pixels
    int DeviceWidth_ = 0, DeviceHeight_ = 0; // device pixels
    double Scale_ = 1.0;
    std::map<std::pair<int, int>, void*> Fonts_; // HFONT
    std::map<TColor, void*> Brushes_;            // HBRUSH
};
