// The raster device beyond the common canvas contract: the device pixels of
// each primitive at other scales than 1, texts rendered at the device size
// and only where the surface shows them, the bound of the text cache, and a
// surface that stays the device's own under shallow copies.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Canvas.h"
#include "platform/qt/BitmapFaces.h"
#include "platform/qt/RasterDevice.h"
#include "platform/recording/RecordingDevice.h"

namespace {

constexpr TColor Face = 0xF0F0F0;

TColor ImagePixel(const QImage& image, int x, int y)
{
    const QRgb rgb = image.pixel(x, y);
    return static_cast<TColor>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

// For each device pixel along one axis, the client pixel that covers it
// under the rule "client pixel v covers floor(s * v) up to floor(s * (v + 1))",
// or -1 where no client pixel of the surface reaches.
std::vector<int> Owners(int clientPixels, double scale, int devicePixels)
{
    std::vector<int> owner(static_cast<std::size_t>(devicePixels), -1);
    for (int v = 0; v < clientPixels; ++v)
        for (int d = static_cast<int>(std::floor(scale * v));
             d < static_cast<int>(std::floor(scale * (v + 1))); ++d)
            owner.at(static_cast<std::size_t>(d)) = v;
    return owner;
}

// Some of everything the window draws: the corner square, a frame, grid
// lines, cells, a slanted line, and shapes that reach off the surface.
void DrawShapes(TCanvas& canvas)
{
    canvas.Brush.Color = clBlack;
    canvas.FillRect({22, 40, 36, 61}); // the corner square
    for (int x = 36; x <= 36 + 4 * 13; x += 13) {
        canvas.MoveTo(x, 40);
        canvas.LineTo(x, 102);
    }
    for (int y = 40; y <= 102; y += 20) {
        canvas.MoveTo(36, y);
        canvas.LineTo(89, y);
    }
    canvas.Brush.Color = clPurple;
    canvas.FillRect({37, 62, 49, 81}); // a cell inside its lines
    canvas.Brush.Color = clRed;
    canvas.FrameRect({50, 41, 63, 62});
    canvas.Pen.Color = clNavy;
    canvas.MoveTo(95, 10);
    canvas.LineTo(101, 30); // slanted
    canvas.MoveTo(110, 5);
    canvas.LineTo(103, 5); // right to left
    canvas.Brush.Color = clOlive;
    canvas.FillRect({-4, 100, 3, 200}); // off the left and the bottom
    canvas.FillRect({115, -3, 500, 2}); // off the right and the top
}

constexpr int Width = 119, Height = 107; // odd sizes, so that 1.5 leaves a part pixel

class RasterScale : public testing::TestWithParam<double> {};

TEST_P(RasterScale, EveryDevicePixelTakesTheColourOfTheClientPixelCoveringIt)
{
    const double scale = GetParam();
    // The recording device paints the same primitives in client pixels, with
    // code of its own: the oracle.
    TRecordingDevice expected(Width, Height, Face);
    TCanvas oracle(&expected);
    DrawShapes(oracle);
    TRasterDevice device(Width, Height, scale);
    device.Clear(Face);
    TCanvas canvas(&device);
    DrawShapes(canvas);

    const QImage& image = device.Image();
    ASSERT_EQ(image.width(), static_cast<int>(std::ceil(scale * Width)));
    ASSERT_EQ(image.height(), static_cast<int>(std::ceil(scale * Height)));
    EXPECT_EQ(image.devicePixelRatio(), scale);
    const std::vector<int> columns = Owners(Width, scale, image.width());
    const std::vector<int> rows = Owners(Height, scale, image.height());
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int cx = columns[static_cast<std::size_t>(x)],
                      cy = rows[static_cast<std::size_t>(y)];
            const TColor want = cx < 0 || cy < 0 ? Face : expected.PixelAt(cx, cy);
            const TColor got = ImagePixel(image, x, y);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "device pixel (" << x << ", " << y << ") of client (" << cx << ", "
                              << cy << "): " << std::hex << got << " instead of " << want;
        }
    EXPECT_EQ(wrong, 0);
    // The device reads back in client pixels.
    EXPECT_EQ(device.PixelAt(22, 40), clBlack);
    EXPECT_EQ(device.PixelAt(40, 70), clPurple);
    EXPECT_EQ(device.PixelAt(36, 90), clBlack);
    EXPECT_EQ(device.PixelAt(Width, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, RasterScale, testing::Values(1.0, 1.25, 1.5, 1.75, 2.0, 3.0),
                         [](const testing::TestParamInfo<double>& info) {
                             std::string name = std::to_string(static_cast<int>(info.param * 100));
                             return "Percent" + name;
                         });

TEST(RasterDevice, AtScaleTwoTheCornerSquareAGridLineAndACellCoverTheirTwoByTwoBlocks)
{
    struct TCase {
        const char* What;
        std::function<void(TCanvas&)> Draw;
        TRect Client; // what it covers in client pixels
        TColor Color;
    } cases[] = {
        {"corner square",
         [](TCanvas& c) {
             c.Brush.Color = clBlack;
             c.FillRect({22, 40, 36, 61});
         },
         {22, 40, 36, 61},
         clBlack},
        {"grid line",
         [](TCanvas& c) {
             c.MoveTo(49, 40);
             c.LineTo(49, 102);
         },
         {49, 40, 50, 102},
         clBlack},
        {"cell",
         [](TCanvas& c) {
             c.Brush.Color = clPurple;
             c.FillRect({37, 62, 49, 81});
         },
         {37, 62, 49, 81},
         clPurple},
        {"framed cell",
         [](TCanvas& c) {
             c.Brush.Color = clRed;
             c.FrameRect({37, 62, 38, 63});
         },
         {37, 62, 38, 63},
         clRed},
    };
    for (const TCase& c : cases) {
        TRasterDevice device(100, 110, 2.0);
        device.Clear(Face);
        TCanvas canvas(&device);
        c.Draw(canvas);
        const QImage& image = device.Image();
        const TRect blocks{2 * c.Client.Left, 2 * c.Client.Top, 2 * c.Client.Right,
                           2 * c.Client.Bottom};
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool inside =
                    x >= blocks.Left && x < blocks.Right && y >= blocks.Top && y < blocks.Bottom;
                const TColor want = inside ? c.Color : Face;
                if (ImagePixel(image, x, y) != want && wrong++ < 3)
                    ADD_FAILURE() << c.What << ": device pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0) << c.What;
    }
}

TEST(RasterDevice, AtScaleOneAndAHalfFillsAndLinesHaveNoInBetweenColours)
{
    TRasterDevice device(Width, Height, 1.5);
    device.Clear(Face);
    TCanvas canvas(&device);
    DrawShapes(canvas);
    const std::set<TColor> drawn{Face, clBlack, clPurple, clRed, clNavy, clOlive};
    std::set<TColor> seen;
    for (int y = 0; y < device.Image().height(); ++y)
        for (int x = 0; x < device.Image().width(); ++x)
            seen.insert(ImagePixel(device.Image(), x, y));
    EXPECT_EQ(seen, drawn);

    // Each grid line keeps one width along its whole length: one or two
    // device pixels, as the rule gives for its column.
    TRasterDevice lines(Width, Height, 1.5);
    lines.Clear(Face);
    TCanvas linesCanvas(&lines);
    for (int x = 36; x <= 36 + 4 * 13; x += 13) {
        linesCanvas.MoveTo(x, 40);
        linesCanvas.LineTo(x, 102);
    }
    const QImage& image = lines.Image();
    for (int x = 36; x <= 36 + 4 * 13; x += 13) {
        const int left = static_cast<int>(std::floor(1.5 * x)),
                  right = static_cast<int>(std::floor(1.5 * (x + 1)));
        for (int y = static_cast<int>(std::floor(1.5 * 40));
             y < static_cast<int>(std::floor(1.5 * 102)); ++y) {
            EXPECT_EQ(ImagePixel(image, left - 1, y), Face) << "line " << x << " row " << y;
            for (int d = left; d < right; ++d)
                EXPECT_EQ(ImagePixel(image, d, y), clBlack) << "line " << x << " row " << y;
            EXPECT_EQ(ImagePixel(image, right, y), Face) << "line " << x << " row " << y;
        }
    }
}

// Ink and paper of a text cell at (x, y) on a surface at the given scale.
struct TTextPicture {
    QImage Image;
    TRect Cell; // in client pixels
};
TTextPicture DrawText(double scale, int x, int y, const std::string& text, int width = 120,
                      int height = 40)
{
    TRasterDevice device(width, height, scale);
    device.Clear(Face);
    TCanvas canvas(&device);
    canvas.Brush.Color = clWhite;
    canvas.Font.Color = clBlack;
    const TSize extent = canvas.TextExtent(text);
    canvas.TextOut(x, y, text);
    return {device.Image().copy(), {x, y, x + extent.Width, y + extent.Height}};
}

TEST(RasterDevice, TextsAreRenderedAtTheDeviceSizeInsideTheirCell)
{
    for (const double scale : {1.5, 2.0}) {
        const TTextPicture picture = DrawText(scale, 11, 7, "Hex 0A");
        const auto device = [&](int v) { return static_cast<int>(std::floor(scale * v)); };
        const TRect cell{device(picture.Cell.Left), device(picture.Cell.Top),
                         device(picture.Cell.Right), device(picture.Cell.Bottom)};
        int ink = 0;
        for (int y = 0; y < picture.Image.height(); ++y)
            for (int x = 0; x < picture.Image.width(); ++x) {
                const TColor pixel = ImagePixel(picture.Image, x, y);
                const bool inCell =
                    x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom;
                if (!inCell)
                    ASSERT_EQ(pixel, Face) << "scale " << scale << " at (" << x << ", " << y << ")";
                else
                    ink += pixel != clWhite;
            }
        EXPECT_GT(ink, 0) << scale;
        if (scale != 2.0)
            continue;
        // A picture rendered at 1 and doubled has only uniform 2 x 2 blocks;
        // glyphs rendered at the device size have edges inside the blocks.
        int split = 0;
        for (int y = cell.Top; y + 1 < cell.Bottom; y += 2)
            for (int x = cell.Left; x + 1 < cell.Right; x += 2) {
                const TColor first = ImagePixel(picture.Image, x, y);
                split += ImagePixel(picture.Image, x + 1, y) != first ||
                         ImagePixel(picture.Image, x, y + 1) != first ||
                         ImagePixel(picture.Image, x + 1, y + 1) != first;
            }
        EXPECT_GT(split, 10);
    }
}

// Where the bitmap faces are installed, the two faces the window names are
// drawn with them at scale 1: ink and paper only, no shade between, and the
// cell of the face (13 pixels for the sans-serif, 15 for Fixedsys). At a
// scale the bitmaps cannot follow, and at a size they do not have, outline
// faces give the text its full size.
TEST(RasterDevice, TheWindowsFacesAreTheBitmapFacesAtScaleOneOnly)
{
    if (!RegisterBitmapFaces())
        GTEST_SKIP() << "the bitmap faces are not installed (fonts-wine)";
    struct TCase {
        const char* Name;
        int Height;
        int Cell;
    };
    for (const TCase face : {TCase{"MS Sans Serif", -11, 13}, TCase{"Fixedsys", -11, 15}}) {
        const auto draw = [&](double scale, int height) {
            TRasterDevice device(160, 40, scale);
            device.Clear(clWhite);
            TCanvas canvas(&device);
            canvas.Brush.Color = clWhite;
            canvas.Font.Color = clBlack;
            canvas.Font.Name = face.Name;
            canvas.Font.Height = height;
            const TSize extent = canvas.TextExtent("0010 0101");
            canvas.TextOut(0, 0, "0010 0101");
            // Rows of the device picture with ink, and its colours.
            std::set<TColor> colours;
            int top = -1, bottom = -1;
            for (int y = 0; y < device.Image().height(); ++y)
                for (int x = 0; x < device.Image().width(); ++x) {
                    const TColor pixel = ImagePixel(device.Image(), x, y);
                    colours.insert(pixel);
                    if (pixel != clWhite) {
                        top = top < 0 ? y : top;
                        bottom = y + 1;
                    }
                }
            return std::tuple{extent, colours, bottom - top};
        };
        const auto [extent, colours, ink] = draw(1.0, face.Height);
        EXPECT_EQ(extent.Height, face.Cell) << face.Name;
        EXPECT_EQ(colours, (std::set<TColor>{clWhite, clBlack})) << face.Name;
        const auto [extent2, colours2, ink2] = draw(2.0, face.Height);
        EXPECT_GE(ink2, 2 * ink - 3) << face.Name << " at scale 2";
        EXPECT_GT(colours2.size(), 2u) << face.Name << " at scale 2: an outline face is smoothed";
    }
    // A sans-serif size the bitmap face lacks is drawn at its size.
    TRasterDevice device(160, 40);
    EXPECT_GT(device.TextExtent("Tolvane", {TFontFamily::Sans, 20}).Height, 20);
}

TEST(RasterDevice, TextsCutByTheSurfaceShowWhatTheWholeTextWouldShow)
{
    // The visible part alone is rendered; it must look like the same part of
    // the whole text drawn on a surface wide enough for all of it.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "/part" + std::to_string(i);
    const TTextPicture whole = DrawText(1.0, 0, 3, text, 3000, 30);
    ASSERT_LT(whole.Cell.Right, 3000);
    struct TCase {
        int X;     // where the text starts on the narrow surface
        int Width; // of the narrow surface
    } cases[] = {{61, 200}, {-45, 200}, {-700, 150}, {0, 1}};
    for (const TCase& c : cases) {
        const TTextPicture cut = DrawText(1.0, c.X, 3, text, c.Width, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < c.Width; ++x) {
                const int inText = x - c.X;
                const TColor want = inText >= 0 ? ImagePixel(whole.Image, inText, y) : Face;
                ASSERT_EQ(ImagePixel(cut.Image, x, y), want)
                    << "text at " << c.X << ", pixel (" << x << ", " << y << ")";
            }
    }
}

// A path of 4000 bytes in 400 components, and its tails from each component:
// what the path strip shows as the pointer sweeps over it.
std::vector<std::string> PathTails()
{
    std::string path = "/tmp/tr";
    for (int i = 1; i <= 396; ++i) {
        char part[16];
        std::snprintf(part, sizeof part, "/c%08d", i);
        path += part;
    }
    path += "/f" + std::string(31, '0');
    EXPECT_EQ(path.size(), 4000u);
    std::vector<std::string> tails{path};
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/')
            tails.push_back(path.substr(i + 1));
    EXPECT_EQ(tails.size(), 400u);
    return tails;
}

TEST(RasterDevice, SweepingALongPathKeepsTheTextCacheSmall)
{
    const std::vector<std::string> tails = PathTails();
    for (const double scale : {1.0, 2.0}) {
        // The wide layout's client, the path at its place.
        TRasterDevice device(409, 406, scale);
        TCanvas canvas(&device);
        canvas.Font.Name = "Fixedsys";
        canvas.Font.Color = clBlack;
        for (int sweep = 0; sweep < 2; ++sweep)
            for (const std::string& tail : tails) {
                canvas.Brush.Color = clBtnFace;
                canvas.FillRect({61, 7, 409, 27});
                canvas.TextOut(61, 7, tail);
            }
        EXPECT_LT(device.TextCacheBytes(), std::size_t{8} << 20) << scale;
        EXPECT_LE(device.TextCacheBytes(), TRasterDevice::TextCacheBudget) << scale;
        EXPECT_GT(device.TextCacheEntries(), 0u);
        // The last tail is on the surface as drawn.
        EXPECT_EQ(device.PixelAt(62, 8), 0xF0F0F0u);
    }
}

TEST(RasterDevice, RepeatedTextsComeFromTheCache)
{
    TRasterDevice device(200, 50);
    TCanvas canvas(&device);
    canvas.Brush.Color = clBtnFace;
    for (int round = 0; round < 3; ++round)
        for (const char* label : {"0", "1", "A", "This file has 8 bits set"})
            canvas.TextOut(3, 4, label);
    EXPECT_EQ(device.TextCacheEntries(), 4u);
    const std::size_t bytes = device.TextCacheBytes();
    canvas.TextOut(3, 4, "A");
    EXPECT_EQ(device.TextCacheBytes(), bytes);
    // Another colour is another picture.
    canvas.Font.Color = clRed;
    canvas.TextOut(3, 4, "A");
    EXPECT_EQ(device.TextCacheEntries(), 5u);
    EXPECT_GT(device.TextCacheBytes(), bytes);
}

TEST(RasterDevice, ACopyOfTheSurfaceHeldAcrossAClearLeavesTheDeviceDrawingOnItsOwnPixels)
{
    for (const double scale : {1.0, 1.5}) {
        TRasterDevice device(40, 30, scale);
        {
            const QImage held = device.Image(); // shares the pixels
            device.Clear(clWhite);
            EXPECT_EQ(device.PixelAt(5, 5), clWhite);
        } // the copy goes, and with it any pixels only it still owns
        device.FillRect({0, 0, 10, 10}, clRed);
        device.Resize(40, 31, clNavy);
        const QImage kept = device.Image();
        device.Clear(clOlive);
        device.FillRect({0, 0, 10, 10}, clRed);
        EXPECT_EQ(ImagePixel(device.Image(), 1, 1), clRed) << scale;
        EXPECT_EQ(ImagePixel(device.Image(), 30, 20), clOlive) << scale;
        EXPECT_EQ(device.PixelAt(5, 5), clRed) << scale;
    }
}

} // namespace
