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
#include <exception>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "Forms.h"
#include "RasterDevice.h"

// Runs a program handler on behalf of Qt: an exception that escapes it is
// shown by the application object, and the event loop carries on (Qt itself
// must never see one).
template <class THandler>
void RunHandler(THandler&& handler)
{
    try {
        handler();
    } catch (const Exception& error) {
        Application->ShowException(error);
    } catch (const std::exception& error) {
        Application->ShowException(Exception(error.what()));
    } catch (...) {
        Application->ShowException(Exception("Unknown error"));
    }
}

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
// The form a component belongs to, through its owners.
TForm* OwnerForm(const TComponent* component);
// The first AutoHint status bar of the form shows the hint.
void ShowHintOnForm(TForm* form, const std::string& hint);

struct TControl::TPeer {
    explicit TPeer(QWidget* widget) : Widget(widget) {}
    ~TPeer() { delete Widget.data(); }
    QPointer<QWidget> Widget;
};

struct TMenuItem::TPeer {
    ~TPeer()
    {
        // A sub-menu owns its menu action.
        if (Menu)
            delete Menu.data();
        else
            delete Action.data();
    }
    QPointer<QAction> Action;
    QPointer<QMenu> Menu;
};

// The raster device of a form's surface. Drawing outside a paint must show
// at once, so every primitive asks the surface widget for an update.
class TSurfaceDevice : public TCanvasDevice {
public:
    TSurfaceDevice() : Raster(1, 1) {}
    void FillRect(const TRect& rect, TColor color) override;
    void FrameRect(const TRect& rect, TColor color) override;
    void Line(int x0, int y0, int x1, int y1, TColor color) override;
    void Text(int x, int y, const std::string& text, const TFontSpec& font, TColor foreground,
              TColor background) override;
    TSize TextExtent(const std::string& text, const TFontSpec& font) override;
    TColor PixelAt(int x, int y) const override;

    TRasterDevice Raster;
    QPointer<QWidget> Surface;
    // An update of the surface has been asked for and not yet painted: later
    // primitives need not ask again.
    bool UpdatePending = false;

private:
    void Changed();
};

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
    TSurfaceWidget(TForm& form, QWidget* parent);
    TForm& Form;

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

struct TForm::TFormPeer {
    explicit TFormPeer(TForm& form);
    ~TFormPeer();

    // Clears the surface, runs OnPaint and shows the result.
    void Paint();
    // Paints at the next turn of the event loop (once, however often asked).
    void QueuePaint();
    // Gives the window, the menu bar and the surface the form's bounds.
    void ApplyBounds();
    // Gives the surface the device pixel ratio of the screen it is on; true
    // when that changed it (and cleared it).
    bool ApplyScale();
    // Moves the window, before it is shown, so that it lies wholly on its
    // screen where it fits.
    void KeepOnScreen();
    // The height of the real menu bar, 0 without one.
    int MenuBarHeight() const;
    // Builds the menu bar from the form's main menu.
    void BuildMenuBar(TMainMenu& menu);

    TForm& Form;
    TFormWindow* Window;
    TSurfaceWidget* Surface;
    QMenuBar* MenuBar = nullptr;
    // Window-wide shortcuts of actions that no menu item carries.
    std::vector<QPointer<QAction>> ActionShortcuts;
    // Shortcuts already taken; the first item or action with a key keeps it.
    std::set<TShortCut> UsedShortCuts;
    TSurfaceDevice Device;
    TCanvas Canvas;
    bool Painting = false;
    bool PaintQueued = false;
    bool Modal = false;
    bool DialogBorder = false;
    bool ScreenCenter = false;
    int SurfaceWidth = -1, SurfaceHeight = -1;
};
