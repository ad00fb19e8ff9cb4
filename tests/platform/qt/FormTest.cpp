// Forms on Qt: sizes, painting, the pointer, dialogs and description errors.
#include <QApplication>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/BitmapFaces.h"
#include "platform/qt/RasterDevice.h"
#include "tests/platform/qt/TestForm.h"

namespace {

// Checks a form against the real Qt widgets behind it. The fixture builds a fresh test form per
// test, and QtAccess reaches the window, surface, menu bar and control widgets so that both sides
// can be compared. Painting is checked in the canvas device and on the screen, with the event loop
// turned by hand to separate immediate effects from queued ones. The dialog and description tests
// run on the base fixture and build their own forms.
class FormTest : public TQtTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the form is built with Application as its owner.
        TQtTest::SetUp();
        Form = std::make_unique<TTestForm>(Application);
    }
    void TearDown() override
    {
        // Destroyed by hand before the base tears down. Left to the member, the form would live
        // until the fixture's destructor, which runs after TearDown.
        Form.reset();
        TQtTest::TearDown();
    }
    std::unique_ptr<TTestForm> Form;
};

constexpr TColor Face = 0xF0F0F0; // clBtnFace as the fixed palette resolves it

TEST_F(FormTest, OuterSizeCountsFrameCaptionAndMenuAndHoldsTheConstraints)
{
    // 247 x 402 client is 253 x 446 outside, held to 255..415 x 450..450.
    EXPECT_EQ(Form->Width(), 255);
    // The height is 402 + 44 = 446, raised to the minimum of 450, so the client grows to 450 - 44
    // = 406 rows. In the same way 253 becomes 255 and leaves 249 columns.
    EXPECT_EQ(Form->Height(), 450);
    EXPECT_EQ(Form->ClientWidth(), 249);
    EXPECT_EQ(Form->ClientHeight(), 406);
    EXPECT_EQ((QPoint(Form->Left(), Form->Top())), QPoint(284, 256));
    QWidget* surface = QtAccess::Surface(*Form);
    EXPECT_EQ(surface->size(), QSize(249, 406));
    EXPECT_EQ(QtAccess::SurfaceImage(*Form).size(), QSize(249, 406));

    struct TCase {
        int Width, Height, WantWidth, WantHeight;
    } cases[] = {
        {500, 500, 415, 450}, {100, 10, 255, 450}, {300, 450, 300, 450}, {415, 448, 415, 450}};
    // Each case goes through the same limits: 500 wide is cut to 415, 100 is raised to 255, and
    // any height ends at 450 because its minimum and maximum are equal.
    for (const TCase& c : cases) {
        Form->SetBounds(10, 20, c.Width, c.Height);
        EXPECT_EQ(Form->Width(), c.WantWidth) << c.Width;
        EXPECT_EQ(Form->Height(), c.WantHeight) << c.Height;
        EXPECT_EQ(surface->size(), QSize(c.WantWidth - 6, c.WantHeight - 44)) << c.Width;
        // The user cannot resize it: the window is fixed at what SetBounds gave.
        QWidget* window = QtAccess::Window(*Form);
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        // Qt's width leaves out the window frame while the form's Width counts it, hence the 6
        // pixels between them.
        EXPECT_EQ(window->width(), c.WantWidth - 6);
    }
    EXPECT_EQ(Form->ClientWidth(), 409); // the wide layout's client, after the last case
    // Holding the size to its limits must not shift the position: the corner stays where SetBounds
    // put it.
    EXPECT_EQ((QPoint(Form->Left(), Form->Top())), QPoint(10, 20));
}

