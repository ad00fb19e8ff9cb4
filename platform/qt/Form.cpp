// The form peer on Qt: a top-level window with an optional menu bar above a
// fixed-size client surface. Controls lie inside the surface at their client
// coordinates, over the picture, as on the platform the program was written for.
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "platform/DevicePixels.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"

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

// ---- Widgets -----------------------------------------------------------

namespace {

TShiftState ShiftOf(const QKeyEvent* event)
{
    TShiftState shift = 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

// The virtual-key code of a key, 0 for one the program has no use for.
std::uint16_t VirtualKeyOf(const QKeyEvent* event)
{
    const int key = event->key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<std::uint16_t>(key); // the same codes as ASCII
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<std::uint16_t>(vkF1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab, told apart by its modifier
        return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vkReturn;
    case Qt::Key_Escape:
        return vkEscape;
    case Qt::Key_Space:
        return vkSpace;
    case Qt::Key_Home:
        return vkHome;
    case Qt::Key_End:
        return vkEnd;
    case Qt::Key_Left:
        return vkLeft;
    case Qt::Key_Up:
        return vkUp;
    case Qt::Key_Right:
        return vkRight;
    case Qt::Key_Down:
        return vkDown;
    default:
        return 0;
    }
}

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
        !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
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

} // namespace

TFormWindow::TFormWindow(TForm& form) : QWidget(nullptr, Qt::Window), Form(form)
{
}

void TFormWindow::closeEvent(QCloseEvent* event)
{
    // The form decides: the main form ends the application, a modal one ends
    // its loop, another one hides.
    event->ignore();
    Form.HandleCloseRequest();
}

void TFormWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;                  // uncovered or restored: the surface is shown as it is
    QtPeerOf(Form).ApplyScale(); // the screen it opened on decides
    // A form that hears keys hears them on its surface, which takes the
    // keyboard when no control is to have it.
    TSurfaceWidget* surface = QtPeerOf(Form).SurfaceWidget;
    if (Form.OnKeyDown) {
        surface->setFocusPolicy(Qt::StrongFocus);
        if (!Form.ActiveControl)
            surface->setFocus(Qt::ActiveWindowFocusReason);
    }
    Form.HandleShown();
}

void TFormWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button, wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Form.HandleEnter()) {
        event->accept();
        return;
    }
    // Keys the focused widget left, the surface's among them, come here.
    if (const std::uint16_t key = VirtualKeyOf(event);
        key != 0 && Form.HandleKeyDown(key, ShiftOf(event))) {
        event->accept();
        return;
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
    Form.HandleDrop(LocalFiles(event->mimeData()));
}

TSurfaceWidget::TSurfaceWidget(TForm& form, TSurfaceDevice& device, QWidget* parent)
    : QWidget(parent), Form(form), Device(device)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSurfaceWidget::paintEvent(QPaintEvent*)
{
    // Only shows the retained picture; OnPaint runs on Repaint, Invalidate,
    // the first show and size changes, never on an expose.
    Device.UpdatePending = false;
    QPainter painter(this);
    // Qt clips to the region the event asks for. The image carries the
    // scale as its device pixel ratio: each of its pixels lands on one
    // device pixel.
    painter.drawImage(QPointF(0, 0), Device.Raster.Image());
}

bool TSurfaceWidget::event(QEvent* event)
{
    // Tab would move the keyboard to the next widget before any key handler
    // heard it: the form has it first.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            Form.HandleKeyDown(vkTab, ShiftOf(key))) {
            key->accept();
            return true;
        }
    }
    // Moved to a screen of another scale: the surface takes its device
    // pixels and the picture is painted anew.
    bool rescale = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    rescale = rescale || event->type() == QEvent::DevicePixelRatioChange; // on the same screen
#endif
    if (rescale && QtPeerOf(Form).ApplyScale()) {
        Form.Invalidate();
        Form.HandleScaleChanged();
    }
    return QWidget::event(event);
}

namespace {

// The client pixel drawn on the device pixel that holds a position of the
// pointer (DevicePixels.h): flooring the position itself would take, at a
// fractional scale, about one device column in three for its left neighbour.
int ClientPixelAt(double position, double scale)
{
    // Qt gives the native device pixel divided by the scale; the small
    // allowance keeps a value just below a whole number on that pixel.
    return ClientPixel(scale, static_cast<int>(std::floor(position * scale + 1e-6)));
}

QPoint ClientPixelOf(const QWidget& surface, QPointF position)
{
    const double scale = surface.devicePixelRatioF();
    return {ClientPixelAt(position.x(), scale), ClientPixelAt(position.y(), scale)};
}

// A form's menu bar. An item it highlights offers its hint (QAction::hovered,
// connected per item); when the bar is left with no item highlighted any
// more (Esc, Alt again, a click elsewhere, the pointer leaving it) the hint
// goes, as it goes when a menu closes. Qt tells no signal for that, so each
// event the bar handles is looked at for it.
class TMenuBarWidget : public QMenuBar {
public:
    TMenuBarWidget(QWidget* parent, TForm& form) : QMenuBar(parent), Form_(form) {}

protected:
    bool event(QEvent* event) override
    {
        const bool highlighted = activeAction() != nullptr;
        const bool handled = QMenuBar::event(event);
        if (highlighted && !activeAction())
            Form_.ShowHint("");
        return handled;
    }

private:
    TForm& Form_;
};

} // namespace

void TSurfaceWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = ClientPixelOf(*this, event->position());
    Form.HandlePointerMove(ShiftOf(event), position.x(), position.y());
}

void TSurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The handler asks where the pointer is; it is told the client pixel of
    // this click, the one a pointer movement here reported, rather than the
    // cursor position Qt rounds to whole logical pixels.
    const QPoint pixel = ClientPixelOf(*this, event->position());
    CursorOverride() = mapToGlobal(pixel);
    Form.HandleDoubleClick();
    CursorOverride().reset();
}

// ---- Form peer ---------------------------------------------------------

TQtFormPeer::TQtFormPeer(TForm& form)
    : Form(form), Window(new TFormWindow(form)),
      SurfaceWidget(new TSurfaceWidget(form, Device, Window))
{
    Device.Surface = SurfaceWidget;
    SurfaceWidget->move(0, 0);
    Accessible = std::make_unique<TAccessibleSurfaceTables>(SurfaceWidget);
    SurfaceWidget->Tables = Accessible.get();
}

TQtFormPeer::~TQtFormPeer()
{
    SurfaceWidget->Tables = nullptr;
    Accessible.reset();
    for (const QPointer<QAction>& action : ActionShortcuts)
        delete action.data();
    delete Window;
}

void TQtFormPeer::ClearSurface(TColor color)
{
    Device.Raster.Clear(color);
}

void TQtFormPeer::ShowSurface()
{
    if (SurfaceWidget->isVisible())
        SurfaceWidget->repaint();
}

void TQtFormPeer::PostPaint()
{
    // Bound to the surface: a form destroyed first takes the call with it.
    TForm* form = &Form;
    QMetaObject::invokeMethod(
        SurfaceWidget, [form] { form->HandlePostedPaint(); }, Qt::QueuedConnection);
}

void TQtFormPeer::SetCaption(const std::string& caption)
{
    Window->setWindowTitle(ToQString(caption));
}

void TQtFormPeer::SetIcon(const TBytes& picture)
{
    Window->setWindowIcon(QIcon(PixmapFromBytes(picture, "the icon")));
}

void TQtFormPeer::SetDialogBorder(bool dialog)
{
    Qt::WindowFlags flags = dialog ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
    if (!dialog)
        flags |= Qt::WindowMinimizeButtonHint;
    Window->setWindowFlags(flags);
}

bool TQtFormPeer::ApplyScale()
{
    const double scale = SurfaceWidget->devicePixelRatioF();
    if (scale == Device.Raster.Scale())
        return false;
    Device.Raster.SetScale(scale, ResolveColor(Form.Color));
    if (QtBackend().ControlsFollowScale(scale))
        PlaceChildren();
    return true;
}

TPoint TQtFormPeer::Position() const
{
    // pos() is the frame's position, the one move() takes; it changes
    // without a move event when the window manager adds its frame.
    return {Window->x(), Window->y()};
}

TRect TQtFormPeer::ScreenArea() const
{
    const QScreen* screen = QGuiApplication::screenAt(Window->pos());
    if (!screen)
        screen = Window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
}

TSize TQtFormPeer::OuterSize() const
{
    // The frame is known once the window is shown (none without a window
    // manager).
    if (!Window->isVisible())
        return {};
    const QRect frame = Window->frameGeometry();
    return {frame.width(), frame.height()};
}

int TQtFormPeer::MenuBarHeight() const
{
    if (!MenuBar)
        return 0;
    const int width = std::max(Form.ClientWidth(), 1);
    const int height = MenuBar->heightForWidth(width);
    return height > 0 ? height : MenuBar->sizeHint().height();
}

bool TQtFormPeer::SetBounds(int left, int top, int width, int height, TColor color)
{
    const bool rescaled = ApplyScale();
    const bool resized = width != SurfaceWidth || height != SurfaceHeight || rescaled;
    if (resized) {
        SurfaceWidth = width;
        SurfaceHeight = height;
        Device.Raster.Resize(width, height, color);
        SurfaceWidget->setFixedSize(width, height);
    }
    PlaceChildren();
    Window->move(left, top);
    return resized;
}

void TQtFormPeer::PlaceChildren()
{
    const int menuHeight = MenuBarHeight();
    if (MenuBar)
        MenuBar->setGeometry(0, 0, SurfaceWidth, menuHeight);
    SurfaceWidget->move(0, menuHeight);
    // Fixed size whatever the border: the layouts are the program's to set.
    Window->setFixedSize(SurfaceWidth, SurfaceHeight + menuHeight);
}

void TQtFormPeer::Show()
{
    Window->show();
    Window->raise();
}

