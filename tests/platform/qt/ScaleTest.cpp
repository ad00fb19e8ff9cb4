// A form's surface on screens with a scale factor, as the window shows it.
// The suite runs once as it is (scale 1) and, through TOLVANE_TEST_SCALE,
// again at QT_SCALE_FACTOR 1.5 and 2 on an offscreen screen of 1920 x 1080
// device pixels, and with "screens" on two offscreen screens side by side
// whose device pixel ratios are 1 and 2.
#include <QApplication>
#include <QFontInfo>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/Canvas.h"
#include "platform/Peers.h"
#include "platform/recording/RecordingDevice.h"
#include "tests/platform/qt/TestForm.h"

namespace {

// Runs before main, so before the application reads its environment.
const bool ScaleSet = [] {
    const char* scale = std::getenv("TOLVANE_TEST_SCALE");
    if (!scale || !*scale)
        return false;
    if (std::strcmp(scale, "screens") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TOLVANE_TEST_CONFIGS "/TwoScreens.json",
               1);
        return false;
    }
    setenv("QT_SCALE_FACTOR", scale, 1);
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TOLVANE_TEST_CONFIGS "/WideScreen.json", 1);
    return true;
}();

constexpr TColor Face = 0xF0F0F0;

TColor ColorOf(QRgb rgb)
{
    return static_cast<TColor>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

int Floor(double scale, int v)
{
    return static_cast<int>(std::floor(scale * v));
}

// The program's shapes in the part of the client that no control covers
// (below the tool bar, above the status bars), and a label.
void DrawShapes(TCanvas& canvas)
{
    canvas.Brush.Color = clBlack;
    canvas.FillRect({22, 40, 36, 61}); // the corner square
    for (int x = 35; x <= 35 + 16 * 13; x += 13) {
        canvas.MoveTo(x, 60);
        canvas.LineTo(x, 381);
    }
    for (int y = 60; y <= 380; y += 20) {
        canvas.MoveTo(35, y);
        canvas.LineTo(244, y);
    }
    canvas.Brush.Color = clPurple;
    canvas.FillRect({36, 81, 48, 100}); // a cell
    canvas.Brush.Color = clRed;
    canvas.FrameRect({48, 100, 62, 121}); // a framed cell
    canvas.Brush.Color = clOlive;
    canvas.FillRect({5, 60, 18, 380}); // the bit column
}

class ScaleTest : public TQtTest {
protected:
    void SetUp() override
    {
        TQtTest::SetUp();
        Form = std::make_unique<TTestForm>(Application);
        Form->OnPaintBody = [this] { DrawShapes(Form->Canvas()); };
        ShowAndActivate(*Form);
        Scale = QtAccess::Window(*Form)->devicePixelRatioF();
    }
    void TearDown() override
    {
        Form.reset();
        TQtTest::TearDown();
    }

    // The window as it paints itself, in device pixels, and where the
    // client's first device pixel lies in it. (The offscreen screen's own
    // grab takes a client-sized corner of the device picture at a scale, so
    // the window is rendered through its paint events, as for the screen.)
    QImage Shown() const { return QtAccess::Window(*Form)->grab().toImage(); }
    QPoint ClientOrigin() const
    {
        const QPoint logical =
            QtAccess::Surface(*Form)->mapTo(QtAccess::Window(*Form), QPoint(0, 0));
        return {static_cast<int>(std::lround(Scale * logical.x())),
                static_cast<int>(std::lround(Scale * logical.y()))};
    }

    std::unique_ptr<TTestForm> Form;
    double Scale = 1;
};

TEST_F(ScaleTest, TheWindowShowsEveryClientPixelOnTheDevicePixelsTheRuleGivesIt)
{
    if (ScaleSet) {
        EXPECT_EQ(Scale, std::atof(std::getenv("TOLVANE_TEST_SCALE")));
    }
    // The same shapes in client pixels, painted by the recording device: the oracle.
    TRecordingDevice expected(Form->ClientWidth(), Form->ClientHeight(), Face);
    TCanvas oracle(&expected);
    DrawShapes(oracle);

    const QImage surface = QtAccess::SurfaceImage(*Form);
    EXPECT_EQ(surface.width(), static_cast<int>(std::ceil(Scale * Form->ClientWidth())));
    EXPECT_EQ(surface.height(), static_cast<int>(std::ceil(Scale * Form->ClientHeight())));
    const QImage shown = Shown();
    const QPoint origin = ClientOrigin();
    // Rows 40 to 382: below the tool bar, above the status bars; all columns.
    int wrong = 0;
    std::set<TColor> colours;
    for (int cy = 40; cy < 383; ++cy)
        for (int cx = 0; cx < Form->ClientWidth(); ++cx)
            for (int y = Floor(Scale, cy); y < Floor(Scale, cy + 1); ++y)
                for (int x = Floor(Scale, cx); x < Floor(Scale, cx + 1); ++x) {
                    const TColor want = expected.PixelAt(cx, cy);
                    const TColor got = ColorOf(shown.pixel(origin + QPoint(x, y)));
                    const TColor kept = ColorOf(surface.pixel(x, y));
                    colours.insert(got);
                    if ((got != want || kept != want) && wrong++ < 5)
                        ADD_FAILURE() << "client (" << cx << ", " << cy << "), device (" << x
                                      << ", " << y << "): shown " << std::hex << got << ", surface "
                                      << kept << ", not " << want;
                }
    EXPECT_EQ(wrong, 0);
    // Fills and lines only: no colour in between.
    EXPECT_EQ(colours, (std::set<TColor>{Face, clBlack, clPurple, clRed, clOlive}));
}

TEST_F(ScaleTest, AtScaleTwoTheCornerSquareAGridLineAndACellAreTwoByTwoBlocksInTheWindow)
{
    if (Scale != 2.0)
        GTEST_SKIP() << "runs at scale 2";
    const QImage shown = Shown();
    const QPoint origin = ClientOrigin();
    struct TCase {
        const char* What;
        TRect Client;
        TColor Color, Around; // its colour, and that of the pixels beside its first row
    } cases[] = {
        {"corner square", {22, 40, 36, 61}, clBlack, Face},
        {"grid line", {100, 81, 101, 100}, clBlack, Face},
        {"cell", {36, 81, 48, 100}, clPurple, clBlack},
    };
    for (const TCase& c : cases) {
        for (int y = 2 * c.Client.Top; y < 2 * c.Client.Bottom; ++y)
            for (int x = 2 * c.Client.Left; x < 2 * c.Client.Right; ++x)
                ASSERT_EQ(ColorOf(shown.pixel(origin + QPoint(x, y))), c.Color)
                    << c.What << " at device (" << x << ", " << y << ")";
        const int row = 2 * c.Client.Top + 1;
        EXPECT_EQ(ColorOf(shown.pixel(origin + QPoint(2 * c.Client.Left - 1, row))), c.Around)
            << c.What;
        EXPECT_EQ(ColorOf(shown.pixel(origin + QPoint(2 * c.Client.Right, row))), c.Around)
            << c.What;
    }
}

TEST_F(ScaleTest, LabelsAreRenderedAtTheDeviceSize)
{
    Form->OnPaintBody = [this] {
        Form->Canvas().Brush.Color = clBtnFace;
        Form->Canvas().Font.Color = clBlack;
        Form->Canvas().TextOut(70, 5, "0123456789ABCDEF");
    };
    Form->Repaint();
    const QImage shown = Shown();
    const QPoint origin = ClientOrigin();
    const TSize extent = Form->Canvas().TextExtent("0123456789ABCDEF");
    // Ink that only a rendering at the device size has: at a scale above 1,
    // device pixels of one client pixel that differ from each other.
    int ink = 0, split = 0;
    for (int cy = 5; cy < 5 + extent.Height; ++cy)
        for (int cx = 70; cx < 70 + extent.Width; ++cx) {
            std::set<TColor> block;
            for (int y = Floor(Scale, cy); y < Floor(Scale, cy + 1); ++y)
                for (int x = Floor(Scale, cx); x < Floor(Scale, cx + 1); ++x)
                    block.insert(ColorOf(shown.pixel(origin + QPoint(x, y))));
            ink += block != std::set<TColor>{Face};
            split += block.size() > 1;
        }
    EXPECT_GT(ink, 20);
    if (Scale >= 2) {
        EXPECT_GT(split, 20);
    }
}

TEST_F(ScaleTest, TheWindowOpensWhollyOnItsScreen)
{
    QWidget* window = QtAccess::Window(*Form);
    const QRect area = window->screen()->availableGeometry();
    // The real window's outer size, its frame included, at its position.
    ASSERT_LE(Form->Height(), area.height()) << "a screen too small for the test";
    const TSize outer = Form->FormPeer().OuterSize();
    EXPECT_TRUE(area.contains(QRect(Form->Left(), Form->Top(), outer.Width, outer.Height)));
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    Form.reset();

    // Positions partly or wholly off the screen are brought onto it; one
    // that fits is kept.
    const int right = area.x() + area.width(), bottom = area.y() + area.height();
    struct TCase {
        int Left, Top;
        bool Kept;
    } cases[] = {{right - 100, bottom - 100, false},
                 {-300, -200, false},
                 {right + 50, 10, false},
                 {area.x() + 10, area.y() + 20, true}};
    for (const TCase& c : cases) {
        TTestForm form(Application);
        form.SetBounds(c.Left, c.Top, form.Width(), form.Height());
        ShowAndActivate(form);
        // Wholly on one screen: the one it was placed on, or the nearest.
        QWidget* shown = QtAccess::Window(form);
        EXPECT_TRUE(shown->screen()->availableGeometry().contains(shown->frameGeometry()))
            << "from " << c.Left << ", " << c.Top;
        if (c.Kept) {
            EXPECT_EQ(shown->pos(), QPoint(c.Left, c.Top));
        }
    }
}

TEST_F(ScaleTest, OnAScreenOfAnotherScaleTheSurfaceTakesItsDevicePixelsAndIsPaintedAnew)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* other = nullptr;
    for (QScreen* screen : screens)
        if (screen->devicePixelRatio() != Scale)
            other = screen;
    if (!other)
        GTEST_SKIP() << "needs screens of two scales";
    const int paints = Form->Paints;
    QWidget* window = QtAccess::Window(*Form);
    window->windowHandle()->setScreen(other);
    window->move(other->geometry().topLeft() + QPoint(20, 20));
    QApplication::processEvents();
    QApplication::processEvents();
    const double scale = other->devicePixelRatio();
    ASSERT_EQ(window->devicePixelRatioF(), scale);
    const QImage surface = QtAccess::SurfaceImage(*Form);
    EXPECT_EQ(surface.size(), QSize(static_cast<int>(std::ceil(scale * Form->ClientWidth())),
                                    static_cast<int>(std::ceil(scale * Form->ClientHeight()))));
    EXPECT_GT(Form->Paints, paints);
    // The corner square on its new device pixels, and the face around it.
    for (int y = Floor(scale, 40); y < Floor(scale, 61); ++y)
        for (int x = Floor(scale, 22); x < Floor(scale, 36); ++x)
            ASSERT_EQ(ColorOf(surface.pixel(x, y)), clBlack) << x << ", " << y;
    EXPECT_EQ(ColorOf(surface.pixel(Floor(scale, 22) - 1, Floor(scale, 50))), Face);
    EXPECT_EQ(ColorOf(surface.pixel(Floor(scale, 36), Floor(scale, 45))), Face);
    const QImage shown = Shown();
    EXPECT_EQ(ColorOf(shown.pixel(ClientOrigin() + QPoint(Floor(scale, 30), Floor(scale, 50)))),
              clBlack);
    // The controls leave the bitmap face, which has no size for this scale,
    // and the surface moves to the menu bar's new height.
    const QFont controls = QtAccess::Widget(*Form->LeftStatusBar)->font();
    EXPECT_NE(QFontInfo(controls).family(), QStringLiteral("MS Sans Serif"));
    const QMenuBar* menu = QtAccess::MenuBar(*Form);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(QtAccess::Surface(*Form)->y(), menu->height());
    EXPECT_EQ(menu->height(), menu->heightForWidth(Form->ClientWidth()));
    EXPECT_EQ(window->height(), Form->ClientHeight() + menu->height());
}

} // namespace

