#include "cli/PlotDrawing.h"

#include <algorithm>
#include <cairo-svg.h>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/TextEscapes.h"
#include "sys/Files.h"
#include "sys/Terminal.h"

namespace {

using L = TPlotLayout;

// The file the picture goes to; cairo writes through Write, and the first
// failure is kept with its errno.
class TPlotFile {
public:
    explicit TPlotFile(THandle handle) : Handle_(handle) {}

    static cairo_status_t Write(void* self, const unsigned char* data, unsigned int length)
    {
        auto& file = *static_cast<TPlotFile*>(self);
        if (file.Error_ == 0) {
            errno = 0;
            if (!WriteAll(file.Handle_, reinterpret_cast<const char*>(data), length))
                file.Error_ = errno != 0 ? errno : EIO;
        }
        return file.Error_ == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
    // The reason the file could not be written, or an empty string.
    std::string Problem() const { return Error_ == 0 ? std::string() : std::strerror(Error_); }

private:
    THandle Handle_;
    int Error_ = 0;
};

struct TSurfaceGone {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct TContextGone {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TSurfaceGone>;
using TContext = std::unique_ptr<cairo_t, TContextGone>;

void SetColour(cairo_t* c, std::uint32_t rgb)
{
    cairo_set_source_rgb(c, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

// The text as valid UTF-8, every other byte U+FFFD: cairo refuses any
// other, and then stops drawing at all.
std::string ValidUtf8(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            ++i;
        } else {
            text.append(bytes, i, length);
            i += length;
        }
    }
    return text;
}

// A text with its reference point at (x, y): align 0 left, 0.5 centred, 1
// right; y is the baseline.
void Text(cairo_t* c, const std::string& bytes, double x, double y, double align, double size = 12)
{
    const std::string text = ValidUtf8(bytes);
    cairo_set_font_size(c, size);
    cairo_text_extents_t extents;
    cairo_text_extents(c, text.c_str(), &extents);
    cairo_move_to(c, x - align * extents.x_advance, y);
    cairo_show_text(c, text.c_str());
}

void VerticalText(cairo_t* c, const std::string& text, double x, double y)
{
    cairo_save(c);
    cairo_translate(c, x, y);
    cairo_rotate(c, -M_PI / 2);
    Text(c, text, 0, 0, 0.5, 13);
    cairo_restore(c);
}

// The frame of the plotting area, with the title and the axes' names.
void DrawFrame(cairo_t* c, const std::string& title, const std::string& xName,
               const std::string& yName)
{
    SetColour(c, 0xFFFFFF);
    cairo_paint(c);
    cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    SetColour(c, 0x000000);
    Text(c, title, L::PlotLeft + L::PlotWidth / 2.0, 26, 0.5, 14);
    Text(c, xName, L::PlotLeft + L::PlotWidth / 2.0, L::PlotTop + L::PlotHeight + 44, 0.5, 13);
    VerticalText(c, yName, 20, L::PlotTop + L::PlotHeight / 2.0);
}

// The axes' lines, drawn last over the bars, half a pixel out so that they
// cover whole pixels just outside the plotting area.
void DrawAxes(cairo_t* c)
{
    SetColour(c, 0x000000);
    cairo_set_line_width(c, 1);
    cairo_move_to(c, L::PlotLeft - 0.5, L::PlotTop);
    cairo_line_to(c, L::PlotLeft - 0.5, L::PlotTop + L::PlotHeight + 0.5);
    cairo_line_to(c, L::PlotLeft + L::PlotWidth, L::PlotTop + L::PlotHeight + 0.5);
    cairo_stroke(c);
}

// A tick below the x axis at column x, with its label.
void XTick(cairo_t* c, double x, const std::string& label)
{
    SetColour(c, 0x000000);
    cairo_move_to(c, x, L::PlotTop + L::PlotHeight + 1);
    cairo_line_to(c, x, L::PlotTop + L::PlotHeight + 6);
    cairo_stroke(c);
    Text(c, label, x, L::PlotTop + L::PlotHeight + 20, 0.5, 11);
}

// A tick left of the y axis at height y (pixels above the x axis), with its
// label and a light line across the plotting area.
void YTick(cairo_t* c, double y, const std::string& label)
{
    const double row = L::PlotTop + L::PlotHeight - y + 0.5;
    SetColour(c, 0xE4E4E4);
    cairo_move_to(c, L::PlotLeft, row);
    cairo_line_to(c, L::PlotLeft + L::PlotWidth, row);
    cairo_stroke(c);
    SetColour(c, 0x000000);
    cairo_move_to(c, L::PlotLeft - 6, row);
    cairo_line_to(c, L::PlotLeft - 1, row);
    cairo_stroke(c);
    Text(c, label, L::PlotLeft - 9, row + 4, 1, 11);
}

// A count for an axis: 950, 12k, 3.5M.
std::string CountLabel(double value)
{
    const char* const units[] = {"", "k", "M", "G", "T", "P", "E"};
    int unit = 0;
    while (value >= 10000 && unit < 6) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value == std::floor(value) ? "%.0f%s" : "%.1f%s", value,
                  units[unit]);
    return text;
}

// An offset for an axis, in the binary unit that suits the span: 0, 512 KiB,
// 1.5 MiB.
std::string OffsetLabel(double offset, double unit, const char* name)
{
    char text[32];
    const double value = offset / unit;
    std::snprintf(text, sizeof text, value == std::floor(value) ? "%.0f %s" : "%.2g %s", value,
                  name);
    return text;
}

// A step of 1, 2 or 5 times a power of ten that cuts range into at most
// about eight parts.
double NiceStep(double range)
{
    const double rough = range / 8;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough)
            return m * power;
    return 10 * power;
}

// Writes the picture that draw makes onto a surface of the file's type.
template <typename TDraw> std::string WritePlot(THandle output, TPlotFileType type, TDraw&& draw)
{
    TPlotFile file(output);
    if (type == pfSvg) {
        TSurface surface(
            cairo_svg_surface_create_for_stream(&TPlotFile::Write, &file, L::Width, L::Height));
        {
            TContext context(cairo_create(surface.get()));
            draw(context.get());
        }
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY)
            return "out of memory";
    } else {
        TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::Width, L::Height));
        {
            TContext context(cairo_create(surface.get()));
            draw(context.get());
        }
        cairo_surface_flush(surface.get());
        if (cairo_surface_write_to_png_stream(surface.get(), &TPlotFile::Write, &file) ==
            CAIRO_STATUS_NO_MEMORY)
            return "out of memory";
    }
    return file.Problem();
}

} // namespace

