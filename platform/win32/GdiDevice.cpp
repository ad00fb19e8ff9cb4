#include "platform/win32/GdiDevice.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/DevicePixels.h"
#include "platform/FocusPixels.h"
#include "platform/LinePixels.h"
#include "sys/win32/WideText.h"

namespace {

// TColor is 0x00BBGGRR, GDI's COLORREF the same; a DIB pixel is 0x00RRGGBB.
COLORREF ToColorRef(TColor color)
{
    return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

HDC AsDc(void* dc)
{
    return static_cast<HDC>(dc);
}

} // namespace

TGdiDevice::TGdiDevice(int width, int height, double scale)
    : Scale_(scale > 0 && std::isfinite(scale) ? scale : 1.0)
{
    Dc_ = ::CreateCompatibleDC(nullptr);
    if (!Dc_)
        throw std::runtime_error("Cannot create a device context");
    CreateSurface(width, height);
}

TGdiDevice::~TGdiDevice()
{
    const HDC dc = AsDc(Dc_);
    if (OldFont_)
        ::SelectObject(dc, OldFont_);
    ::SelectObject(dc, OldBitmap_);
    ::DeleteObject(Bitmap_);
    for (auto& [face, font] : Fonts_)
        ::DeleteObject(font);
    for (auto& [color, brush] : Brushes_)
        ::DeleteObject(brush);
    ::DeleteDC(dc);
}

void TGdiDevice::CreateSurface(int width, int height)
{
    // A top-down 32-bit DIB section: the bits are ours to read, GDI draws in them.
    Width_ = width > 0 ? width : 1;
    Height_ = height > 0 ? height : 1;
    // It reaches the last device pixel the window shows, also the one a
    // fractional scale leaves partly covered by the last client pixel.
    DeviceWidth_ = std::max(static_cast<int>(std::ceil(Scale_ * Width_ - 1e-7)), 1);
    DeviceHeight_ = std::max(static_cast<int>(std::ceil(Scale_ * Height_ - 1e-7)), 1);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = DeviceWidth_;
    info.bmiHeader.biHeight = -DeviceHeight_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(AsDc(Dc_), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw std::runtime_error("Cannot create the window surface");
    HGDIOBJ previous = ::SelectObject(AsDc(Dc_), bitmap);
    if (Bitmap_)
        ::DeleteObject(Bitmap_);
    else
        OldBitmap_ = previous;
    Bitmap_ = bitmap;
    Bits_ = static_cast<std::uint32_t*>(bits);
}

void TGdiDevice::Resize(int width, int height, TColor color)
{
    CreateSurface(width, height);
    Clear(color);
}

void TGdiDevice::SetScale(double scale, TColor color)
{
    scale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    if (scale != Scale_) {
        // The fonts are made for the device size.
        const HDC dc = AsDc(Dc_);
        if (OldFont_)
            ::SelectObject(dc, OldFont_);
        OldFont_ = nullptr;
        for (auto& [face, font] : Fonts_)
            ::DeleteObject(font);
        Fonts_.clear();
        Scale_ = scale;
    }
    Resize(Width_, Height_, color);
}

int TGdiDevice::ToDevice(int v) const
{
    return DevicePixel(Scale_, v);
}

void TGdiDevice::Clear(TColor color)
{
    // The whole bitmap, also the device pixels a fractional scale leaves
    // partly covered by the last client pixel; they only ever show this
    // colour, since everything else is drawn within the client pixels.
    const HDC dc = AsDc(Dc_);
    ::SelectClipRgn(dc, nullptr);
    const RECT all{0, 0, DeviceWidth_, DeviceHeight_};
    ::FillRect(dc, &all, static_cast<HBRUSH>(BrushFor(color)));
    ::IntersectClipRect(dc, 0, 0, ToDevice(Width_), ToDevice(Height_));
}

void TGdiDevice::FillPixels(int left, int top, int right, int bottom, TColor color)
{
    // Clipped in client pixels first, so that far-off coordinates never
    // reach the scaling.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width_);
    bottom = std::min(bottom, Height_);
    if (left >= right || top >= bottom)
        return;
    const RECT r{ToDevice(left), ToDevice(top), ToDevice(right), ToDevice(bottom)};
    ::FillRect(AsDc(Dc_), &r, static_cast<HBRUSH>(BrushFor(color)));
}

void* TGdiDevice::BrushFor(TColor color)
{
    auto& brush = Brushes_[color];
    if (!brush)
        brush = ::CreateSolidBrush(ToColorRef(color));
    return brush;
}

const char* TGdiDevice::FaceName(TFontFamily family)
{
    return family == TFontFamily::Mono ? "Fixedsys" : "MS Sans Serif";
}

void* TGdiDevice::FontFor(const TFontSpec& font)
{
    auto& handle = Fonts_[{static_cast<int>(font.Family), font.PixelSize}];
    if (!handle) {
        // A negative height asks for that character height in pixels, as the
        // canvas's font heights mean, at the device size; Fixedsys has a
        // single size for a scale of 1.
        const int height = font.Family == TFontFamily::Mono && Scale_ == 1.0
                               ? 0
                               : -static_cast<int>(std::lround(font.PixelSize * Scale_));
        handle = ::CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, FaceName(font.Family));
    }
    return handle;
}

void TGdiDevice::FillRect(const TRect& rect, TColor color)
{
    FillPixels(rect.Left, rect.Top, rect.Right, rect.Bottom, color);
}

void TGdiDevice::FrameRect(const TRect& rect, TColor color)
{
    if (rect.Empty())
        return;
    FillPixels(rect.Left, rect.Top, rect.Right, rect.Top + 1, color);
    FillPixels(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom, color);
    FillPixels(rect.Left, rect.Top, rect.Left + 1, rect.Bottom, color);
    FillPixels(rect.Right - 1, rect.Top, rect.Right, rect.Bottom, color);
}

void TGdiDevice::Line(int x0, int y0, int x1, int y1, TColor color)
{
    // The end point is not painted.
    ForEachLineRect(x0, y0, x1, y1, [&](int left, int top, int right, int bottom) {
        FillPixels(left, top, right, bottom, color);
    });
}

void TGdiDevice::FocusRect(const TRect& rect)
{
    // Written straight into the DIB section, once GDI has finished what it
    // was asked to draw there: GDI's own focus rectangle puts its dots where
    // the system's settings and the brush origin say, not where every
    // device of the canvas puts them. A dot is a client pixel: all the
    // device pixels it covers are inverted.
    ::GdiFlush();
    ForEachFocusPixel(rect, [&](int x, int y) {
        if (x < 0 || y < 0 || x >= Width_ || y >= Height_)
            return;
        const int right = std::min(ToDevice(x + 1), DeviceWidth_);
        const int bottom = std::min(ToDevice(y + 1), DeviceHeight_);
        for (int dy = ToDevice(y); dy < bottom; ++dy)
            for (int dx = ToDevice(x); dx < right; ++dx)
                Bits_[static_cast<std::size_t>(dy) * DeviceWidth_ + dx] ^= 0x00FFFFFFu;
    });
}

void TGdiDevice::Text(int x, int y, const std::string& text, const TFontSpec& font,
                      TColor foreground, TColor background)
{
    if (text.empty())
        return;
    UseFont(font);
    const HDC dc = AsDc(Dc_);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ::SetTextColor(dc, ToColorRef(foreground));
    ::SetBkColor(dc, ToColorRef(background));
    ::SetBkMode(dc, OPAQUE);
    // The text is UTF-8; GDI draws its UTF-16.
    const std::wstring wide = WideFromUtf8(text);
    ::TextOutW(dc, ToDevice(x), ToDevice(y), wide.data(), static_cast<int>(wide.size()));
}

TSize TGdiDevice::TextExtent(const std::string& text, const TFontSpec& font)
{
    UseFont(font);
    const HDC dc = AsDc(Dc_);
    SIZE size{};
    const std::wstring wide = WideFromUtf8(text);
    ::GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size);
    if (text.empty()) {
        // No advance, but the line height of the face.
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    // In client pixels.
    if (Scale_ != 1.0)
        return {static_cast<int>(std::lround(size.cx / Scale_)),
                static_cast<int>(std::lround(size.cy / Scale_))};
    return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

void TGdiDevice::UseFont(const TFontSpec& font)
{
    HGDIOBJ old = ::SelectObject(AsDc(Dc_), FontFor(font));
    if (!OldFont_)
        OldFont_ = old;
}

TColor TGdiDevice::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width_ || y >= Height_)
        return 0;
    ::GdiFlush();
    const std::uint32_t pixel =
        Bits_[static_cast<std::size_t>(ToDevice(y)) * DeviceWidth_ + ToDevice(x)];
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}