TEST_F(FormTest, ControlsLieInsideTheClientAreaAndTheMenuBarAboveIt)
{
    QWidget* surface = QtAccess::Surface(*Form);
    QWidget* bar = QtAccess::Widget(*Form->LeftStatusBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), surface);
    // The bar ends at 383 + 19 = 402, the described client height, although the constraint made
    // the client 406 rows high. Growing the form leaves the controls where the description put
    // them.
    EXPECT_EQ(bar->geometry(), QRect(0, 383, 188, 19));
    QWidget* toolBar = QtAccess::Widget(*Form->Find<TToolBar>("ToolBar1"));
    EXPECT_EQ(toolBar->geometry(), QRect(0, 0, 60, 40));
    EXPECT_EQ(QtAccess::Widget(*Form->ToolButton2)->geometry(), QRect(28, 2, 23, 22));
    QMenuBar* menuBar = QtAccess::MenuBar(*Form);
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(surface->y(), menuBar->height());
    // Without this a bar of height 0 would satisfy the line above with the surface at the very
    // top.
    EXPECT_GT(menuBar->height(), 0);

    Form->RightStatusBar->SetBounds(352, 383, 59, 19);
    EXPECT_EQ(QtAccess::Widget(*Form->RightStatusBar)->geometry(), QRect(352, 383, 59, 19));
    Form->LeftStatusBar->SetBounds(0, 383, -2, 19); // a width the program computes below 0
    // The program must read back the negative width it set, while the widget is held at 0.
    EXPECT_EQ(Form->LeftStatusBar->Width(), -2);
    EXPECT_EQ(QtAccess::Widget(*Form->LeftStatusBar)->width(), 0);
}

TEST_F(FormTest, RepaintClearsRunsOnPaintAndShowsTheResult)
{
    ShowAndActivate(*Form);
    // A baseline and not a fixed number, since showing may paint more than once. Later checks
    // count from here.
    const int paintsAfterShow = Form->Paints;
    EXPECT_GE(paintsAfterShow, 1); // the first show paints

    Form->Canvas().Brush.Color = clPurple;
    Form->Canvas().FillRect({100, 100, 110, 110}); // gone with the next paint
    Form->OnPaintBody = [this] {
        Form->Canvas().Brush.Color = clRed;
        Form->Canvas().FillRect({10, 50, 20, 60});
    };
    // Repaint works synchronously: the count and the pixels below are checked with no turn of the
    // event loop in between.
    Form->Repaint();
    EXPECT_EQ(Form->Paints, paintsAfterShow + 1);
    TCanvasDevice* device = Form->Canvas().Device();
    EXPECT_EQ(device->PixelAt(10, 50), clRed);
    // Right and bottom edges are exclusive, so the square from (10, 50) to (20, 60) ends at pixel
    // (19, 59), and (20, 60) keeps the face colour.
    EXPECT_EQ(device->PixelAt(19, 59), clRed);
    EXPECT_EQ(device->PixelAt(20, 60), Face);
    EXPECT_EQ(device->PixelAt(100, 100), Face);
    // Shown before Repaint returned.
    EXPECT_EQ(OnScreen(*Form, QPoint(15, 55)), QColor(255, 0, 0));
    // The middle of the purple square drawn before Repaint, which must be gone from the screen as
    // well as from the device.
    EXPECT_EQ(OnScreen(*Form, QPoint(105, 105)), QColor(240, 240, 240));

    // Drawing outside a paint shows at once and stays; an expose blits it
    // without running OnPaint.
    Form->Canvas().Brush.Color = clNavy;
    Form->Canvas().FillRect({30, 70, 33, 73});
    EXPECT_EQ(device->PixelAt(30, 70), clNavy);
    // Qt's own repaint of the widget stands for an expose. The navy square has to survive it from
    // the stored picture, as OnPaintBody draws only the red one.
    QtAccess::Surface(*Form)->repaint();
    Form->Canvas().Pen.Color = clOlive;
    Form->Canvas().MoveTo(40, 80);
    Form->Canvas().LineTo(50, 80);
    // The line was drawn after the expose, so it needs an update of its own, which is delivered
    // here.
    QApplication::processEvents();
    EXPECT_EQ(OnScreen(*Form, QPoint(31, 71)), QColor(0, 0, 128));
    EXPECT_EQ(OnScreen(*Form, QPoint(45, 80)), QColor(128, 128, 0));
    EXPECT_EQ(Form->Paints, paintsAfterShow + 1);
}

