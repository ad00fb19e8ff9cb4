/*
 * Checks how a selection marks byte values by the state of one or two of their bits, and how it is
 * framed on the surface. Some tests call ComputeSelection directly and compare the marks with the
 * plain predicate Meets. The others double-click a cell of the bit column or of a pair table and
 * read back the marks, the selection's fields or the pixels. Clicks build on each other within a
 * test: another cell replaces the selection, while the same cell again ends it, so their order
 * matters.
 */
#include <random>

#include "tests/app/CellPoints.h"
#include "tests/app/StateFixture.h"

namespace {

using TSelectionTest = TStateTest;

// Bits count from the left, as in the window's bit column: for v = 0x41 (0100 0001) bits 1 and 7
// give 1 and the other six give 0.
bool Bit(int v, int n)
{
    return (v >> (7 - n)) & 1;
}

// The criteria written out plainly, with bit 0 the most significant.
bool Meets(int kind, int v, int first, int second)
{
    // Both bits are read even for skBitSet, so second must lie in 0..7 there too, although its
    // value then has no effect.
    const bool a = Bit(v, first), b = Bit(v, second);
    switch (kind) {
    case skBitSet:
        return a;
    case skBothSet:
        return a && b;
    case skNeitherSet:
        return !a && !b;
    case skClearSet:
        return !a && b;
    case skSameValue:
        return a == b;
    case skDifferentValues:
        return a != b;
    case skAtLeastOneSet:
        return a || b;
    // Of the eight kinds only skAtLeastOneClear comes here, the opposite of skBothSet.
    default:
        return !a || !b;
    }
}

TEST_F(TSelectionTest, ComputeSelectionMarksExactlyTheValuesMeetingEachCriterion)
{
    for (int kind = 0; kind < 8; ++kind) {
        for (int first = 0; first < 8; ++first) {
            // Equal bits are tried too: skBothSet then marks the 128 values with that bit set, and
            // skClearSet marks none.
            for (int second = 0; second < 8; ++second) {
                TTolvaneState state;
                state.InitLayout(255, 450, 188);
                // A value set beforehand shows that skBitSet leaves SelectionSecond alone, as the
                // last check of the loop expects 5 for that kind and second for the others.
                state.SelectionSecond = 5;
                state.ComputeSelection(static_cast<std::uint8_t>(kind),
                                       static_cast<std::int16_t>(first),
                                       static_cast<std::int16_t>(second));
                int marked = 0;
                for (int v = 0; v < 256; ++v) {
                    ASSERT_EQ(state.MarkedBytes[v] == 1,
                              Meets(kind, v, first, kind == 0 ? first : second))
                        << kind << " " << first << " " << second << " v " << v;
                    // Marks are 0 or 1, so their sum is the number of marked values.
                    marked += state.MarkedBytes[v];
                }
                // The fixed counts hold only for two different bits. Each of the four combinations
                // of two bits covers 256 / 4 = 64 values, so one combination gives 64, two give
                // 128 and three give 192.
                if (first != second) {
                    const int expected[8] = {128, 64, 64, 64, 128, 128, 192, 192};
                    EXPECT_EQ(marked, expected[kind]);
                }
                EXPECT_TRUE(state.SelectionShown);
                EXPECT_EQ(state.SelectionKind, kind);
                EXPECT_EQ(state.SelectionFirst, first);
                EXPECT_EQ(state.SelectionSecond, kind == skBitSet ? 5 : second);
            }
        }
    }
}

TEST_F(TSelectionTest, InvalidKindsAndBitsChangeNothing)
{
    // One step past the last kind, a second bit above 7 and a negative first bit: each is refused
    // on its own, with the other arguments valid.
    State.ComputeSelection(8, 0, 1);
    State.ComputeSelection(skBothSet, 0, 9);
    State.ComputeSelection(skBitSet, -1, 0);
    EXPECT_FALSE(State.SelectionShown);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(State.MarkedBytes[v], 0);
}

// Every selectable cell, double-clicked, marks the values whose counts add up
// to the count the cell shows.
TEST_F(TSelectionTest, MarkedCountsAddUpToTheCellsCount)
{
    std::mt19937 random(7);
    for (int file = 0; file < 4; ++file) {
        std::vector<unsigned char> bytes(300 + file * 1000);
        std::uniform_int_distribution<int> value(0, file == 3 ? 15 : 255);
        // The last file draws 0..15 and multiplies by 17, giving only 0x00, 0x11 up to 0xFF. Both
        // halves of each byte are then equal, so bits 0 and 4 never differ and some pair cells
        // must count zero.
        for (auto& b : bytes)
            b = static_cast<unsigned char>(value(random) * (file == 3 ? 17 : 1));
        Load(bytes);
        State.Extended = true;
        const auto sumMarked = [&] {
            std::uint64_t sum = 0;
            for (int v = 0; v < 256; ++v)
                sum += State.MarkedBytes[v] ? State.ByteCounts[v] : 0;
            return sum;
        };
        for (int b = 0; b < 8; ++b) {
            ASSERT_EQ(DoubleClickAt(State, BitCell(b).X, BitCell(b).Y),
                      TDoubleClick::SelectionChanged);
            EXPECT_EQ(sumMarked(), State.BitCounts[b]) << "bit " << b;
        }
        for (int t = 0; t < 4; ++t)
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    // The diagonal pairs a bit with itself and cannot be selected; a click there
                    // would leave the previous cell's marks in place and spoil the sum.
                    if (r == c)
                        continue;
                    DoubleClickAt(State, PairCell(t, c, r).X, PairCell(t, c, r).Y);
                    ASSERT_TRUE(State.SelectionShown);
                    // PairCell takes the column before the row, while PairCounts is indexed by
                    // table, row, column.
                    EXPECT_EQ(sumMarked(), State.PairCounts[t][r][c]) << t << " " << c << " " << r;
                }
    }
}

