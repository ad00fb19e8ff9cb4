#include <algorithm>

#include "tests/app/StateFixture.h"

namespace {

using TPaintTest = TStateTest;

// The texts written at x = 250: the two total lines.
std::vector<std::string> TotalLines(const TRecordingDevice& device)
{
    std::vector<std::string> lines;
    for (const auto& t : device.Texts())
        if (t.Rect.Left == 250)
            lines.push_back(t.Text);
    return lines;
}

// The byte cell of value v: its interior's centre.
TPoint ByteCellCentre(int v)
{
    return {35 + 13 * (v % 16) + 6, 60 + 20 * (v / 16) + 10};
}

TEST_F(TPaintTest, NoFileStandardLayoutShowsWhiteCellsLabelsAndNoPath)
{
    Paint();
    EXPECT_EQ(Pixel(22, 40), clBlack);
    EXPECT_EQ(Pixel(35, 60), clBlack); // corner square's last pixel
    EXPECT_EQ(Pixel(36, 40), clBlack); // header line, not the square
    for (int v : {0, 0x41, 0xFF}) {
        const TPoint p = ByteCellCentre(v);
        EXPECT_EQ(Pixel(p.X, p.Y), clWhite) << v;
    }
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(Pixel(12, 60 + 40 * bit + 20), clWhite) << bit;
    // Labels 0..F on both headers, no path text, nothing of the wide layout.
    std::string labels;
    for (const auto& text : Device.Texts())
        labels += text.Text;
    EXPECT_EQ(labels, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(Pixel(300, 50), ButtonFace);
    EXPECT_EQ(Pixel(254, 207), ButtonFace);
}

TEST_F(TPaintTest, GridLinesLieWhereTheGeometrySaysInBlack)
{
    Paint();
    for (int x = 35; x <= 243; x += 13) {
        EXPECT_EQ(Pixel(x, 60), clBlack);
        EXPECT_EQ(Pixel(x, 380), clBlack);
        EXPECT_EQ(Pixel(x, 70), clBlack) << x;
    }
    for (int y = 60; y <= 380; y += 20)
        EXPECT_EQ(Pixel(100, y), clBlack) << y;
    EXPECT_EQ(Pixel(244, 100), ButtonFace);
    EXPECT_EQ(Pixel(100, 381), ButtonFace);
    // Header lines left out: no line at y = 60 over the row header's top,
    // none at x = 35 left of the column header, but the crossing lines are there.
    EXPECT_EQ(Pixel(22, 70), clBlack);
    EXPECT_EQ(Pixel(34, 80), clBlack);
    EXPECT_EQ(Pixel(48, 45), clBlack);
}

TEST_F(TPaintTest, OccurringBytesArePurpleAndSetBitsOlive)
{
    Load({0x41, 0x41, 0x42}); // AAB
    Paint();
    for (int v = 0; v < 256; ++v) {
        const TPoint p = ByteCellCentre(v);
        EXPECT_EQ(Pixel(p.X, p.Y), (v == 0x41 || v == 0x42) ? clPurple : clWhite) << v;
    }
    // Bits 1, 6 and 7 occur in A (0100 0001) or B (0100 0010).
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = bit == 1 || bit == 6 || bit == 7;
        EXPECT_EQ(Pixel(12, 60 + 40 * bit + 20), set ? clOlive : clWhite) << bit;
    }
}

TEST_F(TPaintTest, PathIsWrittenInFixedsysAndTheFontIsLeftSo)
{
    Load({1, 2, 3}, "some.bin");
    Canvas.Pen.Color = clRed;
    Paint();
    const auto texts = Device.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().Text, State.FullPath);
    EXPECT_EQ(texts.front().Rect.Left, 61);
    EXPECT_EQ(texts.front().Rect.Top, 7);
    EXPECT_EQ(texts.front().Font.Family, TFontFamily::Mono);
    EXPECT_EQ(Canvas.Font.Name, "Fixedsys");
    EXPECT_EQ(Canvas.Font.Color, clBlack);
    EXPECT_EQ(Canvas.Pen.Color, clRed);
}

