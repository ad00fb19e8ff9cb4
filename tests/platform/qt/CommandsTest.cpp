// Menus, actions, shortcuts, tool buttons and hints, and exceptions that
// escape their handlers.
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <utility>

#include "tests/platform/qt/TestForm.h"

namespace {

// Gives each test a fresh TTestForm. The form is made after the base set-up, which has to come
// first, and is destroyed before the base tear-down, so that it never outlives what the base
// provides.
class CommandsTest : public TQtTest {
protected:
    void SetUp() override
    {
        TQtTest::SetUp();
        Form = std::make_unique<TTestForm>(Application);
    }
    void TearDown() override
    {
        Form.reset();
        TQtTest::TearDown();
    }
    // The result of Find is dereferenced unchecked, so the name must be that of a menu item in the
    // form's description.
    QAction* ActionOf(const char* item) { return QtAccess::Action(*Form->Find<TMenuItem>(item)); }
    std::unique_ptr<TTestForm> Form;
};

TEST_F(CommandsTest, MenuShowsCaptionsShortcutsAndImagesTakenFromActionsUnlessSetOnTheItem)
{
    QMenuBar* menuBar = QtAccess::MenuBar(*Form);
    QStringList titles;
    for (QAction* action : menuBar->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"File(&F)", "Extension(&E)"}));
    // OpenItem, the separator N1 and HelpItem.
    EXPECT_EQ(ActionOf("File1")->menu()->actions().size(), 3);

    QAction* open = ActionOf("OpenItem");
    EXPECT_EQ(open->text(), QStringLiteral("Open(&O)..."));
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // OpenAction has image index 0, which is a real image and must not be taken for none.
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_TRUE(ActionOf("N1")->isSeparator());
    QAction* help = ActionOf("HelpItem");
    EXPECT_EQ(help->text(), QStringLiteral("Show help(&H)")); // not the action's "Help"
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    // HelpAction sets no image index, so there is nothing to take over.
    EXPECT_TRUE(help->icon().isNull());
    EXPECT_EQ(open->statusTip(), QStringLiteral("Open File"));
    EXPECT_EQ(help->statusTip(), QStringLiteral("Show Help.")); // the action's, the item has none
}

TEST_F(CommandsTest, ShortcutsRunTheirActionsWindowWide)
{
    ShowAndActivate(*Form);
    QWidget* window = QtAccess::Window(*Form);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier); // on a menu item via its action
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier); // the item's own key
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier); // on no menu item
    // The same key again, sent to the drawing surface instead of the window, must reach the action
    // too.
    QTest::keyClick(QtAccess::Surface(*Form), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Form->Calls, (std::vector<std::string>{"OpenExecute", "HelpExecute", "ResetExecute",
                                                     "OpenExecute"}));
    // An action runs with itself as sender.
    EXPECT_EQ(Form->Senders[0], Form->Find<TAction>("OpenAction"));
}

TEST_F(CommandsTest, TopLevelItemWithoutSubItemsIsClickableInTheMenuBarAndFollowsItsCaption)
{
    ShowAndActivate(*Form);
    QMenuBar* menuBar = QtAccess::MenuBar(*Form);
    QAction* extension = QtAccess::Action(*Form->Extension);
    // With a submenu, a click would open it instead of running the handler.
    ASSERT_EQ(extension->menu(), nullptr);
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(extension).center());
    EXPECT_EQ(Form->Calls, std::vector<std::string>{"ExtensionClick"});
    // This item has its own OnClick and no action, so it is the sender itself.
    EXPECT_EQ(Form->Senders.back(), Form->Extension);

    // The new caption may change the item's width, which is why the second click asks for its
    // geometry again instead of reusing the old point.
    Form->Extension->SetCaption("Standard(S)");
    EXPECT_EQ(extension->text(), QStringLiteral("Standard(S)"));
    EXPECT_EQ(Form->Extension->Caption(), "Standard(S)");
    // Still clickable where it is shown now.
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(extension).center());
    // The first click is still in the list, so two entries mean that the second one arrived as
    // well.
    EXPECT_EQ(Form->Calls.size(), 2u);
}