TEST_F(FormTest, InvalidateAndSizeChangesPaintOnceAtTheNextTurn)
{
    // Uses up any paint still pending from construction, so that the baseline does not include it.
    QApplication::processEvents();
    const int before = Form->Paints;
    Form->Invalidate();
    Form->Invalidate();
    // Invalidate only queues. The two calls merge into one paint at the next turn.
    EXPECT_EQ(Form->Paints, before);
    QApplication::processEvents();
    EXPECT_EQ(Form->Paints, before + 1);

    Form->OnPaintBody = [this] {
        Form->Canvas().Brush.Color = clRed;
        // Columns 400 to 404 do not exist on the 249 pixel client. They appear only if the surface
        // has grown to 409 before OnPaint runs.
        Form->Canvas().FillRect({400, 10, 405, 15});
    };
    Form->SetBounds(Form->Left(), Form->Top(), 415, 448);
    EXPECT_EQ(Form->Paints, before + 1);
    QApplication::processEvents();
    EXPECT_EQ(Form->Paints, before + 2);
    EXPECT_EQ(Form->Canvas().Device()->PixelAt(402, 12), clRed); // drawn on the wider surface

    // The height of 448 is again held to 450, so the size is unchanged and only the position
    // differs.
    Form->SetBounds(0, 0, 415, 448); // a move alone does not paint
    QApplication::processEvents();
    EXPECT_EQ(Form->Paints, before + 2);
}

TEST_F(FormTest, PointerMovesAndDoubleClicksReachTheFormInClientPixelsOnlyOverTheSurface)
{
    ShowAndActivate(*Form);
    QWindow* window = QtAccess::Window(*Form)->windowHandle();
    QTest::mouseMove(window, InWindow(*Form, QPoint(120, 200)));
    QTest::mouseMove(window, InWindow(*Form, QPoint(121, 203)));
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(Form->Moves.empty());
    // Only the last move is compared, so additional moves on the way do not matter. The 0 is a
    // shift state with no button or key held.
    EXPECT_EQ(Form->Moves.back(), (TMouseMove{0, 121, 203}));

    // Over a status bar or the tool bar the form hears nothing.
    Form->Moves.clear();
    // The first two points lie in the left status bar (0 to 188 by 383 to 402), the third in the
    // tool bar (60 by 40).
    QTest::mouseMove(window, InWindow(*Form, QPoint(50, 390)));
    QTest::mouseMove(window, InWindow(*Form, QPoint(52, 391)));
    QTest::mouseMove(window, InWindow(*Form, QPoint(40, 20)));
    EXPECT_TRUE(Form->Moves.empty());

    // A held button is in the shift state.
    QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, InWindow(*Form, QPoint(70, 100)));
    QTest::mouseMove(window, InWindow(*Form, QPoint(72, 101)));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ShiftModifier,
                        InWindow(*Form, QPoint(72, 101)));
    ASSERT_FALSE(Form->Moves.empty());
    EXPECT_EQ(Form->Moves.back().X, 72);
    // Tests the one bit, because the Shift key held in this drag may set another.
    EXPECT_TRUE(Form->Moves.back().Shift & ssLeft);

    QTest::mouseDClick(window, Qt::LeftButton, {}, InWindow(*Form, QPoint(80, 150)));
    EXPECT_EQ(Form->Calls, std::vector<std::string>{"FormDblClick"});
    EXPECT_EQ(Form->Senders.back(), Form.get());
    QTest::mouseDClick(window, Qt::LeftButton, {}, InWindow(*Form, QPoint(200, 390)));
    QTest::mouseDClick(window, Qt::RightButton, {}, InWindow(*Form, QPoint(80, 150)));
    // Neither the double click in the status bar row nor the one with the right button added a
    // call.
    EXPECT_EQ(Form->Calls.size(), 1u);

    // Screen and client pixels convert through the surface.
    const TPoint screen = Form->ClientToScreen({121, 203});
    EXPECT_EQ(Form->ScreenToClient(screen), (TPoint{121, 203}));
    // The round trip alone would pass with any offset used both ways. Qt's own mapping pins the
    // absolute position.
    const QPoint global = QtAccess::Surface(*Form)->mapToGlobal(QPoint(121, 203));
    EXPECT_EQ((TPoint{global.x(), global.y()}), screen);
}

