#pragma once
// The Qt raster device: draws a canvas's primitives into an image, the
// retained surface of a form's client area.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <map>
#include <memory>

#include "CanvasDevice.h"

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
    // Ends pending drawing so that the image can be shown or read.
    void Flush();
    const QImage& Image();

    static QColor ToQColor(TColor color);
    static QFont ToQFont(const TFontSpec& font);

private:
    QPainter& Painter();
    struct TFontEntry {
        QFont Font;
        QFontMetrics Metrics;
    };
    const TFontEntry& FontFor(const TFontSpec& font);

    QImage Image_;
    std::unique_ptr<QPainter> Painter_;
    std::map<std::pair<int, int>, std::unique_ptr<TFontEntry>> Fonts_;
};