void TQtFormPeer::Hide()
{
    Window->hide();
}

bool TQtFormPeer::Visible() const
{
    return Window->isVisible();
}

bool TQtFormPeer::OnScreen() const
{
    const QWindow* window = Window->windowHandle();
    return window && window->isExposed();
}

void TQtFormPeer::SetModal(bool modal)
{
    Window->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

void TQtFormPeer::Activate(TControl* focus)
{
    if (!focus) {
        Window->activateWindow();
        return;
    }
    if (auto* peer = static_cast<TQtControlPeer*>(focus->Peer()); peer && peer->Widget)
        peer->Widget->setFocus(Qt::ActiveWindowFocusReason);
}

TPoint TQtFormPeer::ScreenToClient(TPoint screen) const
{
    const QPoint client = SurfaceWidget->mapFromGlobal(QPoint(screen.X, screen.Y));
    return {client.x(), client.y()};
}

TPoint TQtFormPeer::ClientToScreen(TPoint client) const
{
    const QPoint screen = SurfaceWidget->mapToGlobal(QPoint(client.X, client.Y));
    return {screen.x(), screen.y()};
}

void TQtFormPeer::AcceptDrops(bool accept)
{
    Window->setAcceptDrops(accept);
}

void TQtFormPeer::SetAccessibleTables(TAccessibleTables* tables)
{
    Accessible->SetSource(tables);
}

void TQtFormPeer::AccessibleTablesChanged()
{
    Accessible->Changed();
}

void TQtFormPeer::AccessibleFocus(int table, int column, int row)
{
    Accessible->Focus(table, column, row);
}

// ---- Menu bar and shortcuts ----------------------------------------------

TQtMenuItemPeer::~TQtMenuItemPeer()
{
    // A sub-menu owns its menu action.
    if (Menu)
        delete Menu.data();
    else
        delete Action.data();
}

void TQtMenuItemPeer::Update()
{
    if (Action && !Action->isSeparator())
        Action->setText(ToQString(Item.EffectiveCaption()));
}

void TQtFormPeer::CreateMenuBar()
{
    delete MenuBar;
    MenuBar = new TMenuBarWidget(Window, Form);
    // Always in the window: a global menu would take it out of the layout
    // the program counts with.
    MenuBar->setNativeMenuBar(false);
    MenuBar->show();
}

std::unique_ptr<TMenuItemPeer> TQtFormPeer::CreateMenuItem(TMenuItem& item, TMenuItemPeer* parent,
                                                           TShortCut key, const TImageList* images)
{
    QWidget* container = parent ? static_cast<TQtMenuItemPeer*>(parent)->Menu.data()
                                : static_cast<QWidget*>(MenuBar);
    auto peer = std::make_unique<TQtMenuItemPeer>(item);
    QAction* action = nullptr;
    if (item.Caption() == "-") {
        action = new QAction(Window);
        action->setSeparator(true);
        container->addAction(action);
    } else if (!item.Items.empty()) {
        auto* subMenu = new QMenu(Window);
        peer->Menu = subMenu;
        // A menu that closes takes its item's hint back, as menus of the
        // desktop do; a command chosen from it sets its own texts.
        TForm* form = &Form;
        QObject::connect(subMenu, &QMenu::aboutToHide, subMenu, [form] { form->ShowHint(""); });
        action = subMenu->menuAction();
        container->addAction(action);
    } else {
        action = new QAction(Window);
        container->addAction(action);
        TMenuItem* clicked = &item;
        QObject::connect(action, &QAction::triggered, action,
                         [clicked] { RunHandler([&] { clicked->Click(); }); });
        if (key != 0) {
            action->setShortcut(ToKeySequence(key));
            action->setShortcutContext(Qt::WindowShortcut);
            // Also on the window itself, so that the key works whether or
            // not a menu is open or the item sits in a sub-menu.
            Window->addAction(action);
        }
    }
    if (!action->isSeparator()) {
        action->setText(ToQString(item.EffectiveCaption()));
        action->setIcon(ImageListIcon(images, item.EffectiveImageIndex()));
        action->setIconVisibleInMenu(true);
        // Qt's place for an action's hint; the status bar is fed on hover below.
        action->setStatusTip(ToQString(item.EffectiveHint()));
        TForm* form = &Form;
        TMenuItem* hovered = &item;
        QObject::connect(action, &QAction::hovered, action,
                         [form, hovered] { form->ShowHint(hovered->EffectiveHint()); });
    }
    peer->Action = action;
    return peer;
}

void TQtFormPeer::AddShortCut(TShortCut key, TAction& action)
{
    auto* shortcut = new QAction(Window);
    shortcut->setShortcut(ToKeySequence(key));
    shortcut->setShortcutContext(Qt::WindowShortcut);
    Window->addAction(shortcut);
    TAction* target = &action;
    QObject::connect(shortcut, &QAction::triggered, shortcut, [target] { target->Execute(); });
    ActionShortcuts.push_back(shortcut);
}