TEST_F(CommandsTest, ToolButtonsShowTheActionImageAndHintAndRunTheAction)
{
    auto* open = qobject_cast<QToolButton*>(QtAccess::Widget(*Form->ToolButton1));
    auto* reset = qobject_cast<QToolButton*>(QtAccess::Widget(*Form->ToolButton2));
    // A failed cast gives null, so the test must stop here before either button is used.
    ASSERT_TRUE(open && reset);
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_EQ(open->toolTip(), QStringLiteral("Open File"));
    EXPECT_EQ(reset->toolTip(), QStringLiteral("Own hint")); // its own beats the action's
    EXPECT_EQ(reset->accessibleName(), QStringLiteral("Own hint"));
    // Clearing the button's own hint brings back the one from ResetAction, at once and on the
    // existing widget.
    Form->ToolButton2->SetHint("");
    EXPECT_EQ(reset->toolTip(), QStringLiteral("Reset display"));

    ShowAndActivate(*Form);
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(Form->Calls, std::vector<std::string>{"ResetExecute"});
}

// Both status bars have AutoHint set. LeftStatusBar comes first in the description, so it alone
// should receive the hints.
TEST_F(CommandsTest, HintsGoToTheFirstAutoHintBarUntilTheNextText)
{
    ShowAndActivate(*Form);
    QWidget* left = QtAccess::Widget(*Form->LeftStatusBar);
    // A marker text: if a hint went to this bar as well, the check near the end would no longer
    // find it.
    Form->RightStatusBar->SetSimpleText("right");

    // The pointer over an item of the opened File menu.
    QMenu* fileMenu = ActionOf("File1")->menu();
    // Unlike exec, popup returns at once, so the test can go on while the menu is open.
    fileMenu->popup(QPoint(300, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    // The menu is a window of its own, so the move goes to its handle, in the menu's coordinates.
    QTest::mouseMove(fileMenu->windowHandle(),
                     fileMenu->actionGeometry(ActionOf("OpenItem")).center());
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "Open File");
    EXPECT_EQ(left->accessibleName(), QStringLiteral("Open File"));
    fileMenu->hide(); // closed with no command chosen: the hint goes with it
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
    EXPECT_EQ(left->accessibleName(), QString());
    // Signals the hover directly, without opening the menu again.
    ActionOf("HelpItem")->hover(); // the item sets no hint: the action's
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "Show Help.");
    // The pointer over a menu title in the menu bar.
    QWindow* window = QtAccess::Window(*Form)->windowHandle();
    QMenuBar* menuBar = QtAccess::MenuBar(*Form);
    const QPoint overFile = menuBar->actionGeometry(ActionOf("File1")).center();
    // The menu bar lies outside the drawing surface, so its point is mapped to the window directly
    // and not through InWindow.
    QTest::mouseMove(window, menuBar->mapTo(QtAccess::Window(*Form), overFile));
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "File things.");

    // The pointer entering a tool button offers its hint.
    QTest::mouseMove(window, InWindow(*Form, QPoint(150, 150)));
    // ToolButton2 is at 28, 2 in a tool bar at 0, 0, so this point, 38, 12, lies 10 pixels inside
    // it on both axes.
    QTest::mouseMove(window, InWindow(*Form, QPoint(28 + 10, 2 + 10)));
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "Own hint");
    EXPECT_EQ(Form->RightStatusBar->SimpleText(), "right");

    // Text set by the program replaces the hint, both in the property and in what the widget
    // shows.
    Form->LeftStatusBar->SetSimpleText("count");
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "count");
    EXPECT_EQ(left->accessibleName(), QStringLiteral("count"));
}

// Alt alone makes the menu bar active, its first menu highlighted and
// offering its hint; Esc leaves the bar with no command chosen, and the hint
// goes with it. Alt+F opens the menu, whose item offers its hint; Esc closes
// it and Esc again leaves the bar: no hint stays.
TEST_F(CommandsTest, LeavingTheMenuBarWithNoCommandChosenTakesTheHintBack)
{
    ShowAndActivate(*Form);
    QWidget* window = QtAccess::Window(*Form);
    QMenuBar* menuBar = QtAccess::MenuBar(*Form);
    QTest::keyClick(window, Qt::Key_Alt);
    ASSERT_EQ(menuBar->activeAction(), ActionOf("File1"));
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "File things.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(menuBar->activeAction(), nullptr);
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");

    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    QMenu* fileMenu = ActionOf("File1")->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    QTest::mouseMove(fileMenu->windowHandle(),
                     fileMenu->actionGeometry(ActionOf("OpenItem")).center());
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "Open File");
    // Esc closes the menu; the bar stays active with its File item
    // highlighted, which offers its own hint; Esc again leaves the bar.
    QTest::keyClick(fileMenu, Qt::Key_Escape);
    ASSERT_EQ(menuBar->activeAction(), ActionOf("File1"));
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "File things.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(menuBar->activeAction(), nullptr);
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
}

