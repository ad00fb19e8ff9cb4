#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "cli/ProgressBar.h"

// The progress of one file, fed by every source that reads a part of it,
// from any thread. Whichever thread adds bytes while no other is drawing
// redraws the bar; the others only count.
class TProgressMeter {
public:
    // What the meter takes the time from; tests drive their own. It is asked
    // by one thread at a time.
    using TClockFunction = std::function<TProgressBar::TClock::time_point()>;

    // fd: the terminal the bar goes to, or -1 for no bar (then Add only counts).
    TProgressMeter(int fd, const std::string& label, std::optional<std::uint64_t> total,
                   TClockFunction clock = TProgressBar::TClock::now);
    ~TProgressMeter();
    TProgressMeter(const TProgressMeter&) = delete;
    TProgressMeter& operator=(const TProgressMeter&) = delete;

    // The bytes expected, told by the reading once it has opened the file.
    void SetTotal(std::uint64_t total);
    // Of several files named, how many were done before this one.
    void SetFiles(std::size_t done, std::size_t named);
    void Add(std::uint64_t bytes);
    // Blanks the bar if one is shown; call once the reading is over.
    void Finish();
    std::uint64_t Total() const { return Bytes_.load(std::memory_order_relaxed); }

private:
    void Write(const std::string& text) const;

    int Fd_;
    TClockFunction Clock_;
    std::atomic<std::uint64_t> Bytes_{0};
    std::mutex Drawing_;
    std::optional<TProgressBar> Bar_;
};

// Where a file stands among those named: Done before it, of Named.
struct TFilesPlace {
    std::size_t Done = 0;
    std::size_t Named = 0;
};

// The terminal's width in columns, or 80 when it does not say.
int TerminalColumns(int fd);
