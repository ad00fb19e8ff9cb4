#include "platform/qt/RasterDevice.h"

#include <QPainter>
#include <QString>
#include <algorithm>

#include "platform/LinePixels.h"

namespace {

// A TColor (0x00BBGGRR) as a pixel of a Format_RGB32 image (0xFFRRGGBB).
std::uint32_t ToPixel(TColor color)
{
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

}  // namespace

TRasterDevice::TRasterDevice(int width, int height)
{
    Resize(width, height, 0xF0F0F0);
}

TRasterDevice::~TRasterDevice() = default;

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

void TRasterDevice::Resize(int width, int height, TColor color)
{
    Image_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    Bits_ = reinterpret_cast<std::uint32_t*>(Image_.bits());
    Stride_ = static_cast<int>(Image_.bytesPerLine() / 4);
    Clear(color);
}

void TRasterDevice::Clear(TColor color)
{
    // The image's own fill; it keeps the pixels where Bits_ points.
    Image_.fill(ToPixel(color));
}

void TRasterDevice::FillPixels(int left, int top, int right, int bottom, std::uint32_t pixel)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Image_.width());
    bottom = std::min(bottom, Image_.height());
    if (left >= right)
        return;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = Bits_ + static_cast<std::ptrdiff_t>(y) * Stride_;
        std::fill(row + left, row + right, pixel);
    }
}

void TRasterDevice::PlotPixel(int x, int y, std::uint32_t pixel)
{
    if (x >= 0 && y >= 0 && x < Image_.width() && y < Image_.height())
        Bits_[static_cast<std::ptrdiff_t>(y) * Stride_ + x] = pixel;
}

void TRasterDevice::FillRect(const TRect& rect, TColor color)
{
    FillPixels(rect.Left, rect.Top, rect.Right, rect.Bottom, ToPixel(color));
}

void TRasterDevice::FrameRect(const TRect& rect, TColor color)
{
    if (rect.Empty())
        return;
    const std::uint32_t pixel = ToPixel(color);
    FillPixels(rect.Left, rect.Top, rect.Right, rect.Top + 1, pixel);
    FillPixels(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom, pixel);
    FillPixels(rect.Left, rect.Top, rect.Left + 1, rect.Bottom, pixel);
    FillPixels(rect.Right - 1, rect.Top, rect.Right, rect.Bottom, pixel);
}

void TRasterDevice::Line(int x0, int y0, int x1, int y1, TColor color)
{
    // The end point is not painted.
    const std::uint32_t pixel = ToPixel(color);
    if (y0 == y1) {
        if (x0 < x1)
            FillPixels(x0, y0, x1, y0 + 1, pixel);
        else
            FillPixels(x1 + 1, y0, x0 + 1, y0 + 1, pixel);
    } else if (x0 == x1) {
        if (y0 < y1)
            FillPixels(x0, y0, x0 + 1, y1, pixel);
        else
            FillPixels(x0, y1 + 1, x0 + 1, y0 + 1, pixel);
    } else {
        ForEachLinePixel(x0, y0, x1, y1, [&](int x, int y) { PlotPixel(x, y, pixel); });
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
    return {entry.Metrics.horizontalAdvance(QString::fromUtf8(text)), entry.Metrics.height()};
}

std::size_t TRasterDevice::TTextKeyHash::operator()(const TTextKey& key) const
{
    std::size_t hash = std::hash<std::string>()(key.Text);
    for (const std::size_t part : {static_cast<std::size_t>(key.Family), static_cast<std::size_t>(key.PixelSize),
                                   static_cast<std::size_t>(key.Foreground),
                                   static_cast<std::size_t>(key.Background)})
        hash = hash * 1000003u ^ part;
    return hash;
}

const QImage& TRasterDevice::RenderedText(const std::string& text, const TFontSpec& font,
                                          TColor foreground, TColor background)
{
    TTextKey key{text, static_cast<int>(font.Family), font.PixelSize, foreground, background};
    if (const auto found = Texts_.find(key); found != Texts_.end()) {
        TextsByUse_.splice(TextsByUse_.end(), TextsByUse_, found->second);
        return found->second->second;
    }
    const TFontEntry& entry = FontFor(font);
    const QString qtext = QString::fromUtf8(text);
    QImage cell(std::max(entry.Metrics.horizontalAdvance(qtext), 1), std::max(entry.Metrics.height(), 1),
                QImage::Format_RGB32);
    cell.fill(ToQColor(background));
    if (!qtext.isEmpty()) {
        QPainter painter(&cell);
        painter.setFont(entry.Font);
        painter.setPen(ToQColor(foreground));
        painter.drawText(QPoint(0, entry.Metrics.ascent()), qtext);
    }
    if (Texts_.size() >= TextCacheSize) {
        Texts_.erase(TextsByUse_.front().first);
        TextsByUse_.pop_front();
    }
    TextsByUse_.emplace_back(key, std::move(cell));
    Texts_.emplace(std::move(key), std::prev(TextsByUse_.end()));
    return TextsByUse_.back().second;
}

void TRasterDevice::Text(int x, int y, const std::string& text, const TFontSpec& font,
                         TColor foreground, TColor background)
{
    if (text.empty())
        return;
    const QImage& cell = RenderedText(text, font, foreground, background);
    const int left = std::max(x, 0), right = std::min(x + cell.width(), Image_.width());
    const int top = std::max(y, 0), bottom = std::min(y + cell.height(), Image_.height());
    if (left >= right)
        return;
    for (int row = top; row < bottom; ++row) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(cell.constScanLine(row - y));
        std::copy(from + (left - x), from + (right - x),
                  Bits_ + static_cast<std::ptrdiff_t>(row) * Stride_ + left);
    }
}

TColor TRasterDevice::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Image_.width() || y >= Image_.height())
        return 0;
    const std::uint32_t rgb = Bits_[static_cast<std::ptrdiff_t>(y) * Stride_ + x];
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}
