// Services on Qt: message box, open dialog, clipboard, help, file drop,
// cursor and the application's loop.
#include <functional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include "platform/Clipbrd.h"
#include "tests/platform/qt/TestForm.h"

namespace {

// With the seams set no modal box comes up, so nothing waits for a user. What ShowMessage would
// have shown is found in Messages as caption and text, and what the OpenDialog seam answers is
// what Execute returns.
TEST_F(TQtTest, MessageBoxOpenDialogAndModalFormsAnswerThroughTheSeams)
{
    ShowMessage("This file cannot be opened.");
    EXPECT_EQ(Messages,
              (std::vector<TMessageBox>{{"Tolvane Test", "This file cannot be opened."}}));

    TOpenDialog dialog(nullptr);
    dialog.Filter = "*.*";
    // The seam gets the dialog by reference: it can check the filter the caller set and write
    // FileName, which the caller reads after Execute.
    TestSeams().OpenDialog = [](TOpenDialog& asked) {
        EXPECT_EQ(asked.Filter, "*.*");
        asked.FileName = "/tmp/chosen.bin";
        return true;
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/chosen.bin");
    // A false answer stands for a cancelled dialog.
    TestSeams().OpenDialog = [](TOpenDialog&) { return false; };
    EXPECT_FALSE(dialog.Execute());
}

// Without seams the real modal boxes come up; a timer answers them.
TEST_F(TQtTest, RealMessageBoxHasTheTitleAndOneOkButton)
{
    TestSeams() = {};
    QString title, text;
    qsizetype buttons = 0;
    // The timer has to be set before ShowMessage, which does not return while its box is open. The
    // box's own event loop fires it, and by then the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = box->buttons().size();
        // The click ends the box's loop and lets ShowMessage return, so title, text and button
        // count are copied out before it.
        box->button(QMessageBox::Ok)->click();
    });
    ShowMessage("This file cannot be opened.");
    EXPECT_EQ(title, QStringLiteral("Tolvane Test"));
    EXPECT_EQ(text, QStringLiteral("This file cannot be opened."));
    EXPECT_EQ(buttons, 1);
}

// It starts in the working directory, also after a file of another folder
// was chosen.
TEST_F(TQtTest, RealOpenDialogOffersEveryFileForStarDotStarFromTheWorkingDirectory)
{
    QTemporaryDir folder;
    // If both folders were the same, the check of startedIn below would hold wherever the dialog
    // started.
    ASSERT_NE(QDir(folder.path()), QDir::current());
    const QString path = folder.filePath("no-dot"); // "*.*" must still show it
    // Creates an empty file to choose; the temporary QFile closes it at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    TOpenDialog dialog(nullptr);
    dialog.Filter = "*.*";
    QStringList filters;
    QString startedIn;
    // The order matters: the accepted round chooses a file in the other folder, and the cancelled
    // round then shows that the dialog still starts in the working directory. The same dialog
    // object serves both.
    for (const bool accept : {true, false}) {
        QTimer::singleShot(0, [&] {
            auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(fileDialog, nullptr);
            filters = fileDialog->nameFilters();
            startedIn = fileDialog->directory().absolutePath();
            fileDialog->selectFile(path);
            QDialog* asDialog = fileDialog; // accept() is public on QDialog
            accept ? asDialog->accept() : asDialog->reject();
        });
        EXPECT_EQ(dialog.Execute(), accept);
        // The pattern is expected as "*", since Qt would match "*.*" against names with a dot and
        // leave out "no-dot".
        EXPECT_EQ(filters, QStringList{"All files (*)"});
        EXPECT_EQ(startedIn.toStdString(), QDir::currentPath().toStdString());
        // This holds after the cancelled round too, where the name chosen in the first round is
        // still there.
        EXPECT_EQ(dialog.FileName, path.toStdString());
    }
}

