/*
 * Forwards drawing to the attached device, resolving colours and font names at each call, so
 * changes to Brush, Pen or Font affect later calls only. Without a device nothing is drawn.
 */
#include "platform/Canvas.h"

void TCanvas::FillRect(const TRect& rect)
{
    if (Device_)
        Device_->FillRect(rect, ResolveColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& rect)
{
    if (Device_)
        Device_->FrameRect(rect, ResolveColor(Brush.Color));
}

void TCanvas::MoveTo(int x, int y)
{
    PenPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    if (Device_)
        Device_->Line(PenPos_.X, PenPos_.Y, x, y, ResolveColor(Pen.Color));
    // Moves with or without a device, so consecutive LineTo calls continue from the last end
    // point.
    PenPos_ = {x, y};
}

void TCanvas::DrawFocusRect(const TRect& rect)
{
    if (Device_)
        Device_->FocusRect(rect);
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    if (Device_)
        Device_->Text(x, y, text, MapFontName(Font.Name, Font.Height), ResolveColor(Font.Color),
                      ResolveColor(Brush.Color));
}

TSize TCanvas::TextExtent(const std::string& text)
{
    // Without a device there is nothing to measure with, so the size is value-initialized.
    if (!Device_)
        return {};
    return Device_->TextExtent(text, MapFontName(Font.Name, Font.Height));
}