TEST_F(TPaintTest, NoFileExtendedShowsEmptyTablesWithBlackDiagonalsAndFrames)
{
    State.Extended = true;
    Paint();
    struct TOrigin {
        int X, Y;
    };
    for (const TOrigin o :
         {TOrigin{255, 40}, TOrigin{335, 40}, TOrigin{255, 120}, TOrigin{335, 120}}) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(Pixel(o.X + 8 * c + 4, o.Y + 8 * r + 4), r == c ? clBlack : clWhite)
                    << o.X << "," << o.Y << " cell " << c << "," << r;
    }
    // Frame lines at x = 254 and 319, y = 207 and 336; the second 80 px right.
    for (int dx : {0, 80}) {
        EXPECT_EQ(Pixel(254 + dx, 250), clBlack);
        EXPECT_EQ(Pixel(319 + dx, 250), clBlack);
        EXPECT_EQ(Pixel(280 + dx, 207), clBlack);
        EXPECT_EQ(Pixel(280 + dx, 336), clBlack);
        EXPECT_EQ(Pixel(255 + dx, 208), clWhite);
        EXPECT_EQ(Pixel(318 + dx, 335), clWhite);
        EXPECT_EQ(Pixel(320 + dx, 250), ButtonFace);
        EXPECT_EQ(Pixel(280 + dx, 337), ButtonFace);
    }
    const auto texts = Device.Texts();
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const auto& t) {
        return t.Text.find("bit") != std::string::npos;
    }));
}

struct TBarCase {
    std::vector<unsigned char> Bytes;
    std::string SetLine, ClearLine;
    int BarX, BarY, BarLength;
};

TEST_F(TPaintTest, TotalLinesAndBars)
{
    const std::vector<TBarCase> cases{
        {{255}, "This file has 8 bits set", "and 0 bit not set.", 335, 335, 64},
        {{1}, "This file has 1 bit set", "and 7 bits not set.", 255, 209, 64},
        {{}, "This file has 0 bit set", "and 0 bit not set.", 0, 0, 0},
    };
    State.Extended = true;
    for (const TBarCase& c : cases) {
        Load(c.Bytes);
        Paint();
        const std::vector<std::string> lines = TotalLines(Device);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.SetLine);
        EXPECT_EQ(lines[1], c.ClearLine);
        int navy = 0;
        for (int y = 208; y < 336; ++y)
            for (int x : {255, 335})
                for (int dx = 0; dx < 64; ++dx)
                    navy += Pixel(x + dx, y) == clNavy;
        EXPECT_EQ(navy, c.BarLength);
        if (c.BarLength > 0) {
            EXPECT_EQ(Pixel(c.BarX, c.BarY), clNavy);
            EXPECT_EQ(Pixel(c.BarX + c.BarLength - 1, c.BarY), clNavy);
            EXPECT_EQ(Pixel(c.BarX + c.BarLength, c.BarY), clBlack); // the frame's right line
        }
    }
}

TEST_F(TPaintTest, BarLengthsFollowTheStatistics)
{
    // ABBCCC: bars 22, 43 and 64 on rows 208 + 0x41 ...
    Load({'A', 'B', 'B', 'C', 'C', 'C'});
    State.Extended = true;
    Paint();
    const auto barLength = [&](int row) {
        int n = 0;
        while (Pixel(255 + n, row) == clNavy)
            ++n;
        return n;
    };
    EXPECT_EQ(barLength(208 + 'A'), 22);
    EXPECT_EQ(barLength(208 + 'B'), 43);
    EXPECT_EQ(barLength(208 + 'C'), 64);
    EXPECT_EQ(barLength(208 + 'D'), 0);
}

TEST_F(TPaintTest, LargeTotalsAreWrittenExactly)
{
    State.FileLoaded = true;
    State.Extended = true;
    State.BitsSet = 3000000000ULL;
    State.BitsClear = 40000000000ULL;
    Paint();
    const std::vector<std::string> lines = TotalLines(Device);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "This file has 3000000000 bits set");
    EXPECT_EQ(lines[1], "and 40000000000 bits not set.");
}

TEST_F(TPaintTest, PairTableFillsFollowTheCounts)
{
    Load({0x80}); // only bit 0 set
    State.Extended = true;
    Paint();
    // Table 0 lower triangle (both set) is empty; upper (neither) is olive
    // except where bit 0 is involved.
    EXPECT_EQ(Pixel(255 + 8 * 0 + 4, 40 + 8 * 5 + 4), clWhite); // (0,5) both set
    EXPECT_EQ(Pixel(255 + 8 * 6 + 4, 40 + 8 * 2 + 4), clOlive); // (6,2) neither
    EXPECT_EQ(Pixel(255 + 8 * 3 + 4, 40 + 8 * 0 + 4), clWhite); // (3,0) neither: bit 0 set
    // Table 1: row bit clear and column bit set: column 0, row 3 counts it.
    EXPECT_EQ(Pixel(335 + 4, 40 + 8 * 3 + 4), clOlive);
    EXPECT_EQ(Pixel(335 + 8 * 3 + 4, 40 + 4), clWhite);
}

} // namespace
