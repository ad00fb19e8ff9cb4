#include "Interrupt.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// What is on the terminal's progress line, guarded by LineMutex: whoever
// writes it holds the mutex, and so does the interrupt thread from the
// signal to the end of the program.
std::mutex LineMutex;
int LineFd = -1;
std::size_t LineWidth = 0;
bool InterruptSeen = false;

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return; // the bar is a courtesy: a failed write is not worth more
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

[[noreturn]] void WaitForInterrupt(sigset_t signals)
{
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    // Held to the end: no progress line is drawn after the blank one.
    LineMutex.lock();
    InterruptSeen = true;
    if (LineFd >= 0 && LineWidth > 0)
        WriteAll(LineFd, std::string(1, '\r').append(LineWidth, ' ').append(1, '\r'));
    // End by the signal itself, on this thread, which alone lets it through.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace

void InstallInterruptHandlers()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&signals, signal);
    }
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &signals, &previous) != 0)
        return;
    try {
        std::thread(WaitForInterrupt, signals).detach();
    } catch (const std::system_error&) {
        // No thread to take them: the signals act at once, as by default.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
}

bool WriteProgressLine(int fd, std::string_view text, std::size_t widthAfter)
{
    const std::lock_guard lock(LineMutex);
    if (InterruptSeen)
        return false;
    WriteAll(fd, text);
    LineFd = fd;
    LineWidth = widthAfter;
    return true;
}
