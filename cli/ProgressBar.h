#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The progress line of one file on a terminal. It stays silent for a file
// that is done within ShowAfter, then redraws at most every RedrawEvery.
// It only produces text (carriage return first, never a line feed), so that
// the caller decides where it goes and tests can read it.
class TProgressBar {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds ShowAfter{500};
    static constexpr std::chrono::milliseconds RedrawEvery{200};

    // Columns kept free after the line for what the terminal echoes when
    // Ctrl+C is typed ("^C"), so that the echo never wraps onto a line of
    // its own and the interrupt's blanking, which takes these columns too,
    // leaves nothing of the bar.
    static constexpr std::size_t EchoRoom = 2;

    // total: the bytes expected, or empty when unknown (standard input).
    // columns: the terminal's width; the line keeps clear of its last column
    // and of EchoRoom before it, so that the terminal never wraps it. On a narrow terminal the
    // name, then the sizes give way and the bar shrinks; where not even a short bar and the
    // percentage fit, nothing is shown.
    TProgressBar(std::string label, std::optional<std::uint64_t> total, int columns,
                 TClock::time_point start);

    // The terminal's width changed; the next drawing takes it.
    void SetColumns(int columns);
    // The bytes expected, once known.
    void SetTotal(std::uint64_t total) { Total_ = total; }
    // Of several files named, how many were done before this one: the line
    // then starts with "3/10 done".
    void SetFiles(std::size_t done, std::size_t named);

    // After this long, the line also gives the rate and, with a total, the
    // time left.
    static constexpr std::chrono::seconds RateAfter{1};

    // The text to write after done bytes have been read, or "" for nothing.
    std::string Update(std::uint64_t done, TClock::time_point now);
    // The text that blanks the line again, or "" when nothing was shown.
    std::string Finish();
    // Columns of the line now shown, which Finish would blank; 0 for none.
    std::size_t ShownWidth() const;

private:
    std::string Render(std::uint64_t done, TClock::time_point now) const;

    std::string Label_;
    std::optional<std::uint64_t> Total_;
    std::size_t Width_;
    // Columns the last line drawn took, which Finish blanks.
    std::size_t DrawnWidth_ = 0;
    TClock::time_point Start_;
    TClock::time_point LastDrawn_{};
    bool Shown_ = false;
    std::size_t FilesDone_ = 0, FilesNamed_ = 0;
};

// "0:07", "12:30", "2:05:09".
std::string DurationText(std::uint64_t seconds);

// "512 B", "1.5 KiB", "1000.0 MiB", "3.2 GiB".
std::string HumanSize(std::uint64_t bytes);