TEST_F(FormTest, CaptionIconAndCanvasFontComeFromTheDescription)
{
    QWidget* window = QtAccess::Window(*Form);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Test form"));
    EXPECT_FALSE(window->windowIcon().isNull());
    Form->SetCaption("Other");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Other"));
    EXPECT_EQ(Form->Canvas().Font.Name, "MS Sans Serif");
    EXPECT_EQ(Form->Canvas().Font.Height, -11);
    EXPECT_EQ(Form->Canvas().Brush.Color, clBtnFace);
    // Controls use the 11 px sans-serif the windows were laid out for, the
    // face the canvas draws "MS Sans Serif" with: the bitmap face itself
    // where it is installed, else the outline face of its widths.
    const QFont font = QtAccess::Widget(*Form->LeftStatusBar)->font();
    EXPECT_EQ(font.pixelSize(), 11);
    // QFontInfo gives the family Qt really resolved, whereas QFont only repeats what was asked
    // for. The expected name therefore depends on whether the bitmap faces could be registered.
    EXPECT_EQ(QFontInfo(font).family(), RegisterBitmapFaces() ? QStringLiteral("MS Sans Serif")
                                                              : QStringLiteral("Liberation Sans"));
    EXPECT_EQ(font.families(), TRasterDevice::ToQFont({TFontFamily::Sans, 11}).families());
}

// ---- A dialog like the About box (TDialogForm, TestForm.h) ------------

TEST_F(TQtTest, DialogFormHasNoMenuRowAndItsControlsNestInThePanel)
{
    TDialogForm dialog(Application);
    EXPECT_EQ(dialog.Width(), 324);
    EXPECT_EQ(dialog.Height(), 192); // 167 + 2 * 3 + 19, no menu
    EXPECT_EQ(dialog.ClientHeight(), 167);
    EXPECT_EQ(QtAccess::MenuBar(dialog), nullptr);

    QWidget* panel = QtAccess::Widget(*dialog.Find<TPanel>("Panel1"));
    auto* comments = dialog.Find<TLabel>("Comments");
    auto* product = dialog.Find<TLabel>("ProductName");
    EXPECT_EQ(QtAccess::Widget(*comments)->parentWidget(), panel);
    // Qt positions are relative to the parent, so (8, 80) counts from the panel's corner and not
    // from the client's.
    EXPECT_EQ(QtAccess::Widget(*comments)->pos(), QPoint(8, 80));
    // Labels size themselves: the wrapped one to more than one line.
    EXPECT_EQ(comments->Width(), 271);
    // The width stays at 271, so wrapping shows up as a height above that of one line.
    EXPECT_GT(comments->Height(), QtAccess::Widget(*comments)->fontMetrics().height());
    EXPECT_GT(product->Width(), 0);
    EXPECT_EQ(QtAccess::Widget(*product)->size(), QSize(product->Width(), product->Height()));
}

