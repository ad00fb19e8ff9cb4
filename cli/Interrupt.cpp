#include "cli/Interrupt.h"

#include <algorithm>
#include <atomic>

#include "sys/Interrupts.h"
#include "sys/Terminal.h"
#include "sys/Threads.h"

#include "cli/ProgressBar.h"

namespace {

// What is on the terminal's progress line. The handler may run on any
// thread, also on the one that is drawing the line; it takes no lock.
std::atomic<int> LineFd{-1};
std::atomic<std::size_t> LineWidth{0};
std::atomic<bool> InterruptSeen{false};
// Threads in the middle of drawing the line, and whether this one is.
std::atomic<int> Drawing{0};
thread_local bool ThisThreadDraws = false;

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these");

// Only async-signal-safe calls: write, sched_yield, signal and raise.
void OnInterrupt(int signal)
{
    InterruptSeen.store(true);
    // A drawing on another thread ends first, so that the blank comes last;
    // one that this handler interrupted is simply overwritten.
    while (Drawing.load() > (ThisThreadDraws ? 1 : 0))
        ThreadYield();
    const int fd = LineFd.load();
    std::size_t width = LineWidth.load();
    if (fd >= 0 && width > 0) {
        // The bar and the "^C" the terminal may have echoed after it.
        width += TProgressBar::EchoRoom;
        static const char spaces[] = "                                ";
        WriteAll(fd, "\r", 1);
        while (width > 0) {
            const std::size_t piece = width < sizeof spaces - 1 ? width : sizeof spaces - 1;
            WriteAll(fd, spaces, piece);
            width -= piece;
        }
        WriteAll(fd, "\r", 1);
    }
    // Then the signal's own default action, at once or as soon as this
    // handler returns, wherever the system holds the signal back meanwhile.
    InterruptsResume(signal);
}

} // namespace

void InstallInterruptHandlers()
{
    InterruptsInstall(OnInterrupt);
}

bool WriteProgressLine(int fd, std::string_view text, std::size_t widthAfter)
{
    ThisThreadDraws = true;
    Drawing.fetch_add(1);
    const bool interrupted = InterruptSeen.load();
    if (!interrupted) {
        // While the text goes out, the line may be as wide as before or after.
        LineFd.store(fd);
        LineWidth.store(std::max(LineWidth.load(), widthAfter));
        WriteAll(fd, text.data(), text.size());
        LineWidth.store(widthAfter);
    }
    Drawing.fetch_sub(1);
    ThisThreadDraws = false;
    return !interrupted;
}
