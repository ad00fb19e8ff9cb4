// Accessible roles of the backend's widgets. Qt would describe them by their
// base classes: a status bar as a plain frame and a form's window as a
// filler, so a screen reader's "read the status bar" would find nothing. A
// form's surface has the tables drawn on it as its children, after its
// controls (AccessibleTables.cpp).
// Names are the widgets' own: a status bar's accessible name follows its
// text (set with its change event by the status bar widget), a window's is
// its title.
#include "platform/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/qt/QtPeers.h"

namespace {

// The window of a form: a dialog when its border is a dialog's, else a
// frame. The window type is read at every question, as the description may
// set the border after a screen reader first asked.
class TAccessibleFormWindow : public QAccessibleWidget {
public:
    explicit TAccessibleFormWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window)
    {
    }
    QAccessible::Role role() const override
    {
        return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked with the object's own class first: a widget being destroyed is
    // asked as a plain QWidget and gets nothing from here.
    if (className == QLatin1String(TStatusBarWidget::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (className == QLatin1String(TFormWindow::staticMetaObject.className()))
        return new TAccessibleFormWindow(widget);
    if (className == QLatin1String(TSurfaceWidget::staticMetaObject.className()))
        return MakeAccessibleSurface(static_cast<TSurfaceWidget*>(widget));
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    QAccessible::installFactory(AccessibleFactory);
}
