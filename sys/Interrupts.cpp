// The C runtime's signals, the same on POSIX and on Windows, where the
// runtime turns the console's Ctrl+C into SIGINT.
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
