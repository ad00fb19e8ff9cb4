// Must not compile: program code cannot see Qt.
#include <QWidget>

int QtProbe()
{
    return sizeof(QWidget) > 0;
}
