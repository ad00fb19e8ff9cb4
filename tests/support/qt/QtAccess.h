#pragma once
// For tests only: the real Qt widgets behind platform objects, so that a
// test can send them real events (QTest mouse moves, double clicks, keys,
// menu clicks) and look at what they show.
#include <QAction>
#include <QImage>
#include <QMenuBar>
#include <QWidget>

class TForm;
class TControl;
class TMenuItem;

namespace QtAccess {
// The form's top-level window.
QWidget* Window(const TForm& form);
// The client surface: the widget that shows the retained picture and
// reports the pointer in client pixels.
QWidget* Surface(const TForm& form);
// The menu bar, nullptr for a form without a menu.
QMenuBar* MenuBar(const TForm& form);
// The action of a menu item (a sub-menu's menu action), nullptr before the
// form has built its menu.
QAction* Action(const TMenuItem& item);
// The widget of a control; a form's is its window.
QWidget* Widget(const TControl& control);
// The retained picture of the client area.
QImage SurfaceImage(const TForm& form);
} // namespace QtAccess
