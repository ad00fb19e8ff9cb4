// The main window stays wholly on its screen's work area when a layout
// switch or its first show would put it partly off: it moves left, then up,
// just far enough, and otherwise stays where it was put. On Qt this runs at
// a scale factor of 2 on an offscreen screen of 1280 x 1024 device pixels;
// on Win32 on the screen Wine gives, and on a Wine desktop of 640 x 512
// (tests/win32/on-screen-at-scale2.py).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "ContractSide.h"
#include "app/Tolvane.h"
#include "platform/Peers.h"

namespace {

#ifdef TOLVANE_TEST_SCREEN
// Runs before main, so before the application reads its environment.
const bool ScreenSet = [] {
    setenv("QT_SCALE_FACTOR", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TOLVANE_TEST_SCREEN, 1);
    return true;
}();
#endif

// Handles events until the condition holds, a minute at most.
bool Eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Application->ProcessMessages();
    }
    Application->ProcessMessages();
    return condition();
}

struct TOuter {
    TRect Area;
    int Left, Top, Right, Bottom;
};

TOuter OuterOf(const TForm& form)
{
    const TSize size = form.FormPeer().OuterSize();
    const int width = size.Width > 0 ? size.Width : form.Width();
    const int height = size.Height > 0 ? size.Height : form.Height();
    return {form.FormPeer().ScreenArea(), form.Left(), form.Top(), form.Left() + width,
            form.Top() + height};
}

TEST(WindowOnScreen, ALayoutSwitchNearTheRightEdgeMovesItLeftJustEnough)
{
    auto form = std::make_unique<TTolvaneForm>(Application);
    TBackendSide::Show(*form);
    const TOuter shown = OuterOf(*form);
    const TRect area = shown.Area;
    // In the test's report, for a runner that sets the screen.
    RecordProperty("WorkAreaWidth", area.Width());
    RecordProperty("WorkAreaHeight", area.Height());
    // Near the right edge, 10 pixels left of it, and below the top.
    const int left = area.Right - (shown.Right - shown.Left) - 10, top = area.Top + 20;
    form->SetBounds(left, top, form->Width(), form->Height());
    ASSERT_TRUE(Eventually([&] { return form->Left() == left && form->Top() == top; }))
        << "the window never reached " << left << "," << top;

    form->ExtensionClick(form->Extension);
    ASSERT_TRUE(form->Extended);
    EXPECT_TRUE(Eventually([&] { return OuterOf(*form).Right == area.Right; }))
        << "extended layout: right edge at " << OuterOf(*form).Right << ", area's at "
        << area.Right;
    const TOuter extended = OuterOf(*form);
    EXPECT_LT(extended.Left, left);
    EXPECT_EQ(extended.Top, top) << "it moves left only";

    // Back in the smaller layout, it stays where it was moved to.
    form->ExtensionClick(form->Extension);
    ASSERT_FALSE(form->Extended);
    Eventually([&] { return form->Width() < extended.Right - extended.Left; });
    EXPECT_EQ(form->Left(), extended.Left);
    EXPECT_EQ(form->Top(), top);
}

TEST(WindowOnScreen, TheFirstShowBringsItOnTheScreenAndALargerOneKeepsItsTopLeftOnIt)
{
    TForm form(Application);
    const TRect area = form.FormPeer().ScreenArea();
    struct TCase {
        const char* name;
        int left, top, width, height;
        // Where its outer top-left lands: -1 for the area's right or bottom
        // edge less its outer size.
        int expectLeft, expectTop;
    };
    const int areaWidth = area.Right - area.Left, areaHeight = area.Bottom - area.Top;
    const TCase cases[] = {
        {"past the bottom right", area.Right - 50, area.Bottom - 40, 300, 200, -1, -1},
        {"past the right only", area.Right - 50, area.Top + 30, 300, 200, -1, area.Top + 30},
        {"larger than the area", area.Left + 30, area.Top + 40, areaWidth + 200, areaHeight + 100,
         area.Left, area.Top},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        form.Hide();
        form.SetBounds(c.left, c.top, c.width, c.height);
        TBackendSide::Show(form);
        const TOuter outer = OuterOf(form);
        EXPECT_EQ(outer.Left, c.expectLeft >= 0 ? c.expectLeft : outer.Left)
            << "left " << outer.Left;
        EXPECT_EQ(outer.Top, c.expectTop >= 0 ? c.expectTop : outer.Top) << "top " << outer.Top;
        if (c.expectLeft < 0) {
            EXPECT_EQ(outer.Right, area.Right);
        }
        if (c.expectTop < 0) {
            EXPECT_EQ(outer.Bottom, area.Bottom);
        }
    }
}

} // namespace