// A path also goes as a file URI that keeps its bytes, those of a Latin-1
// name included; text that is no path goes as text only.
TEST_F(TQtTest, ClipboardOffersAPathAlsoAsAUriWithItsBytes)
{
    // The byte E9 alone is not valid UTF-8, so a detour through QString could lose it; it must
    // come out as %E9, and the space as %20. The list ends its line with CR LF. In the literal,
    // the space after \xe9 also ends the hex escape.
    struct TCase {
        std::string Text;
        QByteArray Uris; // empty: none offered
    } cases[] = {
        {"/data/caf\xe9 menu.bin", "file:///data/caf%E9%20menu.bin\r\n"},
        {"/data/x.bin", "file:///data/x.bin\r\n"},
        {"x.bin", ""},
    };
    for (const TCase& c : cases) {
        Clipboard()->SetTextBuf(c.Text.c_str());
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(offered, nullptr);
        // data() gives an empty array for a missing format as well, so for "x.bin" it takes
        // hasFormat to tell that no URI list is offered, rather than an empty one.
        EXPECT_EQ(offered->hasFormat("text/uri-list"), !c.Uris.isEmpty()) << c.Text;
        EXPECT_EQ(offered->data("text/uri-list"), c.Uris) << c.Text;
        EXPECT_TRUE(offered->hasText()) << c.Text;
        EXPECT_FALSE(offered->text().isEmpty()) << c.Text;
    }
}

TEST_F(TQtTest, ClipboardTakesPlainTextOrRefuses)
{
    Clipboard()->SetTextBuf("/data/x.bin");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/data/x.bin");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/data/x.bin"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());

    std::string offered;
    // By returning false the seam plays a clipboard that cannot be opened, which SetTextBuf turns
    // into an exception. It keeps the text to show that it was asked.
    TestSeams().Clipboard = [&](const std::string& text) {
        offered = text;
        return false;
    };
    try {
        Clipboard()->SetTextBuf("/other");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot open clipboard");
    }
    EXPECT_EQ(offered, "/other");
    // The system clipboard still holds the text of the first call, so the refused one did not
    // reach it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/data/x.bin");
}

// ---- Help ----------------------------------------------------------------

class HelpTest : public TQtTest {
protected:
    // Lays out help files in three places: the program's folder and two temporary ones. The
    // process id in the names keeps runs at the same time apart, since they share the program's
    // folder.
    void SetUp() override
    {
        TQtTest::SetUp();
        const QString unique = QString::number(QCoreApplication::applicationPid());
        BesideName = ("TolvaneBeside" + unique + ".hlp").toStdString();
        DataName = ("TolvaneData" + unique + ".hlp").toStdString();
        RelativeName = ("TolvaneRelative" + unique + ".hlp").toStdString();
        Beside = QDir(QCoreApplication::applicationDirPath())
                     .filePath(QString::fromStdString(BesideName));
        Write(Beside, "Beside the program");
        Write(DataDir.filePath(QString::fromStdString(DataName)), "In the data folder");
        Write(RelativeDir.filePath(QString::fromStdString(RelativeName)), "In the relative folder");
        // The same name in several places: beside the program wins, then the
        // first folder.
        Write(DataDir.filePath(QString::fromStdString(BesideName)), "Shadowed");
        // BesideName is now in all three places and, after the next line, RelativeName in both
        // folders; DataName is in the data folder alone. The texts tell which copy was opened.
        Write(RelativeDir.filePath(QString::fromStdString(BesideName)), "Shadowed");
        Write(DataDir.filePath(QString::fromStdString(RelativeName)), "Shadowed");
        // The first folder as a path from the program's folder, as an
        // installed program gives its "../share/tolvane".
        const QString relative =
            QDir(QCoreApplication::applicationDirPath()).relativeFilePath(RelativeDir.path());
        ASSERT_TRUE(QDir::isRelativePath(relative));
        // The order is the search order: the relative folder comes before the data folder.
        Application->HelpFolders = {relative.toStdString(), DataDir.path().toStdString()};
    }
    void TearDown() override
    {
        // The temporary folders remove themselves, but this file lies in the program's own folder
        // and would stay there. The Application outlives the test, so its help settings are
        // emptied for the next one.
        QFile::remove(Beside);
        Application->HelpFile.clear();
        Application->HelpFolders.clear();
        TQtTest::TearDown();
    }
    static void Write(const QString& path, const char* text)
    {
        // ASSERT_TRUE returns from the function it stands in, which must therefore be void; the
        // caller goes on after a failure. The file is closed on return, so it is complete when the
        // help window reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<html><body><h1>Contents</h1><p>") + text + "</p></body></html>");
    }
    static std::vector<QTextBrowser*> HelpWindows()
    {
        // Collects the browsers inside the top-level widgets. Qt lists hidden windows there too,
        // so a help window that was hidden still counts.
        std::vector<QTextBrowser*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            for (QTextBrowser* browser : widget->findChildren<QTextBrowser*>())
                found.push_back(browser);
        return found;
    }

