// PNG pictures through GDI+, which every Windows has: bitmaps composed onto a
// background for controls and image lists, icons for windows.

#include "platform/win32/Win32Peers.h"

// After windows.h, which they build on.
#include <objidl.h>
#include <shlwapi.h>

// GDI+'s C++ headers want min and max; its flat API is all we use.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#undef MessageBox
#undef TextOut

namespace {

// A bitmap of GDI+ made from the bytes, or nullptr.
Gdiplus::GpBitmap* Decode(const TBytes& bytes)
{
    static ULONG_PTR token = 0;
    if (!token) {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
            return nullptr;
    }
    if (!bytes.Data || bytes.Size == 0)
        return nullptr;
    IStream* stream = ::SHCreateMemStream(bytes.Data, static_cast<UINT>(bytes.Size));
    if (!stream)
        return nullptr;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap) != Gdiplus::Ok)
        bitmap = nullptr;
    stream->Release();
    return bitmap;
}

} // namespace

HBITMAP BitmapFromPng(const TBytes& bytes, TColor background, SIZE* size)
{
    Gdiplus::GpBitmap* bitmap = Decode(bytes);
    if (!bitmap)
        return nullptr;
    // GDI+ takes the background as 0xAARRGGBB.
    const Gdiplus::ARGB argb = 0xFF000000u | ((background & 0xFF) << 16) | (background & 0xFF00) |
                               ((background >> 16) & 0xFF);
    HBITMAP result = nullptr;
    if (Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(bitmap, &result, argb) != Gdiplus::Ok)
        result = nullptr;
    if (result && size) {
        UINT width = 0, height = 0;
        Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
        Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
        *size = {static_cast<LONG>(width), static_cast<LONG>(height)};
    }
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return result;
}

HICON IconFromPng(const TBytes& bytes)
{
    Gdiplus::GpBitmap* bitmap = Decode(bytes);
    if (!bitmap)
        return nullptr;
    HICON icon = nullptr;
    if (Gdiplus::DllExports::GdipCreateHICONFromBitmap(bitmap, &icon) != Gdiplus::Ok)
        icon = nullptr;
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return icon;
}