std::string DrawHistogramPlot(THandle output, TPlotFileType type,
                              const std::array<std::uint64_t, 256>& counts, bool logarithmic,
                              const std::string& title)
{
    const std::uint64_t max = *std::max_element(counts.begin(), counts.end());
    const double top =
        logarithmic ? std::log1p(static_cast<double>(max)) : static_cast<double>(max);
    // Pixels above the x axis for a count.
    const auto height = [logarithmic, top](double count) {
        if (top <= 0)
            return 0.0;
        return (logarithmic ? std::log1p(count) : count) / top * L::PlotHeight;
    };
    return WritePlot(output, type, [&](cairo_t* c) {
        DrawFrame(c, title, "Byte value", logarithmic ? "Count (logarithmic scale)" : "Count");
        cairo_set_line_width(c, 1);
        if (max > 0) {
            if (logarithmic) {
                for (double decade = 1; decade <= static_cast<double>(max); decade *= 10)
                    YTick(c, height(decade), CountLabel(decade));
            } else {
                const double step = std::max(1.0, NiceStep(static_cast<double>(max)));
                for (double tick = 0; tick <= static_cast<double>(max); tick += step)
                    YTick(c, height(tick), CountLabel(tick));
            }
        } else {
            YTick(c, 0, "0");
        }
        // Whole pixels, drawn without smoothing, so that a bar's height is
        // exactly its rounded value.
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        SetColour(c, L::FillColour);
        for (int v = 0; v < 256; ++v) {
            const double h = std::round(height(static_cast<double>(counts[v])));
            if (h <= 0)
                continue;
            cairo_rectangle(c, L::PlotLeft + v * L::BarWidth, L::PlotTop + L::PlotHeight - h,
                            L::BarWidth, h);
            cairo_fill(c);
        }
        cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
        for (int v = 0; v <= 256; v += 32) {
            const int value = std::min(v, 255);
            XTick(c, L::PlotLeft + value * L::BarWidth + L::BarWidth / 2.0, std::to_string(value));
        }
        DrawAxes(c);
    });
}

std::string DrawEntropyPlot(THandle output, TPlotFileType type,
                            const std::vector<TEntropyBlock>& blocks, const TFileSpan& span,
                            const std::optional<TFileSpan>& region, const std::string& title)
{
    const double from = static_cast<double>(span.Offset);
    const double length = std::max(1.0, static_cast<double>(span.Length));
    // The column of an offset, from the plotting area's left.
    const auto column = [from, length](double offset) {
        return std::clamp((offset - from) / length * L::PlotWidth, 0.0, double{L::PlotWidth});
    };
    double unit = 1;
    const char* unitName = "B";
    for (const char* name : {"KiB", "MiB", "GiB", "TiB"}) {
        if (length < unit * 1024 * 4)
            break;
        unit *= 1024;
        unitName = name;
    }
    return WritePlot(output, type, [&](cairo_t* c) {
        DrawFrame(c, title, std::string("Offset in the file (") + unitName + ")",
                  "Entropy (bits per byte)");
        cairo_set_line_width(c, 1);
        if (region) {
            SetColour(c, L::RegionColour);
            const double left = column(static_cast<double>(region->Offset));
            const double right = column(static_cast<double>(region->Offset + region->Length));
            cairo_rectangle(c, L::PlotLeft + left, L::PlotTop, right - left, L::PlotHeight);
            cairo_fill(c);
            SetColour(c, L::MarkColour);
            cairo_rectangle(c, L::PlotLeft + left, L::MarkTop, std::max(1.0, right - left),
                            L::PlotTop - 2 - L::MarkTop);
            cairo_fill(c);
        }
        for (int bits = 0; bits <= 8; ++bits)
            YTick(c, bits * L::PlotHeight / 8.0, std::to_string(bits));
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        SetColour(c, L::FillColour);
        for (const TEntropyBlock& block : blocks) {
            const double left = column(static_cast<double>(block.Offset));
            const double right = column(static_cast<double>(block.Offset + block.Length));
            const double h = std::round(std::clamp(block.Entropy, 0.0, 8.0) / 8 * L::PlotHeight);
            if (h <= 0 || right <= left)
                continue;
            cairo_rectangle(c, L::PlotLeft + left, L::PlotTop + L::PlotHeight - h, right - left, h);
            cairo_fill(c);
        }
        cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
        const double step = NiceStep(length / unit) * unit;
        for (double tick = std::ceil(from / step) * step; tick <= from + length; tick += step)
            XTick(c, L::PlotLeft + column(tick), OffsetLabel(tick, unit, unitName));
        DrawAxes(c);
    });
}

std::string DrawPlot(THandle output, TPlotFileType type, const TPlotRequest& request)
{
    return request.Entropy ? DrawEntropyPlot(output, type, request.Blocks, request.Span,
                                             request.Region, request.Title)
                           : DrawHistogramPlot(output, type, request.Counts, request.Logarithmic,
                                               request.Title);
}
