#pragma once
// Inside the Qt backend: the peers behind the platform objects and the
// widgets they drive. Nothing outside platform/qt includes this.
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Peers.h"
#include "platform/ShownSurface.h"
#include "platform/qt/AccessibleTables.h"
#include "platform/qt/RasterDevice.h"

// While a pointer event's handler runs: the position GetCursorPos reports,
// the event's own, so that the handler sees the pixel the event was at.
std::optional<QPoint>& CursorOverride();

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);
QKeySequence ToKeySequence(TShortCut shortCut);
// The image of an image list, as an icon; a null icon when there is none.
QIcon ImageListIcon(const TImageList* images, int index);
// PNG (or any image Qt reads) data; throws Exception when it is not one.
QPixmap PixmapFromBytes(const TBytes& bytes, const std::string& what);

// A control's widget. The widget goes with the peer.
class TQtControlPeer : public TControlPeer {
public:
    explicit TQtControlPeer(QWidget* widget);
    ~TQtControlPeer() override;
    void SetBounds(int left, int top, int width, int height) override;
    void Update() override {}
    QPointer<QWidget> Widget;
};

// A menu entry: its action, and for a sub-menu the menu, which owns the action.
class TQtMenuItemPeer : public TMenuItemPeer {
public:
    explicit TQtMenuItemPeer(TMenuItem& item) : Item(item) {}
    ~TQtMenuItemPeer() override;
    void Update() override;
    TMenuItem& Item;
    QPointer<QAction> Action;
    QPointer<QMenu> Menu;
};

// The raster device of a form's surface. Drawing outside a paint must show
// at once, so every primitive asks the surface widget for an update.
class TSurfaceDevice : public TShownSurface {
public:
    TSurfaceDevice() : TShownSurface(Raster), Raster(1, 1) {}

    TRasterDevice Raster;
    QPointer<QWidget> Surface;
    // An update of the surface has been asked for and not yet painted: later
    // primitives need not ask again.
    bool UpdatePending = false;

private:
    void Changed() override;
};

class TQtFormPeer;

// The top-level window of a form: menu bar on top, client surface below.
class TFormWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFormWindow(TForm& form);
    TForm& Form;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The client area: shows the retained surface and reports the pointer.
class TSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    TSurfaceWidget(TForm& form, TSurfaceDevice& device, QWidget* parent);
    TForm& Form;
    TSurfaceDevice& Device;
    // The tables drawn on it, as screen readers see them; nullptr while the
    // peer goes.
    TAccessibleSurfaceTables* Tables = nullptr;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A status bar with one text, cut short with an ellipsis when it is too long.
class TStatusBarWidget : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBarWidget(QWidget* parent);
    void SetText(const QString& text);
    QString Text() const { return Text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString Text_;
};

// A tool button that offers its hint when the pointer enters it.
class TToolButtonWidget : public QToolButton {
    Q_OBJECT
public:
    TToolButtonWidget(TToolButton& button, QWidget* parent);
    TToolButton& Button;
    void UpdateHint();

protected:
    void enterEvent(QEnterEvent* event) override;
};

class TQtFormPeer : public TFormPeer {
public:
    explicit TQtFormPeer(TForm& form);
    ~TQtFormPeer() override;

    TCanvasDevice& Surface() override { return Device; }
    void ClearSurface(TColor color) override;
    void ShowSurface() override;
    void PostPaint() override;
    void SetCaption(const std::string& caption) override;
    void SetIcon(const TBytes& picture) override;
    void SetDialogBorder(bool dialog) override;
    bool SetBounds(int left, int top, int clientWidth, int clientHeight, TColor color) override;
    void Show() override;
    void Hide() override;
    bool Visible() const override;
    bool OnScreen() const override;
    void SetModal(bool modal) override;
    void Activate(TControl* focus) override;
    TPoint ScreenToClient(TPoint screen) const override;
    TPoint ClientToScreen(TPoint client) const override;
    void AcceptDrops(bool accept) override;
    void SetAccessibleTables(TAccessibleTables* tables) override;
    void AccessibleTablesChanged() override;
    void AccessibleFocus(int table, int column, int row) override;
    void CreateMenuBar() override;
    std::unique_ptr<TMenuItemPeer> CreateMenuItem(TMenuItem& item, TMenuItemPeer* parent,
                                                  TShortCut key, const TImageList* images) override;
    void AddShortCut(TShortCut key, TAction& action) override;
    std::unique_ptr<TControlPeer> CreateStatusBar(TStatusBar& bar, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateToolBar(TToolBar& bar, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateToolButton(TToolButton& button,
                                                   TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreatePanel(TPanel& panel, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateImage(TImage& image, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateLabel(TLabel& label, TControlPeer* parent) override;
    std::unique_ptr<TControlPeer> CreateButton(TButton& button, TControlPeer* parent) override;

    TPoint Position() const override;
    TRect ScreenArea() const override;
    TSize OuterSize() const override;

    // Gives the surface the device pixel ratio of the screen it is on; true
    // when that changed it (and cleared it).
    bool ApplyScale();
    // The height of the real menu bar, 0 without one.
    int MenuBarHeight() const;
    // Puts the menu bar above the surface and sizes the window to both.
    void PlaceChildren();
    // The widget a control lies in.
    QWidget* ParentWidget(TControlPeer* parent) const;
    // Shows a new control's widget; the form hears the pointer only over
    // its own surface, not over the control.
    std::unique_ptr<TControlPeer> Adopt(std::unique_ptr<TQtControlPeer> peer);

    TForm& Form;
    TSurfaceDevice Device;
    TFormWindow* Window;
    TSurfaceWidget* SurfaceWidget;
    QMenuBar* MenuBar = nullptr;
    std::unique_ptr<TAccessibleSurfaceTables> Accessible;
    // Window-wide shortcuts of actions that no menu item carries.
    std::vector<QPointer<QAction>> ActionShortcuts;
    int SurfaceWidth = -1, SurfaceHeight = -1;
};

// The peer of a form on Qt.
inline TQtFormPeer& QtPeerOf(const TForm& form)
{
    return static_cast<TQtFormPeer&>(form.FormPeer());
}