// Every kind of handler the backend calls: what escapes is shown with the
// application's title, and the loop goes on.
TEST_F(CommandsTest, ExceptionsEscapingHandlersAreShownAndGoNoFurther)
{
    ShowAndActivate(*Form);
    // Needed for the drop trigger below: the form has to accept files before a drag can be taken.
    DragAcceptFiles(Form.get(), true);
    QWindow* window = QtAccess::Window(*Form)->windowHandle();
    // Each entry pairs a label, printed when a check fails, with a way to make the backend call
    // one kind of handler.
    const std::vector<std::pair<const char*, std::function<void()>>> triggers = {
        {"shortcut",
         [&] { QTest::keyClick(QtAccess::Window(*Form), Qt::Key_O, Qt::ControlModifier); }},
        {"menu", [&] { ActionOf("Extension")->trigger(); }},
        {"tool button",
         [&] { qobject_cast<QToolButton*>(QtAccess::Widget(*Form->ToolButton1))->click(); }},
        {"pointer",
         [&] {
             QTest::mouseMove(
                 window, InWindow(*Form, QPoint(100 + static_cast<int>(Messages.size()), 100)));
         }},
        {"double click",
         [&] {
             // Get there first: a press elsewhere would bring a move of its own.
             auto thrower = std::exchange(Form->Throw, nullptr);
             // The move handler still records this move, but with Throw empty it raises nothing,
             // so the double click is left as the only source of a message.
             QTest::mouseMove(window, InWindow(*Form, QPoint(90, 90)));
             Form->Throw = thrower;
             QTest::mouseDClick(window, Qt::LeftButton, {}, InWindow(*Form, QPoint(90, 90)));
         }},
        {"drop",
         [&] {
             QMimeData mime;
             mime.setUrls({QUrl::fromLocalFile("/tmp/a")});
             // A drop goes where the drag entered and was taken.
             QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::NoButton,
                                   Qt::NoModifier);
             QApplication::sendEvent(QtAccess::Window(*Form), &enter);
             QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(QtAccess::Window(*Form), &drop);
         }},
        {"paint", [&] { Form->Repaint(); }},
    };
    // Runs all triggers twice, once with the platform's own Exception and once with a standard
    // one, as both must be caught and shown with their exact text.
    for (const bool platformException : {true, false}) {
        Form->Throw = [platformException] {
            if (platformException)
                throw Exception("Handler failed.");
            throw std::runtime_error("standard failure");
        };
        // The paint handler ignores Throw, so it gets the same function here. A trigger that also
        // caused a repaint would then add a second message and fail the count.
        Form->OnPaintBody = Form->Throw;
        for (const auto& [name, trigger] : triggers) {
            Messages.clear();
            trigger();
            // Delivers what the trigger only queued, so that its message is there before the
            // count.
            QApplication::processEvents();
            // Must be an ASSERT, since the next checks read Messages[0].
            ASSERT_EQ(Messages.size(), 1u) << name;
            EXPECT_EQ(Messages[0].Caption, "Tolvane Test") << name;
            EXPECT_EQ(Messages[0].Text, platformException ? "Handler failed." : "standard failure")
                << name;
        }
    }
    // Both hooks go first, so that a late paint or move cannot add a message to the last check.
    Form->Throw = nullptr;
    Form->OnPaintBody = nullptr;
    Messages.clear();
    // Called without any handler involved, ShowException must give the same title and the plain
    // text.
    Application->ShowException(Exception("Direct."));
    EXPECT_EQ(Messages, (std::vector<TMessageBox>{{"Tolvane Test", "Direct."}}));
}

} // namespace