namespace {

// The pointer at every device pixel of a stretch of row and column: the form
// is told the client pixel drawn there, and a double click there sees the same.
TEST_F(ScaleTest, ThePointerIsThePixelDrawnOnTheDevicePixelUnderIt)
{
    QWidget* surface = QtAccess::Surface(*Form);
    TPoint clicked{-1, -1};
    Form->OnDblClick = [&](TObject*) {
        TPoint point;
        ASSERT_TRUE(GetCursorPos(&point));
        clicked = Form->ScreenToClient(point);
    };
    const auto covers = [&](int client, int device) {
        return Floor(Scale, client) <= device && device < Floor(Scale, client + 1);
    };
    for (int d = Floor(Scale, 30); d < Floor(Scale, 60); ++d) {
        // Qt gives a native device position divided by the scale.
        const QPointF position(d / Scale, (d + 7) / Scale);
        QMouseEvent move(QEvent::MouseMove, position, surface->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        ASSERT_FALSE(Form->Moves.empty());
        const TMouseMove last = Form->Moves.back();
        EXPECT_TRUE(covers(last.X, d)) << "device column " << d << " reported as " << last.X;
        EXPECT_TRUE(covers(last.Y, d + 7)) << "device row " << d + 7 << " reported as " << last.Y;

        QMouseEvent click(QEvent::MouseButtonDblClick, position, surface->mapToGlobal(position),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &click);
        EXPECT_EQ(clicked.X, last.X) << "device column " << d;
        EXPECT_EQ(clicked.Y, last.Y) << "device row " << d + 7;
    }
}

} // namespace
