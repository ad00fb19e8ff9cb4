/*
 * Checks what a pointer position yields: the two status bar texts, the part of the path shown, and
 * the list of drawing steps. TrackPointer updates the window state and returns texts and steps;
 * DrawTrackActions then carries the steps out on the recording canvas, so logic and pixels can be
 * tested apart. The state remembers the marked bar and the shown captions from one event to the
 * next, so the order of events matters in the sequence tests. Several tests write counts or paths
 * straight into the state instead of analysing a file. The last test compares a text with the help
 * source.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/FileRoutines.h"
#include "tests/app/CellPoints.h"
#include "tests/app/StateFixture.h"

namespace {

using TTrackingTest = TStateTest;

// One pointer position on a state prepared by Setup, with the exact texts expected in the left and
// right status bars. An empty string means that the bar must be empty, not that it goes unchecked.
struct TTextCase {
    const char* Name;
    std::function<void(TTolvaneState&)> Setup;
    TPoint Point;
    const char* Left;
    const char* Right;
};

// Bits are numbered from the left, so bit 0 is the highest: "1xxx xxxx". The right text depends
// only on the cell, while the left one also needs a count above 0; the path strip differs, as an
// empty file still gives a text. A pair cell reads differently on each side of the diagonal, and
// the diagonal itself gives nothing even when its count is set.
TEST_F(TTrackingTest, TextsOfEveryTarget)
{
    // Mind the order of indices. ByteCell takes the low digit first, so ByteCell(1, 4) is byte 41.
    // PairCell takes table, column, row, but PairCounts is indexed table, row, column:
    // PairCounts[0][6][2] is the count shown at PairCell(0, 2, 6).
    const std::vector<TTextCase> cases{
        {"nothing", [](auto&) {}, {150, 395}, "", ""},
        {"corner square", [](auto&) {}, {28, 50}, "", ""},
        {"byte, no file", [](auto&) {}, ByteCell(1, 4), "", "0100 0001"},
        {"byte 0A x3", [](auto& s) { s.ByteCounts[0x0A] = 3; }, ByteCell(0xA, 0),
         "The byte 0A appears 3 times.", "0000 1010"},
        {"byte FF x1", [](auto& s) { s.ByteCounts[0xFF] = 1; }, ByteCell(0xF, 0xF),
         "The byte FF appears 1 time.", "1111 1111"},
        {"row 3 empty", [](auto&) {}, RowHeaderCell(3), "", "0011 xxxx"},
        {"row 3 of 2", [](auto& s) { s.RowSums[3] = 2; }, RowHeaderCell(3),
         "This row contains 2 bytes.", "0011 xxxx"},
        {"column A of 1", [](auto& s) { s.ColumnSums[0xA] = 1; }, ColumnHeaderCell(0xA),
         "This column contains 1 byte.", "xxxx 1010"},
        {"bit 0 in 5", [](auto& s) { s.BitCounts[0] = 5; }, BitCell(0),
         "The bit # 0 is set in 5 bytes.", "1xxx xxxx"},
        {"bit 4 in none", [](auto&) {}, BitCell(4), "", "xxxx 1xxx"},
        {"bit 7 in 1", [](auto& s) { s.BitCounts[7] = 1; }, BitCell(7),
         "The bit # 7 is set in 1 byte.", "xxxx xxx1"},
        {"path, empty file",
         [](auto& s) {
             // FileLoaded is what makes the strip answer: the same point without it gives no text,
             // as the "path, no file" case shows. A size of 0 takes the singular "byte".
             s.FileLoaded = true;
             s.FileSize = 0;
         },
         {100, 15},
         "This file contains 0 byte.",
         ""},
        {"path, 1 byte",
         [](auto& s) {
             s.FileLoaded = true;
             s.FileSize = 1;
         },
         {100, 15},
         "This file contains 1 byte.",
         ""},
        {"path, 5 GiB",
         [](auto& s) {
             s.FileLoaded = true;
             // 5 * 2^30, above the 32-bit limit of 4294967295, so a size cut to 32 bits on its way
             // into the text would show here.
             s.FileSize = 5368709120ULL;
         },
         {100, 15},
         "This file contains 5368709120 bytes.",
         ""},
        {"path, no file", [](auto&) {}, {100, 15}, "", ""},
        {"both set", [](auto& s) { s.PairCounts[0][6][2] = 7; }, PairCell(0, 2, 6),
         "7 bytes have the bits 2 and 6 both set.", "xx1x xx1x"},
        {"neither", [](auto& s) { s.PairCounts[0][2][6] = 1; }, PairCell(0, 6, 2),
         "1 byte has neither of the bits 2 and 6 set.", "xx0x xx0x"},
        {"clear-set below", [](auto& s) { s.PairCounts[1][5][1] = 4; }, PairCell(1, 1, 5),
         "4 bytes have the bit 1 set and the bit 5 not set.", "x1xx x0xx"},
        {"clear-set above", [](auto& s) { s.PairCounts[1][1][5] = 4; }, PairCell(1, 5, 1),
         "4 bytes have the bit 1 not set and the bit 5 set.", "x0xx x1xx"},
        {"different", [](auto& s) { s.PairCounts[2][7][0] = 2; }, PairCell(2, 0, 7),
         "2 bytes have the bits 0 and 7 with different values.", "Vxxx xxxY"},
        {"same", [](auto& s) { s.PairCounts[2][0][7] = 2; }, PairCell(2, 7, 0),
         "2 bytes have the bits 0 and 7 with the same value.", "Vxxx xxxV"},
        {"at least one set", [](auto& s) { s.PairCounts[3][4][3] = 9; }, PairCell(3, 3, 4),
         "9 bytes have at least one of the bits 3 or 4 set.", "xxx? ?xxx"},
        {"at least one clear", [](auto& s) { s.PairCounts[3][3][4] = 1; }, PairCell(3, 4, 3),
         "1 byte has at least one of the bits 3 or 4 not set.", "xxx! !xxx"},
        {"pair count 0", [](auto&) {}, PairCell(0, 2, 6), "", "xx1x xx1x"},
        {"diagonal", [](auto& s) { s.PairCounts[1][2][2] = 5; }, PairCell(1, 2, 2), "", ""},
        {"on a pair line", [](auto&) {}, {255 + 16, 44}, "", ""},
        {"on a byte line", [](auto& s) { s.ByteCounts[0] = 1; }, {48, 70}, "", ""},
    };
    for (const TTextCase& c : cases) {
        // A new state for each case, so that counts set by one Setup cannot answer for the next.
        TTolvaneState state;
        state.InitLayout(255, 450, 188);
        // Set before Setup runs because the pair tables are tracked in the extended layout only.
        state.Extended = true;
        c.Setup(state);
        const TTrackResult result = state.TrackPointer(c.Point.X, c.Point.Y);
        EXPECT_EQ(result.LeftText, c.Left) << c.Name;
        EXPECT_EQ(result.RightText, c.Right) << c.Name;
    }
}

// What lies under a point, asked before the event: the feedback the event
// then gives, and nothing changed by the asking.
TEST_F(TTrackingTest, TheQuestionNamesTheFeedbackThatTheEventGives)
{
    // Two bytes 80 give a count to byte 80 and leave byte 00 at zero, which separates the first
    // two cases.
    Load({0x80, 0x80});
    State.Extended = true;
    using TCell = TPointerTarget::TPairCell;
    const struct {
        const char* Name;
        TPoint Point;
        // The byte whose bar the event marks in red; empty when the cell has no count.
        std::optional<std::uint8_t> Marked;
        std::optional<std::string> Tail;
        // False when a counted byte or the path strip has already claimed the point. The search
        // then ends before the pair tables, which is also why captions stay in place on such a
        // move.
        bool PairTablesTried;
        // Table, column and row of the captioned cell. Both pair cells here have a count of 0, so
        // captions do not depend on the count.
        std::optional<TCell> Captioned;
    } cases[] = {
        {"byte 80, counted", ByteCell(0, 8), 0x80, {}, false, {}},
        {"byte 00, not counted", ByteCell(0, 0), {}, {}, true, {}},
        {"pair cell, no count", PairCell(1, 5, 2), {}, {}, true, TCell{1, 5, 2}},
        {"pair cell of the first table", PairCell(0, 0, 1), {}, {}, true, TCell{0, 0, 1}},
        {"path strip", {62, 15}, {}, State.FullPath, false, {}},
        {"nothing", {150, 395}, {}, {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Asking through a const reference makes the compiler enforce that PointerTargetAt leaves
        // the state alone.
        const TTolvaneState& asked = State;
        const TPointerTarget target = asked.PointerTargetAt(c.Point.X, c.Point.Y);
        EXPECT_EQ(target.MarkedBar, c.Marked);
        EXPECT_EQ(target.PathTail, c.Tail);
        EXPECT_EQ(target.PairTablesTried, c.PairTablesTried);
        EXPECT_EQ(target.Captioned, c.Captioned);
        // The event comes after the question, since it does change the state. Each later case is
        // therefore asked in the state that the previous event left.
        const TTrackResult event = State.TrackPointer(c.Point.X, c.Point.Y);
        EXPECT_EQ(event.LeftText, target.LeftText);
        EXPECT_EQ(event.RightText, target.RightText);
    }
}

// The count and cell of the "both set" case, but with Extended left off: neither a text nor a
// drawing step may come of it.
TEST_F(TTrackingTest, PairTablesAreNotTrackedInTheStandardLayout)
{
    State.PairCounts[0][6][2] = 7;
    const TTrackResult result = State.TrackPointer(PairCell(0, 2, 6).X, PairCell(0, 2, 6).Y);
    EXPECT_EQ(result.LeftText, "");
    EXPECT_EQ(result.RightText, "");
    EXPECT_TRUE(result.Actions.empty());
}

// A path written with '/' in this platform's own delimiter ('\\' on Windows).
std::string Native(std::string path)
{
    std::replace(path.begin(), path.end(), '/', PathDelim);
    return path;
}

struct TStripCase {
    int PathWidth;
    int X;
    const char* Shown;
};

// The component is (X - 61) / slice, with slice = PathWidth / PathParts in whole pixels. At 204 px
// and 4 parts the slice is 51: X = 111 gives 50 / 51 = 0, the whole path, and X = 112 gives 51 /
// 51 = 1, which drops the leading empty component.
TEST_F(TTrackingTest, PathStripSlicesInBothLayouts)
{
    // "/data/u/x.bin" has 4 components: "", "data", "u", "x.bin".
    const std::string path = Native("/data/u/x.bin");
    const std::vector<TStripCase> cases{
        // Standard: strip 204 px, slices of 51 from x = 61.
        {204, 62, "/data/u/x.bin"},
        {204, 111, "/data/u/x.bin"},
        {204, 112, "data/u/x.bin"},
        {204, 162, "data/u/x.bin"},
        {204, 163, "u/x.bin"},
        {204, 213, "u/x.bin"},
        {204, 214, "x.bin"},
        {204, 264, "x.bin"},
        // Extended: strip 364 px, slices of 91.
        {364, 151, "/data/u/x.bin"},
        {364, 152, "data/u/x.bin"},
        {364, 243, "u/x.bin"},
        {364, 334, "x.bin"},
        {364, 424, "x.bin"},
    };
    for (const TStripCase& c : cases) {
        TTolvaneState state;
        state.InitLayout(255, 450, 188);
        state.FileLoaded = true;
        // FullPath is the source that the tails are cut from; PathText is what is currently shown,
        // and the event overwrites it.
        state.FullPath = state.PathText = path;
        state.PathParts = 4;
        state.PathWidth = static_cast<std::int16_t>(c.PathWidth);
        const TTrackResult result = state.TrackPointer(c.X, 15);
        EXPECT_EQ(state.PathText, Native(c.Shown)) << c.PathWidth << " x " << c.X;
        ASSERT_EQ(result.Actions.size(), 1u);
        EXPECT_EQ(result.Actions[0], TTrackAction::PathStrip(Native(c.Shown)));
    }
}

// Both left and right edges are outside: with a width of 204 from x = 61, the hits run from 62 to
// 264, and 61 and 265 miss. Vertically, 8 to 25 hit.
TEST_F(TTrackingTest, PathStripBounds)
{
    State.FileLoaded = true;
    State.PathWidth = 204;
    EXPECT_FALSE(State.PathStripHit(61, 15));
    EXPECT_TRUE(State.PathStripHit(62, 15));
    EXPECT_TRUE(State.PathStripHit(264, 15));
    EXPECT_FALSE(State.PathStripHit(265, 15));
    EXPECT_FALSE(State.PathStripHit(100, 7));
    EXPECT_TRUE(State.PathStripHit(100, 8));
    EXPECT_TRUE(State.PathStripHit(100, 25));
    EXPECT_FALSE(State.PathStripHit(100, 26));
    // The point that has just hit must miss once no file is loaded.
    State.FileLoaded = false;
    EXPECT_FALSE(State.PathStripHit(100, 15));
}

// 204 / 601 is 0 in whole numbers, so the slice width has to be raised to 1 before X is divided by
// it.
TEST_F(TTrackingTest, PathWithMoreComponentsThanPixelsNeverDividesByZero)
{
    std::string path;
    for (int i = 0; i < 600; ++i)
        path += Native("/d");
    // Loading comes first because it sets the path fields itself; the long path then replaces them
    // while FileLoaded stays set.
    Load({1}, "x.bin");
    State.FullPath = State.PathText = path;
    // 600 times "d" and the empty component before the first delimiter.
    State.PathParts = 601;
    // Slices of 1 px: the pixel after the strip's left edge shows from the
    // first "d" on, each further pixel one component less, to the last one.
    const auto tail = [](int components) {
        std::string text = "d";
        for (int i = 1; i < components; ++i)
            text += Native("/d");
        return text;
    };
    // With slices of 1 px, X = 264 is component 264 - 61 = 203, which leaves 601 - 203 = 398
    // components. The rest of the path cannot be reached with the pointer.
    const struct {
        int X;
        std::string Shown;
    } cases[] = {{62, tail(600)}, {63, tail(599)}, {66, tail(596)}, {264, tail(398)}};
    for (const auto& c : cases) {
        State.TrackPointer(c.X, 15);
        EXPECT_EQ(State.PathText, c.Shown) << c.X;
    }
}

TEST_F(TTrackingTest, LoadedPathCountsItsComponents)
{
    Load({1, 2}, "parts.bin");
    const std::string written = (TempFolder() / "parts.bin").string();
    EXPECT_EQ(State.FullPath, written);
    EXPECT_EQ(State.PathText, written);
    // The last slices show the file and then its folder (the test
    // process's own); the first shows the whole path.
    ASSERT_GE(State.PathParts, 3);
    // The slice width as the tracking computes it, including the lower limit of 1, so that shownAt
    // can aim at the middle of a component's slice.
    const int slice = std::max(State.PathWidth / State.PathParts, 1);
    const auto shownAt = [&](int component) {
        State.TrackPointer(61 + component * slice + slice / 2, 15);
        return State.PathText;
    };
    const std::string folder = "tolvane-app-tests-" + std::to_string(::getpid());
    EXPECT_EQ(shownAt(State.PathParts - 1), "parts.bin");
    EXPECT_EQ(shownAt(State.PathParts - 2), folder + PathDelim + "parts.bin");
    // Asked last on purpose: after two shortened texts the whole path must come back, so tails are
    // cut from FullPath and not from the text shown before.
    EXPECT_EQ(shownAt(0), State.FullPath);
}

TEST_F(TTrackingTest, HistogramMarkerSequence)
{
    // One of each byte, on either side of the middle: 7F ends the histogram's left column and 80
    // starts the right one.
    Load({0x7F, 0x80});
    State.Extended = true;
    // First events: nothing to restore yet.
    EXPECT_TRUE(State.TrackPointer(150, 395).Actions.empty());
    // Onto 80: marked in red.
    auto actions = State.TrackPointer(ByteCell(0, 8).X, ByteCell(0, 8).Y).Actions;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], TTrackAction::Bar(0x80, clRed));
    // Straight to 7F: 80 restored (twice: once at the start of the event), 7F marked.
    actions = State.TrackPointer(ByteCell(0xF, 7).X, ByteCell(0xF, 7).Y).Actions;
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0], TTrackAction::Bar(0x80, clNavy));
    EXPECT_EQ(actions[1], TTrackAction::Bar(0x80, clNavy));
    EXPECT_EQ(actions[2], TTrackAction::Bar(0x7F, clRed));
    // A byte with count 0 restores 7F and marks nothing.
    actions = State.TrackPointer(ByteCell(0, 0).X, ByteCell(0, 0).Y).Actions;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], TTrackAction::Bar(0x7F, clNavy));
    // Standard layout: no marker work at all.
    State.Extended = false;
    // Byte 80 has a count and would be marked in the extended layout.
    EXPECT_TRUE(State.TrackPointer(ByteCell(0, 8).X, ByteCell(0, 8).Y).Actions.empty());
}

TEST_F(TTrackingTest, MarkerPixelsOnTheCanvas)
{
    Load({0x7F, 0x80});
    State.Extended = true;
    // The bars must be on the surface first; the tracking steps only recolour single ones.
    Paint();
    State.DrawTrackActions(Canvas, State.TrackPointer(ByteCell(0, 8).X, ByteCell(0, 8).Y).Actions);
    // Bars lie one pixel row apart from y = 208, with 00 to 7F from x = 255 and 80 to FF from x =
    // 335. So 80 is at (335, 208) and 7F at (255, 208 + 127 = 335).
    EXPECT_EQ(Pixel(335, 208), clRed);
    EXPECT_EQ(Pixel(335 + 63, 208), clRed);
    // Drawing the steps changes the pen, so its colour must be put back for whoever uses the
    // canvas next.
    const TColor pen = Canvas.Pen.Color;
    State.DrawTrackActions(Canvas,
                           State.TrackPointer(ByteCell(0xF, 7).X, ByteCell(0xF, 7).Y).Actions);
    EXPECT_EQ(Pixel(335, 208), clNavy);
    EXPECT_EQ(Pixel(255, 335), clRed);
    EXPECT_EQ(Canvas.Pen.Color, pen);
}

TEST_F(TTrackingTest, CaptionSequence)
{
    State.Extended = true;
    // Needed only by the last step, where a byte cell with a count has to end the search before
    // the pair tables.
    State.ByteCounts[5] = 1;
    // Onto BothNeitherGrid (5, 2): captions in red.
    auto actions = State.TrackPointer(PairCell(0, 5, 2).X, PairCell(0, 5, 2).Y).Actions;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], TTrackAction::Captions(0, 5, 2, clRed));
    EXPECT_TRUE(State.CaptionShown[0]);
    // Staying on the cell removes and redraws them.
    actions = State.TrackPointer(PairCell(0, 5, 2).X, PairCell(0, 5, 2).Y).Actions;
    ASSERT_EQ(actions.size(), 2u);
    // Removing captions means drawing them again in the background colour, so the removal must
    // name the same table and cell as the drawing did.
    EXPECT_EQ(actions[0], TTrackAction::Captions(0, 5, 2, clBtnFace));
    EXPECT_EQ(actions[1], TTrackAction::Captions(0, 5, 2, clRed));
    // A diagonal cell of ClearSetGrid: removed, none drawn.
    actions = State.TrackPointer(PairCell(1, 1, 1).X, PairCell(1, 1, 1).Y).Actions;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], TTrackAction::Captions(0, 5, 2, clBtnFace));
    EXPECT_FALSE(State.CaptionShown[0]);
    // Onto AtLeastOneGrid (3, 6), then straight to a byte cell with a count: kept.
    State.TrackPointer(PairCell(3, 3, 6).X, PairCell(3, 3, 6).Y);
    actions = State.TrackPointer(ByteCell(5, 0).X, ByteCell(5, 0).Y).Actions;
    EXPECT_EQ(actions.size(), 1u); // only the marker
    EXPECT_TRUE(State.CaptionShown[3]);
    // The cell is remembered along with the flag, so that a later event can still remove these
    // captions.
    EXPECT_EQ(State.CaptionColumn, 3);
    EXPECT_EQ(State.CaptionRow, 6);
}

TEST_F(TTrackingTest, CaptionPixelsAppearAndVanish)
{
    State.Extended = true;
    Paint();
    // Painting writes texts of its own; without this they would come before the captions in the
    // log.
    Device.ClearLog();
    State.DrawTrackActions(Canvas,
                           State.TrackPointer(PairCell(0, 5, 2).X, PairCell(0, 5, 2).Y).Actions);
    std::vector<std::pair<int, int>> places;
    for (const auto& t : Device.Texts())
        places.emplace_back(t.Rect.Left, t.Rect.Top);
    // Left, right, above and below the table, whose 8 px cells start at (255, 40). Column 5 puts
    // the upper and lower captions at x = 255 + 5 * 8 = 295.
    EXPECT_EQ(places,
              (std::vector<std::pair<int, int>>{{247, 54}, {321, 54}, {295, 27}, {295, 105}}));
    EXPECT_EQ(Device.Texts()[0].Color, clRed);
    Device.ClearLog();
    // Moving onto nothing writes the same number of texts again, now in the background colour.
    State.DrawTrackActions(Canvas, State.TrackPointer(150, 395).Actions);
    ASSERT_EQ(Device.Texts().size(), 4u);
    EXPECT_EQ(Device.Texts()[0].Color, ButtonFace);
}

TEST_F(TTrackingTest, FormatBitPatternPutsTheSpaceAfterBitThree)
{
    EXPECT_EQ(State.FormatBitPattern(65), "0100 0001");
    EXPECT_EQ(State.FormatBitPattern(0), "0000 0000");
    EXPECT_EQ(State.FormatBitPattern(0xA5), "1010 0101");
}

} // namespace

namespace {

// The help file tells the text the path of an empty file gives, in its own
// words around it.
TEST_F(TStateTest, TheHelpQuotesTheTextOfAnEmptyFilesPath)
{
    Load({});
    const std::string said = State.TrackPointer(100, 15).LeftText;
    ASSERT_EQ(said, "This file contains 0 byte.");
    std::ifstream help(TOLVANE_HELP_SOURCE);
    ASSERT_TRUE(help) << TOLVANE_HELP_SOURCE;
    std::string text((std::istreambuf_iterator<char>(help)), std::istreambuf_iterator<char>());
    // A sentence may be wrapped in the help source, so line ends become spaces before the search.
    // The search can resume at the same position because the character there is no longer a line
    // end.
    for (std::size_t at = 0; (at = text.find_first_of("\n", at)) != std::string::npos;)
        text[at] = ' ';
    // The source is markup, where the quotation marks around the text are written as entities.
    EXPECT_NE(text.find("for an empty file it reads &quot;" + said + "&quot;"), std::string::npos);
    EXPECT_EQ(text.find("When the count is 0 the left status bar stays empty.</p>"),
              std::string::npos)
        << "the path of an empty file does give a text";
}

} // namespace
