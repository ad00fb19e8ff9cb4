// The Qt backend's application and services: event loop, message boxes,
// help window, clipboard, cursor.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/RasterDevice.h"

namespace {

// The application object lives until the process ends and is never
// destroyed: its windows must not be taken down during static destruction,
// when Qt's own globals may already be gone. The system reclaims them.
QApplication* QtApplication = nullptr;
QEventLoop* Loop = nullptr;
QPointer<QTextBrowser> HelpWindow;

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

}  // namespace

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
    QtApplication = new QApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane"));
    // Forms are closed and hidden by the program; only the main form ends Run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The controls' font: the program was laid out for an 11 px sans-serif.
    QFont font = TRasterDevice::ToQFont({TFontFamily::Sans, 11});
    QApplication::setFont(font);
}

std::unique_ptr<TFormPeer> TQtBackend::CreateFormPeer(TForm& form)
{
    return std::make_unique<TQtFormPeer>(form);
}

void TQtBackend::RunLoop()
{
    QEventLoop loop;
    Loop = &loop;
    loop.exec();
    Loop = nullptr;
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

void TQtBackend::MessageBox(const std::string& caption, const std::string& text, TMessageKind kind)
{
    const QMessageBox::Icon icon = kind == TMessageKind::Error     ? QMessageBox::Critical
                                   : kind == TMessageKind::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::NoIcon;
    QMessageBox box(icon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

std::string TQtBackend::ResolveHelpFile(const std::string& helpFile, const std::string& dataFolder)
{
    return QFile::encodeName(::ResolveHelpFile(helpFile, dataFolder)).toStdString();
}

void TQtBackend::ShowHelp(const std::string& path, const std::string& caption)
{
    // It is HTML, whatever its name says.
    if (!HelpWindow) {
        HelpWindow = new QTextBrowser;
        HelpWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        HelpWindow->resize(640, 480);
        HelpWindow->setOpenExternalLinks(true);
    }
    HelpWindow->setWindowTitle(ToQString(caption));
    HelpWindow->clearHistory();
    HelpWindow->setSource(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))), QTextDocument::HtmlResource);
    HelpWindow->reload();
    HelpWindow->verticalScrollBar()->setValue(0);
    HelpWindow->show();
    HelpWindow->raise();
    HelpWindow->activateWindow();
}

TPoint TQtBackend::CursorPos()
{
    const QPoint position = QCursor::pos();
    return {position.x(), position.y()};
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
    QGuiApplication::clipboard()->setText(ToQString(text), QClipboard::Clipboard);
}

std::string TQtBackend::ClipboardText()
{
    return FromQString(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

TRect TQtBackend::WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
}
