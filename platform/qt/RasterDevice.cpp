#include "RasterDevice.h"

#include <QString>

#include "LinePixels.h"

TRasterDevice::TRasterDevice(int width, int height)
    : Image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)
{
    Image_.fill(ToQColor(0xF0F0F0));
}

TRasterDevice::~TRasterDevice()
{
    Flush();
}

QColor TRasterDevice::ToQColor(TColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QFont TRasterDevice::ToQFont(const TFontSpec& font)
{
    // Liberation Sans has the widths of the sans-serif the window was laid out
    // for, so that texts such as "0010 0101" fit the narrow status bar.
    QFont result;
    if (font.Family == TFontFamily::Mono)
        result.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    else
        result.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    result.setStyleHint(font.Family == TFontFamily::Mono ? QFont::Monospace : QFont::SansSerif);
    result.setPixelSize(std::max(font.PixelSize, 1));
    return result;
}

QPainter& TRasterDevice::Painter()
{
    // One painter stays open across primitives; opening one per primitive
    // would cost more than the primitive itself.
    if (!Painter_) {
        Painter_ = std::make_unique<QPainter>(&Image_);
        Painter_->setRenderHint(QPainter::Antialiasing, false);
    }
    return *Painter_;
}

void TRasterDevice::Flush()
{
    Painter_.reset();
}

const QImage& TRasterDevice::Image()
{
    Flush();
    return Image_;
}

void TRasterDevice::Resize(int width, int height, TColor color)
{
    Flush();
    Image_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    Image_.fill(ToQColor(color));
}

void TRasterDevice::Clear(TColor color)
{
    Flush();
    Image_.fill(ToQColor(color));
}

void TRasterDevice::FillRect(const TRect& rect, TColor color)
{
    if (rect.Empty())
        return;
    Painter().fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(color));
}

void TRasterDevice::FrameRect(const TRect& rect, TColor color)
{
    if (rect.Empty())
        return;
    QPainter& painter = Painter();
    const QColor c = ToQColor(color);
    const int w = rect.Width(), h = rect.Height();
    painter.fillRect(QRect(rect.Left, rect.Top, w, 1), c);
    painter.fillRect(QRect(rect.Left, rect.Bottom - 1, w, 1), c);
    painter.fillRect(QRect(rect.Left, rect.Top, 1, h), c);
    painter.fillRect(QRect(rect.Right - 1, rect.Top, 1, h), c);
}

void TRasterDevice::Line(int x0, int y0, int x1, int y1, TColor color)
{
    const QColor c = ToQColor(color);
    QPainter& painter = Painter();
    if (y0 == y1) {  // the end point is not painted
        const int left = x0 < x1 ? x0 : x1 + 1;
        const int width = x0 < x1 ? x1 - x0 : x0 - x1;
        if (width > 0)
            painter.fillRect(QRect(left, y0, width, 1), c);
    } else if (x0 == x1) {
        const int top = y0 < y1 ? y0 : y1 + 1;
        const int height = y0 < y1 ? y1 - y0 : y0 - y1;
        painter.fillRect(QRect(x0, top, 1, height), c);
    } else {
        ForEachLinePixel(x0, y0, x1, y1, [&](int x, int y) { painter.fillRect(x, y, 1, 1, c); });
    }
}

const TRasterDevice::TFontEntry& TRasterDevice::FontFor(const TFontSpec& font)
{
    auto& entry = Fonts_[{static_cast<int>(font.Family), font.PixelSize}];
    if (!entry) {
        QFont qfont = ToQFont(font);
        entry.reset(new TFontEntry{qfont, QFontMetrics(qfont)});
    }
    return *entry;
}

TSize TRasterDevice::TextExtent(const std::string& text, const TFontSpec& font)
{
    const TFontEntry& entry = FontFor(font);
    return {entry.Metrics.horizontalAdvance(QString::fromLocal8Bit(text)), entry.Metrics.height()};
}

void TRasterDevice::Text(int x, int y, const std::string& text, const TFontSpec& font,
                         TColor foreground, TColor background)
{
    const TFontEntry& entry = FontFor(font);
    const QString qtext = QString::fromLocal8Bit(text);
    const int width = entry.Metrics.horizontalAdvance(qtext);
    const int height = entry.Metrics.height();
    QPainter& painter = Painter();
    if (width > 0)
        painter.fillRect(QRect(x, y, width, height), ToQColor(background));
    painter.setFont(entry.Font);
    painter.setPen(ToQColor(foreground));
    painter.drawText(QPoint(x, y + entry.Metrics.ascent()), qtext);
}

TColor TRasterDevice::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Image_.width() || y >= Image_.height())
        return 0;
    const_cast<TRasterDevice*>(this)->Flush();
    const QRgb rgb = Image_.pixel(x, y);
    return static_cast<TColor>(qRed(rgb)) | (static_cast<TColor>(qGreen(rgb)) << 8) |
           (static_cast<TColor>(qBlue(rgb)) << 16);
}
