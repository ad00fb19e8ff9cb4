// The main of every test program that uses Qt: the offscreen platform unless
// told otherwise, and the application object brought up on the Qt backend.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "platform/Forms.h"

namespace {
QtMessageHandler QtDefaultHandler = nullptr;

// The offscreen platform complains at every raise(); that is not news.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support raise()")))
        return;
    QtDefaultHandler(type, context, message);
}
} // namespace

int main(int argc, char** argv)
{
    QtDefaultHandler = qInstallMessageHandler(QuietHandler);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    Application->Initialize();
    return RUN_ALL_TESTS();
}
