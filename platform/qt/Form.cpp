// TForm on Qt: a top-level window with an optional menu bar above a
// fixed-size client surface. Controls lie inside the surface at their client
// coordinates, over the picture, as on the platform the program was written for.
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "QtPeers.h"
#include "ShellApi.h"
#include "TestSeams.h"

// ---- Surface device ----------------------------------------------------

void TSurfaceDevice::Changed()
{
    // One update per turn of the event loop is enough; asking for it at
    // every primitive would cost more than drawing the primitive.
    if (Surface && !UpdatePending) {
        UpdatePending = true;
        Surface->update();
    }
}

void TSurfaceDevice::FillRect(const TRect& rect, TColor color)
{
    Raster.FillRect(rect, color);
    Changed();
}

void TSurfaceDevice::FrameRect(const TRect& rect, TColor color)
{
    Raster.FrameRect(rect, color);
    Changed();
}

void TSurfaceDevice::Line(int x0, int y0, int x1, int y1, TColor color)
{
    Raster.Line(x0, y0, x1, y1, color);
    Changed();
}

void TSurfaceDevice::Text(int x, int y, const std::string& text, const TFontSpec& font,
                          TColor foreground, TColor background)
{
    Raster.Text(x, y, text, font, foreground, background);
    Changed();
}

TSize TSurfaceDevice::TextExtent(const std::string& text, const TFontSpec& font)
{
    return Raster.TextExtent(text, font);
}

TColor TSurfaceDevice::PixelAt(int x, int y) const
{
    return Raster.PixelAt(x, y);
}

// ---- Widgets -----------------------------------------------------------

namespace {

TShiftState ShiftOf(const QMouseEvent* event)
{
    TShiftState shift = 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local file name of one file: URI, byte for byte. A name on Linux is
// any bytes but NUL; the URI carries them percent-encoded, and decoding them
// into a QString would replace every byte that is not UTF-8. Empty for a URI
// that names no local file.
std::string LocalFileName(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), uri.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
        return {};
    uri.remove_prefix(scheme.size());
    // file:///path or file://localhost/path; another host is not local.
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return {};
    uri.remove_prefix(slash);
    std::string name;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '?' || uri[i] == '#')
            break;
        if (uri[i] == '%' && i + 2 < uri.size() && HexValue(uri[i + 1]) >= 0 &&
            HexValue(uri[i + 2]) >= 0) {
            name += static_cast<char>(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2]));
            i += 2;
        } else {
            name += uri[i];
        }
    }
    if (name.find('\0') != std::string::npos)
        return {};
    return name;
}

// The local files of a drop, in their order. The list is read from the raw
// text/uri-list (lines of URIs, '#' lines are comments), so that names keep
// their exact bytes; a drop that carries URLs in another form goes through
// Qt's URL list.
std::vector<std::string> LocalFiles(const QMimeData* mime)
{
    std::vector<std::string> files;
    if (!mime)
        return files;
    const QString uriList = QStringLiteral("text/uri-list");
    if (mime->hasFormat(uriList)) {
        const QByteArray data = mime->data(uriList);
        const std::string_view text(data.constData(), static_cast<std::size_t>(data.size()));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.remove_suffix(1);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            if (line.empty() || line.front() == '#')
                continue;
            std::string name = LocalFileName(line);
            if (!name.empty())
                files.push_back(std::move(name));
        }
        return files;
    }
    if (mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return files;
}

// A dropped file is read, never moved: a move accepted here would let the
// file manager delete its source.
bool AcceptFileDrag(QDropEvent* event)
{
    if (LocalFiles(event->mimeData()).empty()) {
        event->ignore();
        return false;
    }
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

}  // namespace

TFormWindow::TFormWindow(TForm& form) : QWidget(nullptr, Qt::Window), Form(form) {}

void TFormWindow::closeEvent(QCloseEvent* event)
{
    // The form decides: the main form ends the application, a modal one ends
    // its loop, another one hides.
    event->ignore();
    RunHandler([&] { Form.Close(); });
}

void TFormWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // uncovered or restored: the surface is shown as it is
    Form.FormPeer()->ApplyScale(); // the screen it opened on decides
    Form.FormPeer()->Paint();
    if (Form.ActiveControl && Form.ActiveControl->Peer() && Form.ActiveControl->Peer()->Widget)
        Form.ActiveControl->Peer()->Widget->setFocus(Qt::ActiveWindowFocusReason);
}

void TFormWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button, wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (TComponent* component : Form.Components()) {
            auto* button = dynamic_cast<TButton*>(component);
            if (!button || !button->Default || !button->Peer())
                continue;
            if (auto* widget = qobject_cast<QPushButton*>(button->Peer()->Widget.data())) {
                widget->click();
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void TFormWindow::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFileDrag(event);
}

void TFormWindow::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptFileDrag(event);
}

void TFormWindow::dropEvent(QDropEvent* event)
{
    if (!AcceptFileDrag(event))
        return;
    const HDROP drop = MakeDrop(LocalFiles(event->mimeData()));
    TMessage message;
    message.Msg = WM_DROPFILES;
    message.WParam = drop;
    RunHandler([&] { Form.Dispatch(message); });
    // The handler normally finished the drop itself; this is for one that
    // did not, or threw.
    DragFinish(drop);
}

