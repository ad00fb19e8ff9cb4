#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> LineFd{-1};
std::atomic<std::size_t> LineWidth{0};
std::atomic<bool> InterruptSeen{false};

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free,
              "the signal handler reads these");

// Only async-signal-safe calls: write, and the signal's own default action.
void OnInterrupt(int signal)
{
    InterruptSeen.store(true);
    const int fd = LineFd.load();
    std::size_t width = LineWidth.load();
    if (fd >= 0 && width > 0) {
        static const char spaces[] = "                                ";
        bool ok = ::write(fd, "\r", 1) == 1;
        while (ok && width > 0) {
            const std::size_t piece = width < sizeof spaces - 1 ? width : sizeof spaces - 1;
            const ssize_t wrote = ::write(fd, spaces, piece);
            ok = wrote > 0;
            if (ok)
                width -= static_cast<std::size_t>(wrote);
        }
        if (ok)
            (void)!::write(fd, "\r", 1);
    }
    // SA_RESETHAND restored the default action and SA_NODEFER lets it act at once.
    ::raise(signal);
}

void Install(int signal)
{
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void InstallInterruptHandlers()
{
    Install(SIGINT);
    Install(SIGTERM);
}

void NoteProgressLine(int fd, std::size_t width)
{
    LineWidth.store(0);
    LineFd.store(fd);
    LineWidth.store(width);
}

bool Interrupted()
{
    return InterruptSeen.load();
}
