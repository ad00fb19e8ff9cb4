/*
 * Passes reads on to another source, adds what each delivers to a running count and then redraws
 * the bar from that count. The inner source is held by reference, so it must outlive the wrapper.
 * With a negative descriptor there is no bar, and reads are only counted.
 */
#include "ProgressSource.h"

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

TProgressSource::TProgressSource(TByteSource& inner, int progressFd, const std::string& label,
                                 std::optional<std::uint64_t> total)
    : Inner_(inner), ProgressFd_(progressFd)
{
    if (progressFd >= 0)
        Bar_.emplace(label, total, TerminalColumns(progressFd), TProgressBar::TClock::now());
}

TProgressSource::~TProgressSource()
{
    Finish();
}

std::int64_t TProgressSource::Read(void* buffer, std::size_t count)
{
    // Cleared so that a failed read that sets no errno is recorded as 0, not as a stale code.
    errno = 0;
    const std::int64_t got = Inner_.Read(buffer, count);
    if (got < 0) {
        Failed_ = true;
        // Saved before the bar is drawn, because writing to the terminal can change errno.
        Error_ = errno;
    } else {
        BytesRead_ += static_cast<std::uint64_t>(got);
    }
    if (Bar_)
        Write(Bar_->Update(BytesRead_, TProgressBar::TClock::now()));
    return got;
}

void TProgressSource::Finish()
{
    if (Bar_)
        Write(Bar_->Finish());
}

void TProgressSource::Write(const std::string& text) const
{
    // The bar is a courtesy: a short or failed write to the terminal is
    // not worth reporting, so the result is ignored.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(ProgressFd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}
