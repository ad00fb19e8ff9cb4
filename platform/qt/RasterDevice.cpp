#include "platform/qt/RasterDevice.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

#include "platform/DevicePixels.h"
#include "platform/FocusPixels.h"
#include "platform/LinePixels.h"
#include "platform/qt/BitmapFaces.h"

namespace {

// A TColor (0x00BBGGRR) as a pixel of a Format_RGB32 image (0xFFRRGGBB).
std::uint32_t ToPixel(TColor color)
{
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

// What a cache entry costs beyond its pixels and its text: the list node,
// the index's node and bucket, the image's header.
constexpr std::size_t EntryOverhead = 256;

} // namespace

TRasterDevice::TRasterDevice(int width, int height, double scale)
{
    Allocate(width, height, scale, 0xF0F0F0);
}

TRasterDevice::~TRasterDevice() = default;

QColor TRasterDevice::ToQColor(TColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QFont TRasterDevice::ToQFont(const TFontSpec& font, double scale)
{
    return FaceFor(font, scale);
}

int TRasterDevice::ToDevice(int v) const
{
    // Callers clip to the surface first, so the result fits an int.
    return DevicePixel(Scale_, v);
}

void TRasterDevice::Allocate(int width, int height, double scale, TColor color)
{
    Width_ = std::max(width, 1);
    Height_ = std::max(height, 1);
    Scale_ = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    // The image reaches the last device pixel the window shows, also the one
    // a fractional scale leaves partly covered by the last client pixel; that
    // one only ever shows the form's colour.
    const int deviceWidth = std::max(static_cast<int>(std::ceil(Scale_ * Width_ - 1e-7)), 1);
    const int deviceHeight = std::max(static_cast<int>(std::ceil(Scale_ * Height_ - 1e-7)), 1);
    if (Image_.width() != deviceWidth || Image_.height() != deviceHeight) {
        Image_ = QImage(deviceWidth, deviceHeight, QImage::Format_RGB32);
    }
    // Both calls may give the image pixels of its own (detach), so the
    // cached pointer is taken after them.
    Image_.setDevicePixelRatio(Scale_);
    Bits_ = reinterpret_cast<std::uint32_t*>(Image_.bits());
    Stride_ = static_cast<int>(Image_.bytesPerLine() / 4);
    Clear(color);
}

void TRasterDevice::Resize(int width, int height, TColor color)
{
    Allocate(width, height, Scale_, color);
}

void TRasterDevice::SetScale(double scale, TColor color)
{
    if (scale != Scale_) {
        ForgetTexts();  // rendered for the old device size
        Fonts_.clear(); // the face may depend on the scale
    }
    Allocate(Width_, Height_, scale, color);
}

void TRasterDevice::Clear(TColor color)
{
    // QImage::fill would give a shared image pixels of its own and leave
    // Bits_ pointing at the old ones, which the copy may free: the image's
    // own (faster) fill only when no copy shares them, else through Bits_.
    if (Image_.isDetached()) {
        Image_.fill(ToPixel(color));
        Bits_ = reinterpret_cast<std::uint32_t*>(Image_.bits());
    } else {
        FillDevicePixels(0, 0, Image_.width(), Image_.height(), ToPixel(color));
    }
}

void TRasterDevice::FillDevicePixels(int left, int top, int right, int bottom, std::uint32_t pixel)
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

void TRasterDevice::FillPixels(int left, int top, int right, int bottom, std::uint32_t pixel)
{
    // Clipped in client pixels first, so that far-off coordinates never
    // reach the scaling.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width_);
    bottom = std::min(bottom, Height_);
    if (left >= right || top >= bottom)
        return;
    FillDevicePixels(ToDevice(left), ToDevice(top), ToDevice(right), ToDevice(bottom), pixel);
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
    ForEachLineRect(x0, y0, x1, y1, [&](int left, int top, int right, int bottom) {
        FillPixels(left, top, right, bottom, pixel);
    });
}

const TRasterDevice::TFontEntry& TRasterDevice::FontFor(const TFontSpec& font)
{
    auto& entry = Fonts_[{static_cast<int>(font.Family), font.PixelSize}];
    if (!entry) {
        QFont qfont = ToQFont(font, Scale_);
        entry.reset(new TFontEntry{qfont, QFontMetrics(qfont)});
    }
    return *entry;
}

TSize TRasterDevice::TextExtent(const std::string& text, const TFontSpec& font)
{
    const TFontEntry& entry = FontFor(font);
    return {entry.Metrics.horizontalAdvance(QString::fromUtf8(text)), entry.Metrics.height()};
}

std::size_t TRasterDevice::TKeyHash::operator()(const TTextKey* key) const
{
    std::size_t hash = std::hash<std::string>()(key->Text);
    for (const int part :
         {key->Family, key->PixelSize, static_cast<int>(key->Foreground),
          static_cast<int>(key->Background), key->X, key->Y, key->SurfaceWidth, key->SurfaceHeight})
        hash = hash * 1000003u ^ static_cast<std::size_t>(static_cast<unsigned>(part));
    return hash;
}

void TRasterDevice::ForgetTexts()
{
    Texts_.clear();
    TextsByUse_.clear();
    TextBytes_ = 0;
}

const TRasterDevice::TTextEntry* TRasterDevice::RenderText(TTextKey key, const TFontSpec& font)
{
    const TFontEntry& entry = FontFor(font);
    const QString text = QString::fromUtf8(key.Text);
    const std::int64_t x = key.X, y = key.Y;
    const std::int64_t width = std::max(entry.Metrics.horizontalAdvance(text), 1);
    const std::int64_t height = std::max(entry.Metrics.height(), 1);
    // Only the part of the cell on the surface is rendered and kept.
    const int left = std::max(key.X, 0),
              right = static_cast<int>(std::min(x + width, std::int64_t{Width_}));
    const int top = std::max(key.Y, 0),
              bottom = static_cast<int>(std::min(y + height, std::int64_t{Height_}));
    if (left >= right || top >= bottom)
        return nullptr;
    const int deviceLeft = ToDevice(left), deviceTop = ToDevice(top);
    const int deviceWidth = std::min(ToDevice(right), Image_.width()) - deviceLeft;
    const int deviceHeight = std::min(ToDevice(bottom), Image_.height()) - deviceTop;
    if (deviceWidth <= 0 || deviceHeight <= 0)
        return nullptr;

    QImage piece(deviceWidth, deviceHeight, QImage::Format_RGB32);
    piece.fill(ToQColor(key.Background));
    {
        // Painted at the device size: the painter works in client pixels on
        // an image of the scale's device pixel ratio, and the cell's first
        // device pixel lies where the surface puts it, left of and above the
        // piece when the surface cuts the cell there.
        piece.setDevicePixelRatio(Scale_);
        QPainter painter(&piece);
        painter.setFont(entry.Font);
        painter.setPen(ToQColor(key.Foreground));
        painter.translate(static_cast<double>(ScaledFloor(Scale_, x) - deviceLeft) / Scale_,
                          static_cast<double>(ScaledFloor(Scale_, y) - deviceTop) / Scale_);
        painter.drawText(QPointF(0, entry.Metrics.ascent()), text);
    }
    const std::size_t bytes =
        static_cast<std::size_t>(piece.sizeInBytes()) + key.Text.capacity() + EntryOverhead;
    TextsByUse_.push_back({std::move(key), std::move(piece), deviceLeft, deviceTop, bytes});
    Texts_.emplace(&TextsByUse_.back().Key, std::prev(TextsByUse_.end()));
    TextBytes_ += bytes;
    // The newest entry stays, even alone over the budget: it is at most one
    // surface of pixels and is about to be copied.
    while (TextsByUse_.size() > 1 &&
           (TextBytes_ > TextCacheBudget || TextsByUse_.size() > TextCacheSize)) {
        TTextEntry& oldest = TextsByUse_.front();
        Texts_.erase(&oldest.Key);
        TextBytes_ -= oldest.Bytes;
        TextsByUse_.pop_front();
    }
    return &TextsByUse_.back();
}

void TRasterDevice::Text(int x, int y, const std::string& text, const TFontSpec& font,
                         TColor foreground, TColor background)
{
    if (text.empty() || x >= Width_ || y >= Height_)
        return;
    TTextKey key{
        text,   static_cast<int>(font.Family), font.PixelSize, foreground, background, x, y, Width_,
        Height_};
    const TTextEntry* entry = nullptr;
    if (const auto found = Texts_.find(&key); found != Texts_.end()) {
        TextsByUse_.splice(TextsByUse_.end(), TextsByUse_, found->second);
        entry = &*found->second;
    } else {
        entry = RenderText(std::move(key), font);
    }
    if (!entry)
        return; // wholly off the surface
    const QImage& piece = entry->Piece;
    for (int row = 0; row < piece.height(); ++row) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(piece.constScanLine(row));
        std::copy(from, from + piece.width(),
                  Bits_ + static_cast<std::ptrdiff_t>(entry->DeviceTop + row) * Stride_ +
                      entry->DeviceLeft);
    }
}

void TRasterDevice::FocusRect(const TRect& rect)
{
    // A dot is a client pixel: all the device pixels it covers are inverted.
    ForEachFocusPixel(rect, [&](int x, int y) {
        if (x < 0 || y < 0 || x >= Width_ || y >= Height_)
            return;
        const int right = std::min(ToDevice(x + 1), Image_.width());
        const int bottom = std::min(ToDevice(y + 1), Image_.height());
        for (int dy = ToDevice(y); dy < bottom; ++dy) {
            std::uint32_t* row = Bits_ + static_cast<std::ptrdiff_t>(dy) * Stride_;
            for (int dx = ToDevice(x); dx < right; ++dx)
                row[dx] ^= 0x00FFFFFFu;
        }
    });
}

TColor TRasterDevice::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width_ || y >= Height_)
        return 0;
    const std::uint32_t rgb =
        Bits_[static_cast<std::ptrdiff_t>(ToDevice(y)) * Stride_ + ToDevice(x)];
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}
