// The application object and the services on Qt: event loop, message boxes,
// help window, clipboard, cursor.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>

#include "RasterDevice.h"
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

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
// one beside the program, then in the data folder.
QString ResolveHelpFile(const std::string& helpFile, const std::string& dataFolder)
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
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (usable(besideProgram))
        return QFileInfo(besideProgram).absoluteFilePath();
    if (!dataFolder.empty()) {
        const QString inData =
            QDir(QFile::decodeName(QByteArray::fromStdString(dataFolder))).filePath(name);
        if (usable(inData))
            return QFileInfo(inData).absoluteFilePath();
    }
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
    if (Terminated_)
        return;
    QEventLoop loop;
    RunLoop = &loop;
    loop.exec();
    RunLoop = nullptr;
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
    const QString resolved = ResolveHelpFile(HelpFile, HelpDataFolder);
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

bool GetCursorPos(TPoint* point)
{
    if (!point)
        return false;
    Application->Initialize();
    const QPoint position = QCursor::pos();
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
