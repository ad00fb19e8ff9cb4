// Compiled into a program that runs on Windows: its forms and services are
// the Win32 backend's. Set before main, whatever the order of static start-up.
#include "platform/win32/Win32Backend.h"

namespace {
[[maybe_unused]] const bool Chosen = (SetDefaultBackend(Win32Backend()), true);
}