TSurfaceWidget::TSurfaceWidget(TForm& form, QWidget* parent) : QWidget(parent), Form(form)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSurfaceWidget::paintEvent(QPaintEvent*)
{
    // Only shows the retained picture; OnPaint runs on Repaint, Invalidate,
    // the first show and size changes, never on an expose.
    Form.FormPeer()->Device.UpdatePending = false;
    QPainter painter(this);
    // Qt clips to the region the event asks for. The image carries the
    // scale as its device pixel ratio: each of its pixels lands on one
    // device pixel.
    painter.drawImage(QPointF(0, 0), Form.FormPeer()->Device.Raster.Image());
}

bool TSurfaceWidget::event(QEvent* event)
{
    // Moved to a screen of another scale: the surface takes its device
    // pixels and the picture is painted anew.
    bool rescale = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    rescale = rescale || event->type() == QEvent::DevicePixelRatioChange; // on the same screen
#endif
    if (rescale && Form.FormPeer()->ApplyScale())
        Form.FormPeer()->QueuePaint();
    return QWidget::event(event);
}

namespace {

// The client pixel drawn on the device pixel that holds a position of the
// pointer. A client pixel x covers the device pixels from floor(s * x) up to
// floor(s * (x + 1)), excluded; at a fractional scale those spans are 1 or
// 2 device pixels wide, so flooring the position itself would take about one
// device column in three for its left neighbour. At scale 1 this is floor.
int ClientPixel(double position, double scale)
{
    // Qt gives the native device pixel divided by the scale; the small
    // allowance keeps a value just below a whole number on that pixel.
    const double device = std::floor(position * scale + 1e-6);
    int x = static_cast<int>(std::floor(position));
    while (std::floor(scale * (x + 1)) <= device)
        ++x;
    while (std::floor(scale * x) > device)
        --x;
    return x;
}

QPoint ClientPixelOf(const QWidget& surface, QPointF position)
{
    const double scale = surface.devicePixelRatioF();
    return {ClientPixel(position.x(), scale), ClientPixel(position.y(), scale)};
}

}  // namespace

void TSurfaceWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!Form.OnMouseMove)
        return;
    const QPoint position = ClientPixelOf(*this, event->position());
    const TShiftState shift = ShiftOf(event);
    RunHandler([&] { Form.OnMouseMove(&Form, shift, position.x(), position.y()); });
}

void TSurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !Form.OnDblClick)
        return;
    // The handler asks where the pointer is; it is told the client pixel of
    // this click, the one a pointer movement here reported, rather than the
    // cursor position Qt rounds to whole logical pixels.
    const QPoint pixel = ClientPixelOf(*this, event->position());
    CursorOverride() = mapToGlobal(pixel);
    RunHandler([&] { Form.OnDblClick(&Form); });
    CursorOverride().reset();
}

// ---- Form peer ---------------------------------------------------------

TForm::TFormPeer::TFormPeer(TForm& form)
    : Form(form), Window(new TFormWindow(form)), Surface(new TSurfaceWidget(form, Window))
{
    Device.Surface = Surface;
    Canvas.SetDevice(&Device);
    Surface->move(0, 0);
}

TForm::TFormPeer::~TFormPeer()
{
    delete Window;
}

void TForm::TFormPeer::Paint()
{
    if (Painting)
        return;  // a Repaint from inside OnPaint
    Painting = true;
    Device.Raster.Clear(ResolveColor(Form.Color));
    if (Form.OnPaint)
        RunHandler([&] { Form.OnPaint(&Form); });
    Painting = false;
    if (Surface->isVisible())
        Surface->repaint();
}

void TForm::TFormPeer::QueuePaint()
{
    if (PaintQueued)
        return;
    PaintQueued = true;
    // Bound to the surface: a form destroyed first takes the call with it.
    QMetaObject::invokeMethod(
        Surface,
        [this] {
            PaintQueued = false;
            Paint();
        },
        Qt::QueuedConnection);
}

bool TForm::TFormPeer::ApplyScale()
{
    const double scale = Surface->devicePixelRatioF();
    if (scale == Device.Raster.Scale())
        return false;
    Device.Raster.SetScale(scale, ResolveColor(Form.Color));
    return true;
}

void TForm::TFormPeer::KeepOnScreen()
{
    // A position chosen for a larger screen, or for a scale of 1, would open
    // the window partly off this one; the outer size counts the frame.
    QScreen* screen = QGuiApplication::screenAt(QPoint(Form.Left(), Form.Top()));
    if (!screen)
        screen = Window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int left = std::clamp(Form.Left(), area.x(),
                                std::max(area.x(), area.x() + area.width() - Form.Width()));
    const int top = std::clamp(Form.Top(), area.y(),
                               std::max(area.y(), area.y() + area.height() - Form.Height()));
    if (left != Form.Left() || top != Form.Top())
        Form.SetBounds(left, top, Form.Width(), Form.Height());
}