struct TCellCase {
    int Table; // -1 for the bit column
    int Column, Row;
    TSelectionKind Kind;
    int First, Second;
    int Low, High, Step; // the marked values: Low, Low + Step, ... up to High
};

TEST_F(TSelectionTest, NamedCellsSelectTheirCriteria)
{
    // Tables 0, 2 and 3 give the column's bit as First and the row's as Second; table 1 gives the
    // row's bit, the clear one, first. The side of the diagonal picks the kind in tables 0, 2 and
    // 3. Bits 0 and 7 both set, for instance, means 128 + 1 = 129 and every second value up to
    // 255.
    const std::vector<TCellCase> cases{
        {-1, 0, 0, skBitSet, 0, 0, 128, 255, 1},
        {-1, 0, 7, skBitSet, 7, 0, 1, 255, 2},
        {0, 0, 7, skBothSet, 0, 7, 129, 255, 2},
        {0, 7, 0, skNeitherSet, 7, 0, 0, 126, 2},
        {1, 7, 0, skClearSet, 0, 7, 1, 127, 2},
        {1, 0, 7, skClearSet, 7, 0, 128, 254, 2},
        {2, 0, 1, skDifferentValues, 0, 1, 64, 191, 1},
        {3, 0, 1, skAtLeastOneSet, 0, 1, 64, 255, 1},
        {3, 1, 0, skAtLeastOneClear, 1, 0, 0, 191, 1},
    };
    for (const TCellCase& c : cases) {
        TTolvaneState state;
        state.InitLayout(255, 450, 188);
        const TPoint p = c.Table < 0 ? BitCell(c.Row) : PairCell(c.Table, c.Column, c.Row);
        DoubleClickAt(state, p.X, p.Y);
        ASSERT_TRUE(state.SelectionShown);
        EXPECT_EQ(state.SelectionKind, c.Kind);
        EXPECT_EQ(state.SelectionFirst, c.First);
        // The Second of the bit column's rows is only a filler, since a single-bit selection does
        // not set it.
        if (c.Kind != skBitSet) {
            EXPECT_EQ(state.SelectionSecond, c.Second);
        }
        for (int v = 0; v < 256; ++v) {
            const bool expected = v >= c.Low && v <= c.High && (v - c.Low) % c.Step == 0;
            EXPECT_EQ(state.MarkedBytes[v] == 1, expected) << c.Table << " v " << v;
        }
    }
    // Same value of bits 1 and 0: 0..63 and 192..255.
    DoubleClickAt(State, PairCell(2, 1, 0).X, PairCell(2, 1, 0).Y);
    EXPECT_EQ(State.SelectionKind, skSameValue);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(State.MarkedBytes[v] == 1, v < 64 || v >= 192) << v;
}

