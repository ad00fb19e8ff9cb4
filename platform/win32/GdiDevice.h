#pragma once
// The GDI device: draws a canvas's primitives with GDI into a DIB section, the
// retained surface of a form's client area (and of the canvas tests).
//
// GDI's own rules decide every pixel: FillRect and FrameRect leave out the
// right column and bottom row, LineTo leaves out its end point, and text is
// drawn opaque in its character cell, as the canvas expects. Fonts are the
// system's real faces: "MS Sans Serif" (the bitmap face, which GDI picks at
// the nearest size it has) and "Fixedsys".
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
    TGdiDevice(int width, int height);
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

    // Gives the surface a new size; its content is cleared to color.
    void Resize(int width, int height, TColor color);
    void Clear(TColor color);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // The memory DC (HDC) that holds the surface, for copying it to a window.
    void* Dc() const { return Dc_; }
    // Top-down rows of 32-bit pixels 0x00RRGGBB, Width() apart.
    const std::uint32_t* Bits() const { return Bits_; }

    // The GDI face name behind a family.
    static const char* FaceName(TFontFamily family);

private:
    void* FontFor(const TFontSpec& font);
    void* BrushFor(TColor color);
    void UseFont(const TFontSpec& font);
    void CreateSurface(int width, int height);

    void* Dc_ = nullptr;        // HDC
    void* Bitmap_ = nullptr;    // HBITMAP
    void* OldBitmap_ = nullptr; // HGDIOBJ
    void* OldFont_ = nullptr;   // HGDIOBJ
    std::uint32_t* Bits_ = nullptr;
    int Width_ = 0, Height_ = 0;
    std::map<std::pair<int, int>, void*> Fonts_; // HFONT
    std::map<TColor, void*> Brushes_;            // HBRUSH
};
