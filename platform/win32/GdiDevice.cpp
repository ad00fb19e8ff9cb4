#include "platform/win32/GdiDevice.h"

#include <windows.h>

#include <stdexcept>

#include "platform/FocusPixels.h"
#include "sys/win32/WideText.h"

namespace {

// TColor is 0x00BBGGRR, GDI's COLORREF the same; a DIB pixel is 0x00RRGGBB.
COLORREF ToColorRef(TColor color)
{
    return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

RECT ToRect(const TRect& rect)
{
    return RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
}

HDC AsDc(void* dc)
{
    return static_cast<HDC>(dc);
}

} // namespace

TGdiDevice::TGdiDevice(int width, int height)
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
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Width_;
    info.bmiHeader.biHeight = -Height_;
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

void TGdiDevice::Clear(TColor color)
{
    FillRect({0, 0, Width_, Height_}, color);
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
        // canvas's font heights mean; Fixedsys has a single size.
        const int height = font.Family == TFontFamily::Mono ? 0 : -font.PixelSize;
        handle = ::CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, FaceName(font.Family));
    }
    return handle;
}

void TGdiDevice::FillRect(const TRect& rect, TColor color)
{
    if (rect.Empty())
        return;
    const RECT r = ToRect(rect);
    ::FillRect(AsDc(Dc_), &r, static_cast<HBRUSH>(BrushFor(color)));
}

void TGdiDevice::FrameRect(const TRect& rect, TColor color)
{
    if (rect.Empty())
        return;
    const RECT r = ToRect(rect);
    ::FrameRect(AsDc(Dc_), &r, static_cast<HBRUSH>(BrushFor(color)));
}

void TGdiDevice::Line(int x0, int y0, int x1, int y1, TColor color)
{
    // A cosmetic one-pixel pen; GDI's LineTo leaves out the end point.
    const HDC dc = AsDc(Dc_);
    HPEN pen = ::CreatePen(PS_SOLID, 0, ToColorRef(color));
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

void TGdiDevice::FocusRect(const TRect& rect)
{
    // Written straight into the DIB section, once GDI has finished what it
    // was asked to draw there: GDI's own focus rectangle puts its dots where
    // the system's settings and the brush origin say, not where every
    // device of the canvas puts them.
    ::GdiFlush();
    ForEachFocusPixel(rect, [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < Width_ && y < Height_)
            Bits_[static_cast<std::size_t>(y) * Width_ + x] ^= 0x00FFFFFFu;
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
    ::TextOutW(dc, x, y, wide.data(), static_cast<int>(wide.size()));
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
    const std::uint32_t pixel = Bits_[static_cast<std::size_t>(y) * Width_ + x];
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}
