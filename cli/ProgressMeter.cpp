#include "cli/ProgressMeter.h"

#include <utility>

#include "cli/Interrupt.h"
#include "sys/Terminal.h"

int TerminalColumns(int fd)
{
    const int width = TerminalWidth(fd);
    return width > 0 ? width : 80;
}

TProgressMeter::TProgressMeter(int fd, const std::string& label, std::optional<std::uint64_t> total,
                               TClockFunction clock)
    : Fd_(fd), Clock_(std::move(clock))
{
    if (fd >= 0)
        Bar_.emplace(label, total, TerminalColumns(fd), Clock_());
}

TProgressMeter::~TProgressMeter()
{
    Finish();
}

void TProgressMeter::SetTotal(std::uint64_t total)
{
    const std::lock_guard lock(Drawing_);
    if (Bar_)
        Bar_->SetTotal(total);
}

void TProgressMeter::SetFiles(std::size_t done, std::size_t named)
{
    const std::lock_guard lock(Drawing_);
    if (Bar_)
        Bar_->SetFiles(done, named);
}

void TProgressMeter::Add(std::uint64_t bytes)
{
    const std::uint64_t total = Bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (!Bar_)
        return;
    // A reader never waits for the terminal on behalf of another.
    const std::unique_lock lock(Drawing_, std::try_to_lock);
    if (lock.owns_lock()) {
        // A terminal can be narrowed at any time; asking costs one system call.
        Bar_->SetColumns(TerminalColumns(Fd_));
        Write(Bar_->Update(total, Clock_()));
    }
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
    // worth reporting. Once an interrupt is being handled, its blanking is
    // the last word.
    if (!text.empty())
        WriteProgressLine(Fd_, text, Bar_->ShownWidth());
}
