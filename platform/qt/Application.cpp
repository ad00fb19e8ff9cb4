// The Qt backend's application and services: event loop, message boxes,
// help window, clipboard, cursor.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "platform/qt/Accessibility.h"
#include "platform/qt/BitmapFaces.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/RasterDevice.h"

namespace {

// The application object lives until the process ends and is never
// destroyed: its windows must not be taken down during static destruction,
// when Qt's own globals may already be gone. The system reclaims them.
QApplication* QtApplication = nullptr;
QEventLoop* Loop = nullptr;
// Tasks for the loop asked for before it started, with their delays.
std::vector<std::pair<int, std::function<void()>>> TasksForTheLoop;
// The help window: Back and Forward above the page, which is HTML.
QPointer<QWidget> HelpWindow;
QPointer<QTextBrowser> HelpPage;

void CreateHelpWindow()
{
    HelpWindow = new QWidget(nullptr, Qt::Window);
    HelpWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    HelpWindow->resize(640, 480);
    auto* layout = new QVBoxLayout(HelpWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(HelpWindow);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    HelpPage = new QTextBrowser(HelpWindow);
    layout->addWidget(HelpPage);
    HelpPage->setOpenExternalLinks(true);
    // Outline faces, whatever the controls use: the page's headings, bold
    // and sizes need faces that come in every size.
    QFont face;
    face.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(13);
    HelpPage->setFont(face);
    QAction* back = bar->addAction(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("Back"));
    back->setShortcut(QKeySequence::Back);
    back->setEnabled(false);
    QAction* forward = bar->addAction(QStringLiteral("Forward"));
    forward->setObjectName(QStringLiteral("Forward"));
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    QObject::connect(back, &QAction::triggered, HelpPage, &QTextBrowser::backward);
    QObject::connect(forward, &QAction::triggered, HelpPage, &QTextBrowser::forward);
    QObject::connect(HelpPage, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QObject::connect(HelpPage, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // A followed link (by key or by click) leaves the text cursor on it as
    // its focus mark, which the history keeps and Forward would scroll back
    // to, away from the section the link led to: the mark goes as it is
    // followed.
    QObject::connect(HelpPage, &QTextBrowser::anchorClicked, HelpPage, [] {
        QTextCursor cursor = HelpPage->textCursor();
        cursor.clearSelection();
        HelpPage->setTextCursor(cursor);
    });
    auto* close = new QAction(HelpWindow);
    close->setShortcut(Qt::Key_Escape);
    close->setShortcutContext(Qt::WindowShortcut);
    HelpWindow->addAction(close);
    QObject::connect(close, &QAction::triggered, HelpWindow, &QWidget::close);
    HelpPage->setFocus();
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

// Drops user input while the program is busy and notes Esc; a window's
// close request goes through, to the form.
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

// While the application object is made, the platform plugin's messages are
// held back: one that cannot reach its display says so in several lines and
// then ends the process inside Qt, advising a reinstall. The program says
// in one line that no display could be opened instead, and ends with
// status 1. Held messages of a start that succeeds go on as they came.
struct THeldMessage {
    QtMsgType Type;
    const char* Category; // Qt's categories are names that live as long as the program
    QString Text;
};
QtMessageHandler HandlerBeforeStart = nullptr;
std::vector<THeldMessage> HeldMessages;

std::string NoDisplayLine()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return "tolvane: cannot open a display (DISPLAY is not set).\n";
    return "tolvane: cannot open the display " + std::string(x11 && *x11 ? x11 : wayland) + ".\n";
}

void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* category = context.category ? context.category : "default";
    if (type != QtFatalMsg) {
        if (QLatin1String(category).startsWith(QLatin1String("qt.qpa")))
            HeldMessages.push_back({type, category, text});
        else
            HandlerBeforeStart(type, context, text);
        return;
    }
    bool unreachable = false;
    for (const THeldMessage& held : HeldMessages)
        unreachable = unreachable ||
                      held.Text.contains(QLatin1String("could not connect to display")) ||
                      held.Text.contains(QLatin1String("Failed to create wl_display"));
    std::string said;
    if (unreachable) {
        said = NoDisplayLine();
    } else {
        for (const THeldMessage& held : HeldMessages)
            said += held.Text.toStdString() + "\n";
        said += text.toStdString() + "\n";
    }
    std::fputs(said.c_str(), stderr);
    std::fflush(stderr);
    // Qt is half made: nothing of it may run on, not even its exit handlers.
    std::_Exit(1);
}

} // namespace

TQtBackend& QtBackend()
{
    static TQtBackend backend;
    return backend;
}

void TQtBackend::Initialize()
{
    if (QtApplication || QCoreApplication::instance())
        return;
    // Qt keeps references to these for the application's life.
    static int argc = 1;
    static char name[] = "tolvane";
    static char* argv[] = {name, nullptr};
    HandlerBeforeStart = qInstallMessageHandler(StartMessages);
    QtApplication = new QApplication(argc, argv);
    qInstallMessageHandler(HandlerBeforeStart);
    for (const THeldMessage& held : HeldMessages)
        HandlerBeforeStart(held.Type, QMessageLogContext(nullptr, 0, nullptr, held.Category),
                           held.Text);
    HeldMessages.clear();
    QCoreApplication::setApplicationName(QStringLiteral("tolvane"));
    // Lets the desktop match the windows to tolvane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
    InstallAccessibility();
    // Forms are closed and hidden by the program; only the main form ends Run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The controls' font: the program was laid out for an 11 px sans-serif,
    // drawn with the bitmap face while the windows are at scale 1. The first
    // window shown at another scale changes it (ControlsFollowScale).
    RegisterBitmapFaces();
    ControlsScale = 1.0;
    QApplication::setFont(TRasterDevice::ToQFont({TFontFamily::Sans, 11}, ControlsScale));
}

bool TQtBackend::ControlsFollowScale(double scale)
{
    // One way only: once a window shows at another scale, the controls keep
    // the outline face, so that a window moved back and forth between two
    // screens does not change its fonts each time.
    if (ControlsScale != 1.0 || scale == 1.0)
        return false;
    ControlsScale = scale;
    const QFont font = TRasterDevice::ToQFont({TFontFamily::Sans, 11}, scale);
    if (font == QApplication::font())
        return false; // no bitmap face to leave
    QApplication::setFont(font);
    return true;
}

std::unique_ptr<TFormPeer> TQtBackend::CreateFormPeer(TForm& form)
{
    return std::make_unique<TQtFormPeer>(form);
}

void TQtBackend::RunLoop()
{
    QEventLoop loop;
    Loop = &loop;
    for (auto& [delay, task] : TasksForTheLoop)
        QTimer::singleShot(delay, Loop, std::move(task));
    TasksForTheLoop.clear();
    loop.exec();
    Loop = nullptr;
}

void TQtBackend::PostLoopTask(int delay, std::function<void()> task)
{
    // Bound to the loop: a task still waiting when it ends never runs.
    if (Loop)
        QTimer::singleShot(delay, Loop, std::move(task));
    else
        TasksForTheLoop.emplace_back(delay, std::move(task));
}

void TQtBackend::QuitLoop()
{
    if (Loop)
        Loop->quit();
}

void TQtBackend::ProcessEvents(bool wait)
{
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

bool TQtBackend::ProcessEventsWhileBusy()
{
    TBusyInputFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&filter);
    return filter.Escape;
}

void TQtBackend::MessageBox(const std::string& caption, const std::string& text, TMessageKind kind)
{
    const QMessageBox::Icon icon = kind == TMessageKind::Error     ? QMessageBox::Critical
                                   : kind == TMessageKind::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::NoIcon;
    QMessageBox box(icon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

std::string TQtBackend::ResolveHelpFile(const std::string& helpFile,
                                        const std::vector<std::string>& folders)
{
    return QFile::encodeName(::ResolveHelpFile(helpFile, folders)).toStdString();
}

void TQtBackend::ShowHelp(const std::string& path, const std::string& caption)
{
    // It is HTML, whatever its name says.
    if (!HelpWindow)
        CreateHelpWindow();
    HelpWindow->setWindowTitle(ToQString(caption));
    HelpPage->setSource(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))),
                        QTextDocument::HtmlResource);
    HelpPage->reload();
    HelpPage->clearHistory();
    HelpPage->verticalScrollBar()->setValue(0);
    HelpWindow->show();
    HelpWindow->raise();
    HelpWindow->activateWindow();
}

TPoint TQtBackend::CursorPos()
{
    const QPoint position = CursorOverride() ? *CursorOverride() : QCursor::pos();
    return {position.x(), position.y()};
}

std::optional<QPoint>& CursorOverride()
{
    static std::optional<QPoint> position;
    return position;
}

void TQtBackend::SetBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TQtBackend::SetClipboardText(const std::string& text)
{
    auto* offer = new QMimeData;
    offer->setText(ToQString(text));
    // A name is any bytes, and the text form loses those that are not text
    // in the locale's encoding: a path also goes as a file URI with its bytes
    // percent-encoded, which file managers and terminals take.
    if (!text.empty() && text.front() == '/')
        offer->setData(QStringLiteral("text/uri-list"),
                       "file://" + QByteArray::fromStdString(text).toPercentEncoding("/") + "\r\n");
    QGuiApplication::clipboard()->setMimeData(offer, QClipboard::Clipboard);
}

TRect TQtBackend::WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
}
