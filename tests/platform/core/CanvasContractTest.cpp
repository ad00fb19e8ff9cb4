// The canvas contract, one suite run on both devices, so that the recording
// device the tests rely on and the backend's device the window shows (Qt's
// raster device, or GDI on Windows) keep the same pixel rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContractDevice.h"
#include "platform/Canvas.h"
#include "platform/recording/RecordingDevice.h"

void PrintTo(const TPoint& p, std::ostream* os)
{
    *os << "(" << p.X << ", " << p.Y << ")";
}

namespace {

constexpr int SurfaceWidth = 120;
constexpr int SurfaceHeight = 80;
constexpr TColor Background = 0xF0F0F0;

template <class TDevice> std::unique_ptr<TDevice> MakeDevice();

template <> std::unique_ptr<TRecordingDevice> MakeDevice()
{
    return std::make_unique<TRecordingDevice>(SurfaceWidth, SurfaceHeight, Background);
}

template <> std::unique_ptr<TBackendDevice> MakeDevice()
{
    return MakeBackendDevice(SurfaceWidth, SurfaceHeight, Background);
}

bool Inside(const TRect& r, int x, int y)
{
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

template <class TDevice> class CanvasContract : public testing::Test {
protected:
    void Reset()
    {
        Device = MakeDevice<TDevice>();
        Canvas = TCanvas(Device.get());
    }

    // Compares every pixel of box with expected(x, y); reports the first few
    // that differ.
    void ExpectPixels(const TRect& box, const std::function<TColor(int, int)>& expected)
    {
        int wrong = 0;
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int x = box.Left; x < box.Right; ++x) {
                const TColor want = expected(x, y), got = Device->PixelAt(x, y);
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << got
                                  << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0) << "pixels differ";
    }

    // Expects color inside the given rectangles and the background elsewhere
    // on the whole surface.
    void ExpectOnly(const std::vector<TRect>& painted, TColor color)
    {
        ExpectPixels({0, 0, SurfaceWidth, SurfaceHeight}, [&](int x, int y) {
            for (const TRect& r : painted)
                if (Inside(r, x, y))
                    return color;
            return Background;
        });
    }

    std::unique_ptr<TDevice> Device = MakeDevice<TDevice>();
    TCanvas Canvas{Device.get()};
};

struct TDeviceNames {
    template <class T> static std::string GetName(int)
    {
        return std::is_same_v<T, TRecordingDevice> ? "Recording" : BackendDeviceName;
    }
};

using TDevices = testing::Types<TRecordingDevice, TBackendDevice>;
TYPED_TEST_SUITE(CanvasContract, TDevices, TDeviceNames);

TYPED_TEST(CanvasContract, FillRectLeavesOutTheRightColumnAndBottomRow)
{
    this->Canvas.Pen.Color = clRed;
    this->Canvas.Brush.Color = clPurple;
    this->Canvas.FillRect({10, 20, 15, 23});
    this->Canvas.FillRect({40, 40, 41, 41}); // a single pixel
    this->ExpectOnly({{10, 20, 15, 23}, {40, 40, 41, 41}}, clPurple);
}

TYPED_TEST(CanvasContract, EmptyRectanglesPaintNothing)
{
    this->Canvas.Brush.Color = clRed;
    for (const TRect& r : {TRect{10, 10, 10, 20}, TRect{10, 10, 20, 10}, TRect{20, 20, 10, 10}}) {
        this->Canvas.FillRect(r);
        this->Canvas.FrameRect(r);
    }
    this->ExpectOnly({}, clRed);
}

TYPED_TEST(CanvasContract, FrameRectPaintsOnlyTheBorderInTheBrushColour)
{
    this->Canvas.Pen.Color = clRed;
    this->Canvas.Brush.Color = clOlive;
    this->Canvas.FrameRect({10, 10, 16, 15});
    this->Canvas.FrameRect({30, 10, 31, 14}); // one pixel wide: a column
    this->Canvas.FrameRect({40, 10, 42, 12}); // two by two: all border
    this->ExpectOnly({{10, 10, 16, 11},
                      {10, 14, 16, 15},
                      {10, 10, 11, 15},
                      {15, 10, 16, 15},
                      {30, 10, 31, 14},
                      {40, 10, 42, 12}},
                     clOlive);
}

TYPED_TEST(CanvasContract, LineToStopsBeforeItsEndPointInThePenColour)
{
    struct TCase {
        const char* Name;
        TPoint From, To;
        std::vector<TRect> Painted;
    };
    const TCase cases[] = {
        {"right", {10, 10}, {15, 10}, {{10, 10, 15, 11}}},
        {"left", {15, 12}, {10, 12}, {{11, 12, 16, 13}}},
        {"down", {20, 10}, {20, 14}, {{20, 10, 21, 14}}},
        {"up", {22, 14}, {22, 10}, {{22, 11, 23, 15}}},
        {"one pixel", {50, 10}, {51, 10}, {{50, 10, 51, 11}}},
        {"no length", {30, 30}, {30, 30}, {}},
        {"slanted",
         {40, 10},
         {44, 14},
         {{40, 10, 41, 11}, {41, 11, 42, 12}, {42, 12, 43, 13}, {43, 13, 44, 14}}},
        // Where the exact line passes midway between two pixels, the one with
        // the smaller coordinate, whichever way the line runs (GDI's rule).
        {"shallow ties",
         {60, 20},
         {64, 22},
         {{60, 20, 61, 21}, {61, 20, 62, 21}, {62, 21, 63, 22}, {63, 21, 64, 22}}},
        {"shallow ties backwards",
         {64, 22},
         {60, 20},
         {{64, 22, 65, 23}, {63, 21, 64, 22}, {62, 21, 63, 22}, {61, 20, 62, 21}}},
        {"steep tie", {70, 10}, {71, 12}, {{70, 10, 71, 11}, {70, 11, 71, 12}}},
        // Partly off the surface: the visible part only.
        {"clipped", {-3, 1}, {3, 1}, {{0, 1, 3, 2}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        this->Reset();
        this->Canvas.Pen.Color = clNavy;
        this->Canvas.Brush.Color = clRed;
        this->Canvas.MoveTo(c.From.X, c.From.Y);
        this->Canvas.LineTo(c.To.X, c.To.Y);
        EXPECT_EQ(this->Canvas.PenPos(), c.To);
        this->ExpectOnly(c.Painted, clNavy);
    }
}

TYPED_TEST(CanvasContract, MoveToOnlyMovesThePen)
{
    this->Canvas.MoveTo(5, 6);
    EXPECT_EQ(this->Canvas.PenPos(), (TPoint{5, 6}));
    this->ExpectOnly({}, clBlack);

    // Each LineTo starts where the previous one ended: an open polyline
    // whose corners are painted once, by the following segment.
    this->Canvas.MoveTo(10, 10);
    this->Canvas.LineTo(15, 10);
    this->Canvas.LineTo(15, 14);
    this->Canvas.LineTo(12, 14);
    EXPECT_EQ(this->Canvas.PenPos(), (TPoint{12, 14}));
    this->ExpectOnly({{10, 10, 15, 11}, {15, 10, 16, 14}, {13, 14, 16, 15}}, clBlack);
}

TYPED_TEST(CanvasContract, TextOutFillsItsCellAndLeavesThePenAlone)
{
    // With the glyphs in the brush colour the cell is one solid block, so the
    // cell's extent shows whatever the glyphs look like.
    for (const char* face : {"MS Sans Serif", "Fixedsys"}) {
        SCOPED_TRACE(face);
        this->Reset();
        this->Canvas.Font.Name = face;
        this->Canvas.Font.Color = clOlive;
        this->Canvas.Brush.Color = clOlive;
        this->Canvas.Pen.Color = clRed;
        this->Canvas.MoveTo(3, 4);
        const TSize extent = this->Canvas.TextExtent("Hx");
        ASSERT_GT(extent.Width, 0);
        ASSERT_GT(extent.Height, 0);
        this->Canvas.TextOut(20, 30, "Hx");
        this->Canvas.TextOut(90, 10, ""); // no text, no cell
        EXPECT_EQ(this->Canvas.PenPos(), (TPoint{3, 4}));
        this->ExpectOnly({{20, 30, 20 + extent.Width, 30 + extent.Height}}, clOlive);
    }
}

TYPED_TEST(CanvasContract, FaceNamesMapToDifferentFaces)
{
    auto extentIn = [&](const char* face, int height, const char* text) {
        this->Canvas.Font.Name = face;
        this->Canvas.Font.Height = height;
        return this->Canvas.TextExtent(text);
    };
    const TSize sans = extentIn("MS Sans Serif", -11, "iiii");
    const TSize mono = extentIn("Fixedsys", -11, "iiii");
    EXPECT_NE(sans, mono);
    EXPECT_GT(mono.Height, sans.Height); // 15 px against 11 px
    // Fixedsys is a monospace face of one size.
    EXPECT_EQ(extentIn("Fixedsys", -11, "MMMM").Width, mono.Width);
    EXPECT_EQ(extentIn("Fixedsys", -30, "iiii"), mono);
    // The sans-serif face follows the height; unknown names fall back to it.
    EXPECT_GT(extentIn("MS Sans Serif", -30, "iiii").Height, sans.Height);
    EXPECT_EQ(extentIn("No Such Face", -11, "iiii"), sans);
}

TYPED_TEST(CanvasContract, SystemColoursResolveToTheFixedPalette)
{
    this->Canvas.Brush.Color = clBlack;
    this->Canvas.FillRect({0, 0, SurfaceWidth, SurfaceHeight});
    this->Canvas.Brush.Color = clBtnFace;
    this->Canvas.FillRect({10, 10, 20, 20});
    this->Canvas.Pen.Color = clBtnFace;
    this->Canvas.MoveTo(30, 5);
    this->Canvas.LineTo(40, 5);
    // Text in the background colour on the background colour: one block.
    this->Canvas.Font.Color = clBtnFace;
    const TSize extent = this->Canvas.TextExtent("0");
    this->Canvas.TextOut(50, 20, "0");
    this->ExpectPixels({0, 0, SurfaceWidth, SurfaceHeight}, [&](int x, int y) {
        const bool face = Inside({10, 10, 20, 20}, x, y) || Inside({30, 5, 40, 6}, x, y) ||
                          Inside({50, 20, 50 + extent.Width, 20 + extent.Height}, x, y);
        return face ? 0xF0F0F0 : clBlack;
    });
}

TYPED_TEST(CanvasContract, StateLastsBetweenCallsAndAcrossDevices)
{
    TCanvas& canvas = this->Canvas;
    canvas.Brush.Color = clPurple;
    canvas.Pen.Color = clNavy;
    canvas.Font.Name = "Fixedsys";
    canvas.FillRect({0, 0, 4, 4});
    canvas.MoveTo(10, 10);
    canvas.LineTo(14, 10);
    canvas.TextOut(60, 60, "a");
    canvas.FillRect({0, 10, 4, 14}); // the brush was not reset by the text
    EXPECT_EQ(canvas.Brush.Color, clPurple);
    EXPECT_EQ(canvas.Pen.Color, clNavy);
    EXPECT_EQ(canvas.Font.Name, "Fixedsys");
    EXPECT_EQ(canvas.PenPos(), (TPoint{14, 10}));

    // A new surface behind the same canvas: the state carries on, so the
    // next line starts at the old pen position.
    auto next = MakeDevice<TypeParam>();
    canvas.SetDevice(next.get());
    canvas.LineTo(14, 13);
    EXPECT_EQ(next->PixelAt(14, 10), clNavy);
    EXPECT_EQ(next->PixelAt(14, 12), clNavy);
    EXPECT_EQ(next->PixelAt(14, 13), Background);
    EXPECT_EQ(next->PixelAt(0, 0), Background);
    canvas.SetDevice(this->Device.get());
}

TYPED_TEST(CanvasContract, DrawingOffTheSurfaceIsClipped)
{
    this->Canvas.Brush.Color = clRed;
    this->Canvas.FillRect({-5, -5, 3, 3});
    this->Canvas.FillRect(
        {SurfaceWidth - 2, SurfaceHeight - 1, SurfaceWidth + 9, SurfaceHeight + 9});
    this->Canvas.FrameRect({-10, -10, 1000, 1000}); // border wholly outside
    this->Canvas.TextOut(-100, -100, "x");
    this->ExpectOnly(
        {{0, 0, 3, 3}, {SurfaceWidth - 2, SurfaceHeight - 1, SurfaceWidth, SurfaceHeight}}, clRed);
    // Pixels off the surface read as 0.
    EXPECT_EQ(this->Device->PixelAt(-1, 0), 0u);
    EXPECT_EQ(this->Device->PixelAt(0, SurfaceHeight), 0u);
    EXPECT_EQ(this->Device->PixelAt(SurfaceWidth, 0), 0u);
}

TYPED_TEST(CanvasContract, FocusRectInvertsTheEvenDotsOfTheBorderAndTakesThemAwayAgain)
{
    // On a picture of two colours, so that the inverse of each is checked.
    this->Canvas.Brush.Color = clPurple;
    this->Canvas.FillRect({0, 0, SurfaceWidth / 2, SurfaceHeight});
    const auto picture = [](int x, int) { return x < SurfaceWidth / 2 ? clPurple : Background; };
    struct TCase {
        const char* Name;
        TRect Rect;
    };
    const std::vector<TCase> cases{
        {"a box across both colours", {55, 10, 66, 19}},
        {"a box starting on an odd dot", {11, 20, 17, 26}},
        {"one row", {20, 40, 30, 41}},
        {"one column", {35, 40, 36, 47}},
        {"two by two", {40, 40, 42, 42}},
        {"one pixel, an even dot", {50, 50, 51, 51}},
        {"one pixel, an odd dot", {51, 50, 52, 51}},
        {"partly off the surface",
         {SurfaceWidth - 3, SurfaceHeight - 4, SurfaceWidth + 5, SurfaceHeight + 5}},
        {"empty", {70, 70, 70, 75}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRect r = c.Rect;
        const auto onBorder = [&](int x, int y) {
            return Inside(r, x, y) &&
                   (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1);
        };
        this->Canvas.Brush.Color = clRed; // the canvas's colours play no part
        this->Canvas.Pen.Color = clRed;
        this->Canvas.DrawFocusRect(r);
        this->ExpectPixels({0, 0, SurfaceWidth, SurfaceHeight}, [&](int x, int y) {
            const TColor under = picture(x, y);
            return onBorder(x, y) && (x + y) % 2 == 0 ? under ^ 0xFFFFFFu : under;
        });
        this->Canvas.DrawFocusRect(r);
        this->ExpectPixels({0, 0, SurfaceWidth, SurfaceHeight}, picture);
    }
}

TEST(RecordingDevice, TextCarriesTheMappedFaceAndResolvedColours)
{
    TRecordingDevice device;
    TCanvas canvas(&device);
    canvas.Brush.Color = clBtnFace;
    canvas.Font.Color = clWindowText;
    canvas.TextOut(1, 2, "ab");
    canvas.Font.Name = "Fixedsys";
    canvas.Font.Color = clRed;
    canvas.TextOut(3, 4, "c");

    const auto texts = device.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Font, (TFontSpec{TFontFamily::Sans, 11}));
    EXPECT_EQ(texts[0].Color, 0x000000u);
    EXPECT_EQ(texts[0].Background, 0xF0F0F0u);
    EXPECT_EQ(texts[0].Rect, (TRect{1, 2, 13, 15}));
    EXPECT_EQ(texts[1].Font, (TFontSpec{TFontFamily::Mono, 15}));
    EXPECT_EQ(texts[1].Color, clRed);
    EXPECT_EQ(texts[1].Rect, (TRect{3, 4, 11, 21}));
}

TEST(BackendDevice, GlyphsAreDrawnInTheFontColourInsideTheCell)
{
    auto device = MakeDevice<TBackendDevice>();
    TCanvas canvas(device.get());
    canvas.Brush.Color = clWhite;
    canvas.Font.Color = clBlack;
    const TSize extent = canvas.TextExtent("H");
    canvas.TextOut(20, 20, "H");
    // Glyph edges may be smoothed, so ink is any dark grey; the rest of the
    // cell is paper, and nothing outside the cell is touched.
    int ink = 0, paper = 0;
    for (int y = 0; y < SurfaceHeight; ++y)
        for (int x = 0; x < SurfaceWidth; ++x) {
            const TColor pixel = device->PixelAt(x, y);
            if (!Inside({20, 20, 20 + extent.Width, 20 + extent.Height}, x, y)) {
                ASSERT_EQ(pixel, Background) << "at (" << x << ", " << y << ")";
                continue;
            }
            ink += (pixel & 0xFF) < 0x40 && pixel == (pixel & 0xFF) * 0x010101u;
            paper += pixel == clWhite;
        }
    EXPECT_GT(ink, 0);
    EXPECT_GT(paper, ink);
    // Sans-serif letters differ in width; the mapped face is not monospace.
    EXPECT_LT(canvas.TextExtent("iiii").Width, canvas.TextExtent("MMMM").Width);
}

} // namespace
