#pragma once
// The Qt raster device: draws a canvas's primitives into an image, the
// retained surface of a form's client area.
//
// The surface is held in device pixels. With a scale factor s (the screen's
// device pixel ratio), a client rectangle (left, top, right, bottom) covers
// the device pixels floor(s * left) up to floor(s * right), exclusive, and
// the same down: every primitive is a set of whole device pixels, so lines
// stay sharp, each line keeps one width along its length, and neighbours
// neither overlap nor leave gaps. At scale 1 a client pixel is a device pixel.
//
// Rectangles and lines are written straight into the image's pixels: a paint
// is some hundreds of small fills, for which a painter call costs far more
// than the pixels. Texts are rendered with Qt's text engine at the device
// size into a small image of the part of their cell that lies on the surface
// (background and glyphs), and copied from a cache after that; the labels,
// captions and totals of a window repeat all the time. The cache is bounded
// by its bytes, since one text can be far wider than the surface.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/CanvasDevice.h"

class TRasterDevice : public TCanvasDevice {
public:
    // A surface of width x height client pixels at scale device pixels each.
    TRasterDevice(int width, int height, double scale = 1.0);
    ~TRasterDevice() override;

    void FillRect(const TRect& rect, TColor color) override;
    void FrameRect(const TRect& rect, TColor color) override;
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void FocusRect(const TRect& rect) override;
    void Text(int x, int y, const std::string& text, const TFontSpec& font, TColor foreground,
              TColor background) override;
    TSize TextExtent(const std::string& text, const TFontSpec& font) override;
    // The colour of the first device pixel of client pixel (x, y).
    TColor PixelAt(int x, int y) const override;

    // Gives the surface a new size in client pixels; its content is cleared to color.
    void Resize(int width, int height, TColor color);
    // Gives the surface a new scale; its content is cleared to color.
    void SetScale(double scale, TColor color);
    void Clear(TColor color);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    double Scale() const { return Scale_; }
    // The first device pixel of client coordinate v: floor(scale * v).
    int ToDevice(int v) const;

    // The surface itself, in device pixels, with the scale as its device
    // pixel ratio. Later primitives change it in place, also under a shallow
    // copy, so take copy() to keep a picture.
    const QImage& Image() const { return Image_; }

    // What the cache of rendered texts holds now: pixels, texts and
    // bookkeeping, in bytes. It stays at or under TextCacheBudget, unless
    // the one text just drawn is larger than that alone.
    std::size_t TextCacheBytes() const { return TextBytes_; }
    std::size_t TextCacheEntries() const { return TextsByUse_.size(); }
    static constexpr std::size_t TextCacheBudget = std::size_t{4} << 20;

    static QColor ToQColor(TColor color);
    // The font texts of font are drawn with at scale.
    static QFont ToQFont(const TFontSpec& font, double scale = 1.0);

private:
    struct TFontEntry {
        QFont Font;
        QFontMetrics Metrics;
    };
    const TFontEntry& FontFor(const TFontSpec& font);

    // A text drawn at (X, Y) on a surface of SurfaceWidth x SurfaceHeight
    // client pixels: what decides the pixels of its visible part, so that a
    // cache hit needs neither the text's layout nor its metrics.
    struct TTextKey {
        std::string Text;
        int Family, PixelSize;
        TColor Foreground, Background;
        int X, Y, SurfaceWidth, SurfaceHeight;
        bool operator==(const TTextKey&) const = default;
    };
    // The rendered visible part of a text's cell and the device pixel where
    // it goes.
    struct TTextEntry {
        TTextKey Key;
        QImage Piece;
        int DeviceLeft, DeviceTop;
        std::size_t Bytes;
    };
    // Renders the visible part of the text and caches it; nullptr when none
    // of the text lies on the surface.
    const TTextEntry* RenderText(TTextKey key, const TFontSpec& font);
    // Fills client pixels, clipped to the surface.
    void FillPixels(int left, int top, int right, int bottom, std::uint32_t pixel);
    // Fills device pixels, clipped to the image.
    void FillDevicePixels(int left, int top, int right, int bottom, std::uint32_t pixel);
    void Allocate(int width, int height, double scale, TColor color);
    void ForgetTexts();

    int Width_ = 0, Height_ = 0; // client pixels
    double Scale_ = 1.0;
    QImage Image_;
    std::uint32_t* Bits_ = nullptr; // Image_'s first pixel; rows are Stride_ pixels apart
    int Stride_ = 0;
    std::map<std::pair<int, int>, std::unique_ptr<TFontEntry>> Fonts_;

    // Rendered texts, least recently used first out once the cache is over
    // its budget or its number of entries. The index points at the keys kept
    // in the list, so that a long text is stored once.
    struct TKeyHash {
        std::size_t operator()(const TTextKey* key) const;
    };
    struct TKeyEqual {
        bool operator()(const TTextKey* a, const TTextKey* b) const { return *a == *b; }
    };
    using TTextList = std::list<TTextEntry>;
    static constexpr std::size_t TextCacheSize = 512;
    TTextList TextsByUse_;
    std::unordered_map<const TTextKey*, TTextList::iterator, TKeyHash, TKeyEqual> Texts_;
    std::size_t TextBytes_ = 0;
};
