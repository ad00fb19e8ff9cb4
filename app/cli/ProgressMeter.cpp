#include "app/cli/ProgressMeter.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

int TerminalColumns(int fd)
{
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

TProgressMeter::TProgressMeter(int fd, const std::string& label, std::optional<std::uint64_t> total)
    : Fd_(fd)
{
    if (fd >= 0)
        Bar_.emplace(label, total, TerminalColumns(fd), TProgressBar::TClock::now());
}

TProgressMeter::~TProgressMeter()
{
    Finish();
}

void TProgressMeter::Add(std::uint64_t bytes)
{
    const std::uint64_t total = Bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (!Bar_)
        return;
    // A reader never waits for the terminal on behalf of another.
    const std::unique_lock lock(Drawing_, std::try_to_lock);
    if (lock.owns_lock())
        Write(Bar_->Update(total, TProgressBar::TClock::now()));
}

void TProgressMeter::Finish()
{
    if (!Bar_)
        return;
    const std::lock_guard lock(Drawing_);
    Write(Bar_->Finish());
}

void TProgressMeter::Write(const std::string& text) const
{
    // The bar is a courtesy: a short or failed write to the terminal is not
    // worth reporting, so the result is ignored.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(Fd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}
