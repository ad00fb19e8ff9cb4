// SIGINT and SIGTERM through the C runtime's signals. (On Windows the
// console's Ctrl+C comes through its own handler, in win32/SysCalls.cpp.)
#include "sys/Interrupts.h"

#include <csignal>
#include <initializer_list>

void InterruptsInstall(void (*handler)(int signal))
{
    for (const int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, handler) == SIG_IGN)
            std::signal(signal, SIG_IGN);
}

void InterruptsResume(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
