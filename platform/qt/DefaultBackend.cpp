// Compiled into a program that runs on Qt: its forms and services are Qt's.
// A plain pointer is set before main, so the order of static start-up does
// not matter.
#include "platform/qt/QtBackend.h"

namespace {
[[maybe_unused]] const bool Chosen = (SetDefaultBackend(QtBackend()), true);
}