TEST_F(TQtTest, ShowModalRunsUntilTheDefaultButtonOrCloseAndHidesTheForm)
{
    TDialogForm dialog(Application);
    auto* button = qobject_cast<QPushButton*>(QtAccess::Widget(*dialog.Find<TButton>("OKButton")));
    ASSERT_NE(button, nullptr);
    QWidget* window = QtAccess::Window(dialog);

    bool wasModal = false;
    // Queued before the call because ShowModal blocks. The timer fires once the modal loop runs,
    // and wasModal has to be taken there, since the form is hidden again on return.
    QTimer::singleShot(0, window, [&] {
        wasModal = window->isVisible() && window->isModal();
        QTest::keyClick(window, Qt::Key_Return); // Enter presses the default button
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(dialog.Visible());

    // Again, the same box; Close gives mrCancel, and so does the close button.
    QTimer::singleShot(0, window, [&] { dialog.Close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    QTimer::singleShot(0, window, [&] { window->close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    // After two cancelled runs the button must still give mrOk, so no earlier result may stick.
    QTimer::singleShot(0, window, [&] { button->click(); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.Visible());

    // The seam replaces the loop.
    TestSeams().ShowModal = [](TForm& form) { return form.Visible() ? -1 : 7; };
    // The 7 also proves that the form is not yet visible when the seam is called, as it would
    // return -1 otherwise. The result is stored in ModalResult too.
    EXPECT_EQ(dialog.ShowModal(), 7);
    EXPECT_EQ(dialog.ModalResult, 7);
}

// ---- Description errors ------------------------------------------------

class TBrokenForm : public TForm {
public:
    TBrokenForm(TComponent* owner, const TFormDesc& description, const TMethodTable& methods)
        : TForm(owner)
    {
        // A throw here leaves the constructor, so C++ destroys the TForm base and the object never
        // comes to exist. The check after the loop relies on that base removing itself from
        // Application.
        ApplyDescription(description, methods);
    }
};

TEST_F(TQtTest, DescriptionMistakesThrowAndNameWhatIsWrong)
{
    TMethodTable methods;
    // A method that does exist, so that the TAction case fails for its missing action list and not
    // for an unknown handler.
    methods.Notify["Known"] = [](TObject*) {};
    struct TCase {
        TFormDesc Description;
        // Text the message must contain: the wrong name itself where there is one, otherwise words
        // for what was expected, such as "image list" where Images names a component of another
        // type.
        const char* Named;
    } cases[] = {
        {{"F", "T", {{"Captoin", "x"}}, {}}, "Captoin"},
        {{"F", "T", {{"ClientWidth", "wide"}}, {}}, "ClientWidth"},
        {{"F", "T", {{"BorderStyle", "bsSizable"}}, {}}, "bsSizable"},
        {{"F", "T", {{"OnPaint", "Missing"}}, {}}, "Missing"},
        {{"F", "T", {{"Menu", "Nothing"}}, {}}, "Nothing"},
        {{"F", "T", {}, {{"TStatusBarr", "Bar", "", {}}}}, "TStatusBarr"},
        {{"F", "T", {}, {{"TStatusBar", "Bar", "", {{"AutoHnt", true}}}}}, "AutoHnt"},
        {{"F", "T", {}, {{"TStatusBar", "Bar", "", {}}, {"TLabel", "Bar", "", {}}}}, "Bar"},
        {{"F", "T", {}, {{"TToolButton", "B", "", {}}}}, "tool bar"},
        {{"F", "T", {}, {{"TMenuItem", "I", "Nowhere", {}}}}, "Nowhere"},
        {{"F", "T", {}, {{"TAction", "A", "", {{"OnExecute", "Known"}}}}}, "action list"},
        {{"F", "T", {}, {{"TActionList", "L", "", {{"Images", "L"}}}}}, "image list"},
        {{"F",
          "T",
          {},
          {{"TActionList", "L", "", {}}, {"TAction", "A", "L", {{"ShortCut", 16384L + 0xFF}}}}},
         "shortcut"},
        {{"F", "T", {}, {{"TImageList", "I", "", {{"Image1x", TestPng(0)}}}}}, "Image1x"},
        {{"F",
          "T",
          {},
          {{"TImage",
            "I",
            "",
            {{"Picture", TBytes{reinterpret_cast<const unsigned char*>("junk"), 4}}}}}},
         "picture"},
        {{"F", "T", {}, {{"TPanel", "P", "Q", {}}, {"TPanel", "Q", "P", {}}}}, "cycle"},
    };
    for (const TCase& c : cases) {
        try {
            TBrokenForm form(Application, c.Description, methods);
            // Not fatal, so the remaining cases still run and one pass reports every description
            // that was wrongly accepted.
            ADD_FAILURE() << "no exception for " << c.Named;
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find(c.Named), std::string::npos) << error.Message();
        }
    }
    // Nothing of the broken forms is left behind.
    for (TComponent* component : Application->Components())
        EXPECT_EQ(dynamic_cast<TBrokenForm*>(component), nullptr);
}

} // namespace
