/*
 * Turns the steps of the typed form contract into Qt input and reads results back from the Qt
 * objects behind a form. It keeps no state of its own: QtAccess leads from a form, control or menu
 * item to its window, surface, widget or action. Pointer events enter at the window handle, so Qt
 * picks the widget under the point, while menu items and buttons are triggered directly. Later and
 * After only queue a task, so a test calls them before the modal loop that is to run it.
 */
#pragma once
// The side that plays the user of the Qt backend in the form contract, on the
// offscreen platform: real Qt events.
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"
#include "tests/support/qt/QtAccess.h"

struct TQtSide {
    static constexpr const char* Name = "Qt";
    static TBackend& Backend() { return QtBackend(); }
    static void Show(TForm& form)
    {
        form.Show();
        QWidget* window = QtAccess::Window(form);
        window->activateWindow();
        // A failed ASSERT leaves only this function; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Callers give client pixels of the surface, but the events go to the window, whose origin
    // differs where a menu or frame lies between.
    static QPoint InWindow(const TForm& form, int x, int y)
    {
        return QtAccess::Surface(form)->mapTo(QtAccess::Window(form), QPoint(x, y));
    }
    static void Move(TForm& form, int x, int y)
    {
        QTest::mouseMove(QtAccess::Window(form)->windowHandle(), InWindow(form, x, y));
    }
    static void DoubleClick(TForm& form, int x, int y)
    {
        // The contract reads the cursor after a double click and expects it at this point.
        QCursor::setPos(QtAccess::Surface(form)->mapToGlobal(QPoint(x, y)));
        QTest::mouseDClick(QtAccess::Window(form)->windowHandle(), Qt::LeftButton, {},
                           InWindow(form, x, y));
    }
    static void Drop(TForm& form, const std::vector<std::string>& paths)
    {
        // May live on the stack, since sendEvent returns only after the event is handled.
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        mime.setUrls(urls);
        // A drop goes where the drag entered and was taken.
        QDragEnterEvent enter(QPoint(50, 100), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(QtAccess::Window(form), &enter);
        QDropEvent drop(QPointF(50, 100), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(QtAccess::Window(form), &drop);
    }
    static void Key(TForm& form, TShortCut key)
    {
        const QKeyCombination combination =
            key == 0x0D ? QKeyCombination(Qt::Key_Return) : ToKeySequence(key)[0];
        QTest::keyClick(QtAccess::Window(form), combination.key(), combination.keyboardModifiers());
    }
    static void CloseButton(TForm& form) { QtAccess::Window(form)->close(); }
    // Left for the loop that runs next, as the window system leaves it.
    static void QueueCloseButton(TForm& form)
    {
        // The event queue takes ownership of a posted event and deletes it, so it must come from
        // the heap.
        QCoreApplication::postEvent(QtAccess::Window(form), new QCloseEvent);
    }
    static std::string MenuCaption(const TMenuItem& item)
    {
        QAction* action = QtAccess::Action(item);
        return action->isSeparator() ? "-" : action->text().toStdString();
    }
    static TShortCut MenuKey(const TMenuItem& item)
    {
        const QKeySequence keys = QtAccess::Action(item)->shortcut();
        // Searches for the key whose sequence equals the action's; the lowest match wins, and 0
        // means none matched.
        for (unsigned key = 1; key < 0x10000; ++key)
            if (IsSupportedShortCut(static_cast<TShortCut>(key)) &&
                ToKeySequence(static_cast<TShortCut>(key)) == keys)
                return static_cast<TShortCut>(key);
        return 0;
    }
    static void HoverMenuItem(TForm&, TMenuItem& item) { QtAccess::Action(item)->hover(); }
    static void ClickMenuItem(TForm&, TMenuItem& item) { QtAccess::Action(item)->trigger(); }
    static std::string ToolTip(const TToolButton& button)
    {
        return QtAccess::Widget(button)->toolTip().toStdString();
    }
    static void Click(TControl& control)
    {
        // A control whose widget is no button gives null here and the click does nothing.
        if (auto* button = qobject_cast<QAbstractButton*>(QtAccess::Widget(control)))
            button->click();
    }
    static std::string ClipboardText()
    {
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
    }
    static std::string ShownText(const TStatusBar& bar)
    {
        return QtAccess::Widget(bar)->accessibleName().toStdString();
    }
    static void Later(std::function<void()> task) { QTimer::singleShot(0, std::move(task)); }
    static void After(int milliseconds, std::function<void()> task)
    {
        // Nothing cancels the timer, so the task can outlive the test's locals and must check
        // shared state before touching them.
        QTimer::singleShot(milliseconds, std::move(task));
    }
};

using TBackendSide = TQtSide;
