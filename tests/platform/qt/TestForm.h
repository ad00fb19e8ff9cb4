#pragma once
// The test forms (tests/platform/core/TestForms.h) and the fixture of the Qt
// tests, which answers every message box, so that nothing modal blocks.
#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "tests/PlatformTest.h"
#include "tests/platform/core/TestForms.h"
#include "tests/support/qt/QtAccess.h"

// Every test starts with clean seams; message boxes are recorded, never shown.
class TQtTest : public TPlatformTest {
protected:
    // Shows the form's window and waits until it can take real input.
    static void ShowAndActivate(TForm& form)
    {
        form.Show();
        QWidget* window = QtAccess::Window(form);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // A client point of the form as a point of its top-level window.
    static QPoint InWindow(const TForm& form, QPoint client)
    {
        return QtAccess::Surface(form)->mapTo(QtAccess::Window(form), client);
    }

    // What the screen shows at a client point of the form: the window's
    // flushed backing store, not a fresh rendering.
    static QColor OnScreen(const TForm& form, QPoint client)
    {
        QWidget* window = QtAccess::Window(form);
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
        return shown.pixelColor(InWindow(form, client));
    }
};
