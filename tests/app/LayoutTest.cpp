// The layout values InitLayout fixes and the arithmetic of the layout switch,
// decided by the state alone.
#include "tests/app/StateFixture.h"

namespace {

using TLayoutTest = TStateTest;

// The fixture's State is read as it stands, with no switch or paint before it. The later tests
// start from this standard layout, so a changed value here shifts their expected numbers too.
TEST_F(TLayoutTest, InitLayoutFixesEveryLayoutValueAtOnce)
{
    EXPECT_EQ(State.BitMasks(), StandardBitMasks);
    EXPECT_EQ(State.HistogramTop(), 208); // known before any pointer event
    EXPECT_EQ(State.StandardWidth(), 255);
    EXPECT_EQ(State.ExtendedWidth(), 415);
    EXPECT_EQ(State.LayoutHeight(), 448);
    EXPECT_EQ(State.StatusSplit(), 188);
    // The standard width less 51: 255 - 51 = 204.
    EXPECT_EQ(State.PathWidth, 204);
    EXPECT_EQ(State.BitColumnLeft(), 7);
    EXPECT_EQ(State.BarMaxLength(), 64);
    EXPECT_EQ(State.BarColor(), clNavy);
    EXPECT_EQ(State.MarkerColor(), clRed);
    EXPECT_FALSE(State.Extended);
}

// The main window's constraints: 255 to 415 wide, 450 high.
const TSizeConstraints WindowConstraints{255, 415, 450, 450};

// Each switch toggles the layout and works from the bar bounds passed in. Going to the extended
// layout widens the right bar by 2 and keeps its right edge at 409, so the left bar gives up the
// room: 409 - 59 = 350, less a gap of 2, is 348. Going back keeps the right bar's width.
TEST_F(TLayoutTest, SwitchesMoveTheStatusBarsAndSetThePathWidth)
{
    TBounds left{0, 383, 188, 19}, right{190, 383, 57, 19};
    struct TStep {
        bool Extended;
        int WindowWidth, WindowHeight;
        TBounds Left, Right;
        int PathWidth;
        const char* Caption;
    } steps[] = {
        {true, 415, 448, {0, 383, 348, 19}, {350, 383, 59, 19}, 364, "Standard(S)"},
        {false, 255, 448, {0, 383, 188, 19}, {190, 383, 59, 19}, 204, "Extension(E)"},
        // The right bar keeps the two pixels it gained, and gains two more.
        {true, 415, 448, {0, 383, 346, 19}, {348, 383, 61, 19}, 364, "Standard(S)"},
        {false, 255, 448, {0, 383, 188, 19}, {190, 383, 61, 19}, 204, "Extension(E)"},
    };
    int n = 0;
    for (const TStep& step : steps) {
        const TLayoutSwitch next = State.SwitchLayout(left, right, WindowConstraints);
        EXPECT_EQ(State.Extended, step.Extended) << n;
        EXPECT_EQ(next.WindowWidth, step.WindowWidth) << n;
        // The height stays 448 although the constraints' minimum is 450: the switch returns the
        // size asked for, not the constrained one.
        EXPECT_EQ(next.WindowHeight, step.WindowHeight) << n;
        EXPECT_EQ(next.LeftBar, step.Left) << n;
        EXPECT_EQ(next.RightBar, step.Right) << n;
        EXPECT_EQ(State.PathWidth, step.PathWidth) << n;
        EXPECT_EQ(next.Caption, step.Caption) << n;
        // The next step must start from these bounds, or the right bar's growth would not add up.
        left = next.LeftBar;
        right = next.RightBar;
        ++n;
    }
}

// The path width comes from the constrained width, 255, so it is 204 and not 240 - 51 = 189.
TEST_F(TLayoutTest, TheStandardPathWidthFollowsTheWidthTheConstraintsGive)
{
    TTolvaneState state;
    state.InitLayout(240, 450, 188); // a standard width below the minimum
    const TBounds left{0, 383, 188, 19}, right{190, 383, 57, 19};
    state.SwitchLayout(left, right, WindowConstraints);
    const TLayoutSwitch back = state.SwitchLayout(left, right, WindowConstraints);
    EXPECT_EQ(back.WindowWidth, 240);     // asked for
    EXPECT_EQ(state.PathWidth, 255 - 51); // as the window comes out
}

TEST_F(TLayoutTest, ManySwitchesTakeTheLeftBarBelowZeroWidth)
{
    TBounds left{0, 383, 188, 19}, right{190, 383, 57, 19};
    // An odd count, 353, ends in the extended layout after 177 switches into it. Each takes 2 from
    // the left bar, so its width is 350 - 354 = -4, with no clamp at zero.
    for (int k = 1; k <= 177 * 2 - 1; ++k) {
        const TLayoutSwitch next = State.SwitchLayout(left, right, WindowConstraints);
        left = next.LeftBar;
        right = next.RightBar;
    }
    EXPECT_TRUE(State.Extended);
    EXPECT_EQ(left.Width, 350 - 2 * 177);
    EXPECT_EQ(right.Left + right.Width, 409);
}

TEST_F(TLayoutTest, DoubleClickReturnsItsStepsAndDrawsNothingItself)
{
    Load({0x80, 0x01});
    Paint();
    // Drops what Paint logged, so the empty checks below see only the double clicks.
    Device.ClearLog();
    // Bit 0 is the top bit, mask 0x80, so the selected values run from 0x80 (column 0, row 8) to
    // 0xFF (column 15, row 15).
    const TDoubleClickResult select = State.DoubleClickAt(11, 80); // bit 0
    EXPECT_TRUE(Device.Primitives().empty());
    EXPECT_EQ(select.What, TDoubleClick::SelectionChanged);
    // The criterion cell, then the 128 values with bit 0 set, in value order.
    ASSERT_EQ(select.Actions.size(), 129u);
    EXPECT_EQ(select.Actions[0], TTrackAction::Cell(gdBitGrid, 0, 0, clRed));
    EXPECT_EQ(select.Actions[1], TTrackAction::Cell(gdByteGrid, 0, 8, clRed));
    EXPECT_EQ(select.Actions[128], TTrackAction::Cell(gdByteGrid, 15, 15, clRed));

    const TDoubleClickResult again = State.DoubleClickAt(11, 80); // the same cell: ends it
    ASSERT_EQ(again.Actions.size(), 129u);
    EXPECT_EQ(again.Actions[0], TTrackAction::Cell(gdBitGrid, 0, 0, clOlive));
    EXPECT_EQ(again.Actions[1], TTrackAction::Cell(gdByteGrid, 0, 8, clPurple)); // 0x80 occurs
    EXPECT_EQ(again.Actions[2], TTrackAction::Cell(gdByteGrid, 1, 8, clWhite));
    EXPECT_FALSE(State.SelectionShown);
    EXPECT_TRUE(Device.Primitives().empty());

    EXPECT_EQ(State.DoubleClickAt(100, 15).What, TDoubleClick::CopyPath);
    EXPECT_TRUE(State.DoubleClickAt(100, 15).Actions.empty());
}

} // namespace
