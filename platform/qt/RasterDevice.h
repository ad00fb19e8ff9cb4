#pragma once
// The Qt raster device: draws a canvas's primitives into an image, the
// retained surface of a form's client area.
//
// Rectangles and lines are written straight into the image's pixels: a paint
// is some hundreds of small fills, for which a painter call costs far more
// than the pixels. Texts are rendered once with Qt's text engine into a small
// image of their cell (background and glyphs) and copied from a cache after
// that; the labels, captions and totals of a window repeat all the time.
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
    TRasterDevice(int width, int height);
    ~TRasterDevice() override;

    void FillRect(const TRect& rect, TColor color) override;
    void FrameRect(const TRect& rect, TColor color) override;
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void Text(int x, int y, const std::string& text, const TFontSpec& font, TColor foreground,
              TColor background) override;
    TSize TextExtent(const std::string& text, const TFontSpec& font) override;
    TColor PixelAt(int x, int y) const override;

    // Gives the surface a new size; its content is cleared to color.
    void Resize(int width, int height, TColor color);
    void Clear(TColor color);
    // The surface itself: later primitives change it in place, also under a
    // shallow copy, so take copy() to keep a picture.
    const QImage& Image() const { return Image_; }

    static QColor ToQColor(TColor color);
    static QFont ToQFont(const TFontSpec& font);

private:
    struct TFontEntry {
        QFont Font;
        QFontMetrics Metrics;
    };
    const TFontEntry& FontFor(const TFontSpec& font);
    // The cell of a text, rendered; cached by everything that decides its pixels.
    const QImage& RenderedText(const std::string& text, const TFontSpec& font, TColor foreground,
                               TColor background);
    void FillPixels(int left, int top, int right, int bottom, std::uint32_t pixel);
    void PlotPixel(int x, int y, std::uint32_t pixel);

    QImage Image_;
    std::uint32_t* Bits_ = nullptr;  // Image_'s first pixel; rows are Stride_ pixels apart
    int Stride_ = 0;
    std::map<std::pair<int, int>, std::unique_ptr<TFontEntry>> Fonts_;

    // Rendered texts, least recently used first out once the cache is full.
    struct TTextKey {
        std::string Text;
        int Family, PixelSize;
        TColor Foreground, Background;
        bool operator==(const TTextKey&) const = default;
    };
    struct TTextKeyHash {
        std::size_t operator()(const TTextKey& key) const;
    };
    using TTextList = std::list<std::pair<TTextKey, QImage>>;
    static constexpr std::size_t TextCacheSize = 512;
    TTextList TextsByUse_;
    std::unordered_map<TTextKey, TTextList::iterator, TTextKeyHash> Texts_;
};