    QTemporaryDir DataDir, RelativeDir;
    std::string BesideName, DataName, RelativeName;
    QString Beside;
};

TEST_F(HelpTest, BareNamesAreLookedForBesideTheProgramThenInEachFolder)
{
    struct TRequest {
        std::string Resolved, Asked;
        int Command;
        long Data;
    };
    std::vector<TRequest> requests;
    // The seam takes the place of the help window and is called even when no file is found, then
    // with an empty resolved path. HelpCommand's result still tells whether there was one.
    TestSeams().Help = [&](const std::string& resolved, const std::string& asked, int command,
                           long data) {
        requests.push_back({resolved, asked, command, data});
    };
    const std::string inData = DataDir.filePath(QString::fromStdString(DataName)).toStdString();
    // The folder was given relative to the program's folder, but the answer is expected absolute
    // and without any ".." steps, hence cleanPath.
    const std::string inRelative =
        QDir::cleanPath(RelativeDir.path()).toStdString() + "/" + RelativeName;
    // An empty Resolved means not found: a bare name that is in none of the places, an absolute
    // path to no file, and an empty name.
    struct TCase {
        std::string HelpFile, Resolved;
    } cases[] = {
        {BesideName, Beside.toStdString()},
        {RelativeName, inRelative},
        {DataName, inData},
        {inData, inData}, // absolute: as it is
        {"NoSuchTolvane.hlp", ""},
        {DataDir.filePath("NoSuch.hlp").toStdString(), ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        // Emptied for each case, so that the size of 1 below counts this case's request alone.
        requests.clear();
        Application->HelpFile = c.HelpFile;
        EXPECT_EQ(Application->HelpCommand(3, 0), !c.Resolved.empty()) << c.HelpFile;
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Resolved, c.Resolved) << c.HelpFile;
        EXPECT_EQ(requests[0].Asked, c.HelpFile);
        EXPECT_EQ(requests[0].Command, 3);
        EXPECT_EQ(requests[0].Data, 0);
    }
    // With the seam set, even the names that were not found brought up no message box.
    EXPECT_TRUE(Messages.empty());
}

TEST_F(HelpTest, FoundFileOpensInOneReusedHelpWindowAndAMissingOneIsReported)
{
    Application->HelpFile = BesideName;
    EXPECT_TRUE(Application->HelpCommand(3, 0));
    ASSERT_EQ(HelpWindows().size(), 1u);
    // Kept to compare by address further down: the second file must load into this same browser,
    // not into a new one.
    QTextBrowser* help = HelpWindows()[0];
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toPlainText().contains("Beside the program"));
    EXPECT_TRUE(help->toPlainText().contains("Contents")); // read as HTML: no tags shown
    EXPECT_FALSE(help->toPlainText().contains("<h1>"));

    Application->HelpFile = DataName;
    EXPECT_TRUE(Application->HelpCommand(3, 0));
    EXPECT_EQ(HelpWindows(), std::vector<QTextBrowser*>{help});
    EXPECT_TRUE(help->toPlainText().contains("In the data folder"));
    EXPECT_TRUE(Messages.empty());

    Application->HelpFile = "Missing.hlp";
    EXPECT_FALSE(Application->HelpCommand(3, 0));
    // The failed request gives one message, which names the missing file so that the user can tell
    // what was looked for.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Caption, "Tolvane Test");
    EXPECT_NE(Messages[0].Text.find("Missing.hlp"), std::string::npos);
    help->window()->hide();
}