int TForm::TFormPeer::MenuBarHeight() const
{
    if (!MenuBar)
        return 0;
    const int width = std::max(Form.ClientWidth(), 1);
    const int height = MenuBar->heightForWidth(width);
    return height > 0 ? height : MenuBar->sizeHint().height();
}

void TForm::TFormPeer::ApplyBounds()
{
    const int width = std::max(Form.ClientWidth(), 0);
    const int height = std::max(Form.ClientHeight(), 0);
    const bool rescaled = ApplyScale();
    const bool resized = width != SurfaceWidth || height != SurfaceHeight || rescaled;
    if (resized) {
        SurfaceWidth = width;
        SurfaceHeight = height;
        Device.Raster.Resize(width, height, ResolveColor(Form.Color));
        Surface->setFixedSize(width, height);
    }
    const int menuHeight = MenuBarHeight();
    if (MenuBar)
        MenuBar->setGeometry(0, 0, width, menuHeight);
    Surface->move(0, menuHeight);
    // Fixed size whatever the border: the layouts are the program's to set.
    Window->setFixedSize(width, height + menuHeight);
    Window->move(Form.Left_, Form.Top_);
    if (resized)
        QueuePaint();
}


// ---- TForm -------------------------------------------------------------

// The real window's position, wherever the user or the window manager has
// put it since, so that SetBounds(Left, Top, ...) keeps it there. pos() is
// the frame's position, the one move() takes; it changes without a move
// event when the window manager adds its frame.
int TForm::Left() const
{
    return FormPeer_->Window->x();
}

int TForm::Top() const
{
    return FormPeer_->Window->y();
}

TForm::TForm(TComponent* owner) : TControl(owner)
{
    Application->Initialize();
    FormPeer_ = std::make_unique<TFormPeer>(*this);
}

TForm::~TForm()
{
    // Controls first, while their parent widgets still exist.
    for (const QPointer<QAction>& action : FormPeer_->ActionShortcuts)
        delete action.data();
    DestroyComponents();
    Application->FormDestroyed(this);
    FormPeer_.reset();
}

int TForm::ClientWidth() const
{
    return Width_ - 2 * FrameWidth;
}

int TForm::ClientHeight() const
{
    return Height_ - 2 * FrameWidth - CaptionHeight - (Menu_ ? MenuHeight : 0);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    Left_ = left;
    Top_ = top;
    Width_ = Constraints.Width(width);
    Height_ = Constraints.Height(height);
    BoundsChanged();
}

void TForm::BoundsChanged()
{
    FormPeer_->ApplyBounds();
}

void TForm::SetCaption(const std::string& caption)
{
    Caption_ = caption;
    FormPeer_->Window->setWindowTitle(ToQString(caption));
}

TCanvas& TForm::Canvas()
{
    return FormPeer_->Canvas;
}

void TForm::Repaint()
{
    FormPeer_->Paint();
}

void TForm::Invalidate()
{
    FormPeer_->QueuePaint();
}

void TForm::Show()
{
    if (!FormPeer_->Window->isVisible())
        FormPeer_->KeepOnScreen();
    FormPeer_->Window->show();
    FormPeer_->Window->raise();
}

void TForm::Hide()
{
    FormPeer_->Window->hide();
}

bool TForm::Visible() const
{
    return FormPeer_->Window->isVisible();
}

void TForm::Close()
{
    if (FormPeer_->Modal) {
        if (ModalResult == mrNone)
            ModalResult = mrCancel;
        return;  // the modal loop hides the form
    }
    Hide();
    if (Application->MainForm() == this)
        Application->Terminate();
}

int TForm::ShowModal()
{
    ModalResult = mrNone;
    if (TestSeams().ShowModal) {
        ModalResult = TestSeams().ShowModal(*this);
        return ModalResult;
    }
    TFormPeer& peer = *FormPeer_;
    // Modality takes effect when the window is shown.
    peer.Window->hide();
    peer.Window->setWindowModality(Qt::ApplicationModal);
    peer.Modal = true;
    Show();
    peer.Window->activateWindow();
    // As the original platform does: run until a button, Close or the
    // program sets ModalResult.
    while (ModalResult == mrNone && peer.Window->isVisible() && !Application->Terminated())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (ModalResult == mrNone)
        ModalResult = mrCancel;
    peer.Modal = false;
    peer.Window->hide();
    peer.Window->setWindowModality(Qt::NonModal);
    return ModalResult;
}

TPoint TForm::ScreenToClient(TPoint screen) const
{
    const QPoint client = FormPeer_->Surface->mapFromGlobal(QPoint(screen.X, screen.Y));
    return {client.x(), client.y()};
}

TPoint TForm::ClientToScreen(TPoint client) const
{
    const QPoint screen = FormPeer_->Surface->mapToGlobal(QPoint(client.X, client.Y));
    return {screen.x(), screen.y()};
}

void TForm::Dispatch(TMessage&) {}

// ---- Drop --------------------------------------------------------------

void DragAcceptFiles(TForm* form, bool accept)
{
    if (form)
        form->FormPeer()->Window->setAcceptDrops(accept);
}
