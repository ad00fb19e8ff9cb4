// The application object and the services on Qt: event loop, message boxes,
// help window, clipboard, cursor.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>

#include "RasterDevice.h"
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "Accessibility.h"
#include "Clipbrd.h"
#include "QtPeers.h"
#include "TestSeams.h"

namespace {

// The application object lives until the process ends and is never
// destroyed: its windows must not be taken down during static destruction,
// when Qt's own globals may already be gone. The system reclaims them.
QApplication* QtApplication = nullptr;
QEventLoop* RunLoop = nullptr;
QPointer<QTextBrowser> HelpWindow;

// Calls waiting for the main form to be shown, in the order asked.
std::vector<std::function<void()>> ShownCalls;
bool ShownCallsQueued = false;
QElapsedTimer SinceShown;
constexpr qint64 LongestWaitForTheScreen = 1000;  // ms

// The display shows the main form: its window is mapped and exposed, not
// only asked to show.
bool MainFormOnScreen()
{
    const TForm* form = Application->MainForm();
    if (!form || !form->FormPeer())
        return true;
    const QWindow* window = form->FormPeer()->Window->windowHandle();
    return window && window->isExposed();
}

void RunShownCalls();

void QueueShownCalls(int delay)
{
    if (ShownCallsQueued || !RunLoop)
        return;
    ShownCallsQueued = true;
    // Bound to Run's loop: calls still waiting when it ends never run.
    QTimer::singleShot(delay, RunLoop, RunShownCalls);
}

void RunShownCalls()
{
    ShownCallsQueued = false;
    if (ShownCalls.empty() || Application->Terminated())
        return;
    if (!MainFormOnScreen() && SinceShown.elapsed() < LongestWaitForTheScreen) {
        QueueShownCalls(5);
        return;
    }
    // Calls asked for by these run at a later turn.
    std::vector<std::function<void()>> calls;
    calls.swap(ShownCalls);
    for (const std::function<void()>& call : calls) {
        if (Application->Terminated())
            break;
        RunHandler(call);
    }
}

QString BoxCaption()
{
    if (!Application->Title.empty())
        return ToQString(Application->Title);
    return QCoreApplication::applicationName();
}

void MessageBox(const std::string& text, QMessageBox::Icon icon)
{
    Application->Initialize();
    if (TestSeams().ShowMessage) {
        TestSeams().ShowMessage(FromQString(BoxCaption()), text);
        return;
    }
    QMessageBox box(icon, BoxCaption(), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// The help file as found, or empty: an absolute path as it is; a relative
// one beside the program, then in each folder in turn (a relative folder
// from the program's own folder).
QString ResolveHelpFile(const std::string& helpFile, const std::vector<std::string>& folders)
{
    if (helpFile.empty())
        return {};
    const QString name = QFile::decodeName(QByteArray::fromStdString(helpFile));
    auto usable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isReadable();
    };
    if (QFileInfo(name).isAbsolute())
        return usable(name) ? name : QString();
    // The program's real folder: /proc/self/exe, so links to the program and
    // moved installations both lead to its own prefix.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QStringList candidates{programFolder.filePath(name)};
    for (const std::string& folder : folders)
        if (!folder.empty())
            candidates << QDir(programFolder.filePath(
                                   QFile::decodeName(QByteArray::fromStdString(folder))))
                              .filePath(name);
    for (const QString& candidate : candidates)
        if (usable(candidate))
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    return {};
}

// Drops user input while the program is busy and notes Esc.
class TBusyInputFilter : public QObject {
public:
    bool Escape = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                Escape = true;
            return true;
        case QEvent::ShortcutOverride:
            // Taken as wanted by the focus widget, so that no shortcut fires;
            // the key press that follows is dropped above.
            event->accept();
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    DestroyComponents();
    delete HelpWindow.data();
}

void TApplication::Initialize()
{
    if (QtApplication || QCoreApplication::instance())
        return;
    // Qt keeps references to these for the application's life.
    static int argc = 1;
    static char name[] = "tolvane";
    static char* argv[] = {name, nullptr};
    QtApplication = new QApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane"));
    // Lets the desktop match the windows to tolvane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
    InstallAccessibility();
    // Forms are closed and hidden by the program; only the main form ends Run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The controls' font: the program was laid out for an 11 px sans-serif.
    QFont font = TRasterDevice::ToQFont({TFontFamily::Sans, 11});
    QApplication::setFont(font);
}

void TApplication::FormCreated(TForm* form)
{
    if (!MainForm_)
        MainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form)
{
    if (MainForm_ == form)
        MainForm_ = nullptr;
}

void TApplication::Run()
{
    Initialize();
    if (!MainForm_ || Terminated_)
        return;
    MainForm_->Show();
    SinceShown.start();
    if (Terminated_)
        return;
    QEventLoop loop;
    RunLoop = &loop;
    // Behind the events of the show.
    QueueShownCalls(0);
    loop.exec();
    RunLoop = nullptr;
    ShownCalls.clear();
    ShownCallsQueued = false;
}

void TApplication::RunWhenShown(std::function<void()> call)
{
    if (!call)
        return;
    ShownCalls.push_back(std::move(call));
    QueueShownCalls(0);
}

void TApplication::Terminate()
{
    Terminated_ = true;
    if (RunLoop)
        RunLoop->quit();
}

void TApplication::ProcessMessages()
{
    Initialize();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TApplication::ProcessMessagesWhileBusy()
{
    Initialize();
    TBusyInputFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&filter);
    return filter.Escape;
}

void TApplication::ShowException(const Exception& error)
{
    MessageBox(error.Message(), QMessageBox::Critical);
}

bool TApplication::HelpCommand(int command, long data)
{
    Initialize();
    const QString resolved = ResolveHelpFile(HelpFile, HelpFolders);
    if (TestSeams().Help) {
        TestSeams().Help(FromQString(resolved), HelpFile, command, data);
        return !resolved.isEmpty();
    }
    if (resolved.isEmpty()) {
        MessageBox("The help file \"" + HelpFile + "\" was not found.", QMessageBox::Warning);
        return false;
    }
    // Every command shows the contents: the file's start. It is HTML,
    // whatever its name says.
    if (!HelpWindow) {
        HelpWindow = new QTextBrowser;
        HelpWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        HelpWindow->resize(640, 480);
        HelpWindow->setOpenExternalLinks(true);
    }
    HelpWindow->setWindowTitle(BoxCaption());
    HelpWindow->clearHistory();
    HelpWindow->setSource(QUrl::fromLocalFile(resolved), QTextDocument::HtmlResource);
    HelpWindow->reload();
    HelpWindow->verticalScrollBar()->setValue(0);
    HelpWindow->show();
    HelpWindow->raise();
    HelpWindow->activateWindow();
    return true;
}

// ---- Services ----------------------------------------------------------

void ShowMessage(const std::string& text)
{
    MessageBox(text, QMessageBox::NoIcon);
}

std::optional<QPoint>& CursorOverride()
{
    static std::optional<QPoint> position;
    return position;
}

bool GetCursorPos(TPoint* point)
{
    if (!point)
        return false;
    Application->Initialize();
    const QPoint position = CursorOverride() ? *CursorOverride() : QCursor::pos();
    *point = {position.x(), position.y()};
    return true;
}

TBusyCursor::TBusyCursor()
{
    Application->Initialize();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    QApplication::restoreOverrideCursor();
}

void TClipboard::SetTextBuf(const char* text)
{
    Application->Initialize();
    const std::string value = text ? text : "";
    if (TestSeams().Clipboard && !TestSeams().Clipboard(value))
        throw Exception("Cannot open clipboard");
    QGuiApplication::clipboard()->setText(ToQString(value), QClipboard::Clipboard);
}

std::string TClipboard::AsText() const
{
    Application->Initialize();
    return FromQString(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}