// The heights of the bands of text rows in a picture of the page, top to
// bottom: rows with dark pixels, run together.
std::vector<int> TextBands(const QImage& image)
{
    // Each entry is the number of rows in one band: ink in rows 3 to 14 and none in row 15 gives
    // 12.
    std::vector<int> bands;
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // One dark pixel is enough for a row, so the scan of the row stops at the first.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink) {
            ++run;
        } else if (run > 0) {
            // A band is stored when a row without ink follows it. One that runs to the bottom edge
            // is left out, so a line of text cut off by the window does not count with a false
            // height.
            bands.push_back(run);
            run = 0;
        }
    }
    return bands;
}

// The help window draws its headings taller than its text, goes Back and
// Forward along the links followed, and closes with Esc.
TEST_F(HelpTest, HeadingsAreTallerLinksGoBackAndForwardAndEscCloses)
{
    const QString first = DataDir.filePath("first.hlp"), second = DataDir.filePath("second.hlp");
    for (const auto& [path, text] : {std::pair{first, "Body text <a href=\"second.hlp\">next</a>"},
                                     std::pair{second, "The second page"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<html><body><h1>Heading</h1><p>") + text + "</p></body></html>");
    }
    Application->HelpFile = first.toStdString();
    ASSERT_TRUE(Application->HelpCommand(3, 0));
    ASSERT_EQ(HelpWindows().size(), 1u);
    QTextBrowser* page = HelpWindows()[0];
    QWidget* window = page->window();
    // The page is measured from a picture, so the window must be on the screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const std::vector<int> bands = TextBands(page->viewport()->grab().toImage());
    ASSERT_GE(bands.size(), 2u) << "a heading and a line of text";
    // The heading must be more than a quarter taller: for text of 12 rows the limit is 12 * 5 / 4
    // = 15, so it needs at least 16.
    EXPECT_GT(bands[0], bands[1] * 5 / 4) << "heading " << bands[0] << " px, text " << bands[1];

    auto* back = window->findChild<QAction*>("Back");
    auto* forward = window->findChild<QAction*>("Forward");
    ASSERT_TRUE(back && forward);
    // A page opened through HelpCommand has nothing to go back to, even if an earlier test in this
    // process used the window.
    EXPECT_FALSE(back->isEnabled());
    page->setSource(QUrl::fromLocalFile(second)); // as the link does when followed
    EXPECT_TRUE(page->toPlainText().contains("The second page"));
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_TRUE(page->toPlainText().contains("Body text"));
    ASSERT_TRUE(forward->isEnabled());
    forward->trigger();
    EXPECT_TRUE(page->toPlainText().contains("The second page"));

    // Qt matches a window's shortcuts while that window is active, so the key is sent after the
    // wait.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// A link to a section of the same page scrolls to it; Back returns to the
// top, and Forward to the section again, as the link left it.
TEST_F(HelpTest, ForwardAfterBackReturnsToTheSectionTheLinkLedTo)
{
    const QString path = DataDir.filePath("sections.hlp");
    {
        // The inner block closes the file, and so writes it out, before HelpCommand reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray page = "<html><body><h1>Contents</h1><p><a href=\"#far\">far</a></p>";
        // The lines before the section put it below the first view, so that reaching it takes
        // scrolling. Those after it leave room to bring it to the top without the end of the page
        // stopping the scroll.
        for (int i = 0; i < 200; ++i)
            page += "<p>Filler line " + QByteArray::number(i) + "</p>";
        page += "<h2><a name=\"far\">Far section</a></h2><p>The far text</p>";
        for (int i = 0; i < 200; ++i)
            page += "<p>After line " + QByteArray::number(i) + "</p>";
        file.write(page + "</body></html>");
    }
    Application->HelpFile = path.toStdString();
    ASSERT_TRUE(Application->HelpCommand(3, 0));
    ASSERT_EQ(HelpWindows().size(), 1u);
    QTextBrowser* page = HelpWindows()[0];
    QWidget* window = page->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* back = window->findChild<QAction*>("Back");
    auto* forward = window->findChild<QAction*>("Forward");
    ASSERT_TRUE(back && forward);
    QScrollBar* bar = page->verticalScrollBar();
    // The link followed from the keyboard, then with the pointer.
    const std::function<void()> follow[] = {
        [&] {
            // Tab moves the focus to the page's one link and Return follows it.
            QTest::keyClick(page, Qt::Key_Tab);
            QTest::keyClick(page, Qt::Key_Return);
        },
        [&] {
            // The first match is the link itself, as it comes before the heading "Far section".
            // The found cursor stands at the end of the word, so going 4 pixels left lands on its
            // last letters. cursorRect counts in the viewport, which therefore gets the click.
            const QTextCursor link = page->document()->find(QStringLiteral("far"));
            const QPoint at = page->cursorRect(link).center() - QPoint(4, 0);
            QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, at);
        },
    };
    for (std::size_t way = 0; way < std::size(follow); ++way) {
        // Both ways share one window, so each round must start at the top; the Back at the end of
        // the round sees to that.
        ASSERT_EQ(bar->value(), 0);
        follow[way]();
        // The position is kept because Forward must return to exactly this value, not merely
        // somewhere down the page.
        const int section = bar->value();
        ASSERT_GT(section, 0) << "the link scrolled to its section, way " << way;
        ASSERT_TRUE(back->isEnabled());
        back->trigger();
        EXPECT_EQ(bar->value(), 0) << way;
        ASSERT_TRUE(forward->isEnabled());
        forward->trigger();
        EXPECT_EQ(bar->value(), section) << way;
        back->trigger();
    }
    window->hide();
}

// ---- File drop -----------------------------------------------------------

TEST(DropTest, QueryGivesCountLengthsAndCopiesCutToTheBuffer)
{
    // 4096 characters with the slash, far longer than the usual buffer of 260.
    const std::string longName = "/" + std::string(4095, 'n');
    const HDROP drop = MakeDrop({"/data/first.bin", longName, "/x"});
    EXPECT_NE(drop, 0u);
    // The index 0xFFFFFFFF asks for the number of files. With a real index and no buffer, the
    // answer is the length of the name without its closing zero.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 3u);
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 15u);
    EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), 4096u);

    // Size counts the closing zero, Returned does not: a size of 15 leaves room for 14 characters
    // of the 15, and a size of 1 for the zero alone. An index past the end still writes an empty
    // string.
    struct TCase {
        unsigned Index, Size, Returned;
        std::string Copied;
    } cases[] = {
        {0, 260, 15, "/data/first.bin"},
        {0, 16, 15, "/data/first.bin"}, // just room for the zero
        {0, 15, 14, "/data/first.bi"},
        {0, 1, 0, ""},
        {2, 260, 2, "/x"},
        {3, 260, 0, ""}, // past the end
    };
    for (const TCase& c : cases) {
        // The buffer is one character longer than the size passed on; that last '#' must survive
        // the call.
        std::vector<char> buffer(c.Size + 1, '#');
        EXPECT_EQ(DragQueryFile(drop, c.Index, buffer.data(), c.Size), c.Returned) << c.Size;
        EXPECT_EQ(std::string(buffer.data()), c.Copied) << c.Size;
        EXPECT_EQ(buffer[c.Size], '#') << "wrote past the buffer";
    }
    // 4096 characters and the zero: the long name fits whole.
    std::vector<char> whole(4097);
    EXPECT_EQ(DragQueryFile(drop, 1, whole.data(), 4097), 4096u);
    EXPECT_EQ(std::string(whole.data()), longName);

    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u);
    // Filled beforehand to show that a query on a finished handle empties the buffer and does not
    // leave old text in it.
    char buffer[8] = "stale";
    EXPECT_EQ(DragQueryFile(drop, 0, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
    DragFinish(drop); // twice, or a made-up handle: nothing happens
    DragFinish(12345678);
    EXPECT_NE(MakeDrop({}), drop); // handles are not reused
}

class FileDropTest : public TQtTest {
protected:
    void SetUp() override
    {
        TQtTest::SetUp();
        Form = std::make_unique<TTestForm>(Application);
        // The form takes no part in drops until this call; the tests then send the window
        // hand-made events and need no real drag.
        DragAcceptFiles(Form.get(), true);
    }
    bool Enter(const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        // The event keeps a pointer to this data and does not own it. That is enough, as sendEvent
        // returns after the event was handled.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 100), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(QtAccess::Window(*Form), &enter);
        return enter.isAccepted();
    }
    bool Drop(const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        // As in Enter, the data lives on the stack for the length of the call. The event goes
        // straight to the window, so a Drop needs no Enter before it.
        QMimeData mime;
        mime.setUrls(urls);
        QDropEvent drop(QPointF(20, 100), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(QtAccess::Window(*Form), &drop);
        // Never a move: the file manager would delete what it moved.
        if (drop.isAccepted()) {
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        }
        return drop.isAccepted();
    }
    std::unique_ptr<TTestForm> Form;
};

TEST_F(FileDropTest, LocalFilesReachDispatchInTheirOrder)
{
    EXPECT_TRUE(QtAccess::Window(*Form)->acceptDrops());
    // The web address between the two files must be left out without refusing the drop. The names
    // are out of alphabetical order to show that nothing sorts them, and the space must arrive as
    // a space.
    const QList<QUrl> urls = {QUrl::fromLocalFile("/data/second one.bin"),
                              QUrl("https://example.org/remote.bin"),
                              QUrl::fromLocalFile("/data/first.bin")};
    EXPECT_TRUE(Enter(urls));
    EXPECT_TRUE(Drop(urls));
    EXPECT_EQ(Form->Drops,
              (std::vector<std::vector<std::string>>{{"/data/second one.bin", "/data/first.bin"}}));

    DragAcceptFiles(Form.get(), false);
    EXPECT_FALSE(QtAccess::Window(*Form)->acceptDrops());
}

TEST_F(FileDropTest, ADropWithoutLocalFilesIsRefused)
{
    const QList<QUrl> remote = {QUrl("https://example.org/remote.bin")};
    EXPECT_FALSE(Enter(remote));
    EXPECT_FALSE(Drop(remote));
    // An empty list is refused like one with remote addresses alone.
    EXPECT_FALSE(Enter({}));
    // A local file, but the source offers a move and no copy; since a copy is all that is ever
    // accepted, the drop is refused.
    EXPECT_FALSE(Drop({QUrl::fromLocalFile("/data/x")}, Qt::MoveAction));
    EXPECT_TRUE(Form->Drops.empty());
}

// ---- Cursor and the loop -------------------------------------------------

TEST_F(TQtTest, CursorPositionAndBusyCursor)
{
    QCursor::setPos(QPoint(123, 45));
    TPoint point;
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point, (TPoint{123, 45}));
    {
        // The wait cursor lasts as long as this object: the end of the block must take it off
        // again, leaving no override cursor at all.
        TBusyCursor busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Ending Run is for good, so this runs in a process of its own.
TEST(ApplicationDeathTest, ClosingTheMainFormEndsRun)
{
    // In this style the child process starts the test program afresh, instead of going on from a
    // fork of a process where Qt is already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TTestForm* main = nullptr;
            TTestForm* other = nullptr;
            Application->CreateForm(main);
            Application->CreateForm(other);
            bool shownWhileRunning = false;
            QTimer::singleShot(0, [&] {
                // The timer cannot fire before Run turns the event loop, so this sees the state
                // during Run. It is stored because the form is closed by the time of the check.
                shownWhileRunning = main->Visible();
                other->Close(); // not the main form: Run goes on
                // The main form closes at a later turn, so Run has to outlast the closing of the
                // other form. Had that ended Run, this timer would not fire and the main form
                // would not be closed here.
                QTimer::singleShot(0, [&] { main->Close(); });
            });
            Application->Run();
            const bool ok = Application->MainForm() == main && shownWhileRunning &&
                            !main->Visible() && Application->Terminated();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
