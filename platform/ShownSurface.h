#pragma once
// The retained surface of a form's client area as a backend's window shows
// it: the primitives go to the backend's own device, and each one that
// changes pixels then tells the backend, which asks its window to show the
// surface again (drawing outside a paint shows at once).
#include "platform/CanvasDevice.h"

class TShownSurface : public TCanvasDevice {
public:
    // device: the one that holds the pixels; it must outlive this one.
    explicit TShownSurface(TCanvasDevice& device) : Device_(device) {}

    void FillRect(const TRect& rect, TColor color) override;
    void FrameRect(const TRect& rect, TColor color) override;
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void FocusRect(const TRect& rect) override;
    void Text(int x, int y, const std::string& text, const TFontSpec& font, TColor foreground,
              TColor background) override;
    TSize TextExtent(const std::string& text, const TFontSpec& font) override;
    TColor PixelAt(int x, int y) const override;

protected:
    // A primitive has changed the pixels.
    virtual void Changed() = 0;

private:
    TCanvasDevice& Device_;
};