TEST_F(TSelectionTest, FramesAreDrawnToggledAndReplacedInPixels)
{
    Load({0x00, 0x81, 0xFF});
    State.Extended = true;
    Paint();
    // One pixel inside the cell's top left corner lies on the frame when there is one and shows
    // the cell's fill otherwise.
    const auto frameColor = [&](int v) {
        return Pixel(35 + 13 * (v % 16) + 1, 60 + 20 * (v / 16) + 1);
    };
    const auto fillColor = [&](int v) {
        return Pixel(35 + 13 * (v % 16) + 6, 60 + 20 * (v / 16) + 10);
    };

    // Bit 0: rows 8..F framed, and the top bit cell.
    DoubleClickAt(State, BitCell(0).X, BitCell(0).Y);
    for (int v = 0; v < 256; ++v) {
        // Value 0 occurs in the file but has bit 0 clear, so its corner shows the purple fill; the
        // other unframed values are absent and white.
        EXPECT_EQ(frameColor(v), v >= 128 ? clRed : (v == 0 ? clPurple : clWhite)) << v;
        EXPECT_EQ(fillColor(v), (v == 0 || v == 0x81 || v == 0xFF) ? clPurple : clWhite) << v;
    }
    EXPECT_EQ(Pixel(8, 61), clRed);
    EXPECT_EQ(Pixel(12, 80), clOlive);

    // Painting keeps the frames.
    Paint();
    EXPECT_EQ(frameColor(0x81), clRed);
    EXPECT_EQ(frameColor(0x90), clRed);

    // Bit 7 replaces it: odd values framed; the bit-0 frames are gone.
    DoubleClickAt(State, BitCell(7).X, BitCell(7).Y);
    // 0x90 (1001 0000) has bit 0 set but bit 7 clear, so it loses its frame, while 0x81 has both
    // and keeps one.
    EXPECT_EQ(frameColor(0x90), clWhite);
    EXPECT_EQ(frameColor(0x81), clRed);
    EXPECT_EQ(frameColor(0x03), clRed);
    EXPECT_EQ(Pixel(8, 61), clOlive);

    // Toggled off, and back on.
    DoubleClickAt(State, BitCell(7).X, BitCell(7).Y);
    EXPECT_FALSE(State.SelectionShown);
    EXPECT_EQ(frameColor(0x81), clPurple);
    EXPECT_EQ(frameColor(0x03), clWhite);
    DoubleClickAt(State, BitCell(7).X, BitCell(7).Y);
    EXPECT_TRUE(State.SelectionShown);
    EXPECT_EQ(frameColor(0x03), clRed);

    // Pair cell frame: ClearSetGrid (7, 0) framed in red, restored to its fill.
    DoubleClickAt(State, PairCell(1, 7, 0).X, PairCell(1, 7, 0).Y);
    EXPECT_EQ(Pixel(335 + 56 + 1, 40 + 1), clRed);
    DoubleClickAt(State, PairCell(1, 7, 0).X, PairCell(1, 7, 0).Y);
    // Row 0, column 7 counts bytes with bit 0 clear and bit 7 set. None of 0x00, 0x81 and 0xFF is
    // one, so the cell goes back to white.
    EXPECT_EQ(Pixel(335 + 56 + 1, 40 + 1), State.PairCounts[1][0][7] ? clOlive : clWhite);
}

TEST_F(TSelectionTest, OtherPlacesLeaveASelectionAlone)
{
    Load({0x41});
    State.Extended = true;
    DoubleClickAt(State, BitCell(1).X, BitCell(1).Y);
    const auto marked = State.MarkedBytes;
    // In order: a diagonal pair cell, a byte cell, the row header, the column header, the corner
    // square, a point below the byte grid and one between the pair tables and the bar frames.
    const std::vector<TPoint> elsewhere{PairCell(0, 3, 3), {35 + 6, 60 + 10}, {28, 70},  {41, 50},
                                        {28, 50},          {150, 395},        {254, 200}};
    for (const TPoint p : elsewhere) {
        EXPECT_EQ(DoubleClickAt(State, p.X, p.Y), TDoubleClick::Nothing) << p.X << "," << p.Y;
        EXPECT_TRUE(State.SelectionShown);
        EXPECT_EQ(State.MarkedBytes, marked);
    }
    // The path strip asks for a copy and leaves the selection too.
    EXPECT_EQ(DoubleClickAt(State, 100, 15), TDoubleClick::CopyPath);
    EXPECT_TRUE(State.SelectionShown);
    // With no file the strip is not there.
    State.ClearAnalysis();
    EXPECT_EQ(DoubleClickAt(State, 100, 15), TDoubleClick::Nothing);
}

TEST_F(TSelectionTest, ClearingEndsTheSelectionSoTheSameCellSelectsAgain)
{
    Load({0x41});
    DoubleClickAt(State, BitCell(1).X, BitCell(1).Y);
    Load({0x42});
    EXPECT_FALSE(State.SelectionShown);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(State.MarkedBytes[v], 0);
    // The same cell as before the load: had the old selection been kept, this click would switch
    // it off instead of selecting.
    DoubleClickAt(State, BitCell(1).X, BitCell(1).Y);
    EXPECT_TRUE(State.SelectionShown);
}

TEST_F(TSelectionTest, SelectionBeforeAnyFileFramesWhiteCells)
{
    Paint();
    DoubleClickAt(State, BitCell(3).X, BitCell(3).Y);
    EXPECT_TRUE(State.SelectionShown);
    EXPECT_EQ(Pixel(35 + 13 * 0x0 + 1, 60 + 20 * 1 + 1), clRed); // 0x10 has bit 3 set
    EXPECT_EQ(Pixel(35 + 13 * 0x0 + 6, 60 + 20 * 1 + 10), clWhite);
    EXPECT_EQ(Pixel(8, 60 + 40 * 3 + 1), clRed);
    // With no file the selected bit's cell gets its red frame, yet its centre stays white, because
    // a selection does not depend on which bits occur.
    EXPECT_EQ(Pixel(12, 60 + 40 * 3 + 20), clWhite);
}

} // namespace
