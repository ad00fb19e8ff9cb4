#include "cli/ProgressBar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cli/TextEscapes.h"

namespace {

// Terminal columns a label takes, counted high: two for every character
// outside ASCII, since some are double width. The line then never wraps.
std::size_t Columns(std::string_view text)
{
    std::size_t columns = 0;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            columns += 1;
        else if ((byte & 0xC0) != 0x80)
            columns += 2;
    }
    return columns;
}

// The name as the terminal may show it: control characters (C1 ones too,
// which some terminals obey) and bytes that are not valid UTF-8 become '?'.
std::string CleanLabel(std::string_view label)
{
    std::string clean;
    for (std::size_t i = 0; i < label.size();) {
        const std::size_t length = Utf8SequenceLength(label, i);
        const unsigned char byte = static_cast<unsigned char>(label[i]);
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(label[i + 1]) < 0xA0;
        if (length == 0 || byte < 0x20 || byte == 0x7F || c1) {
            clean += '?';
            ++i;
        } else {
            clean += label.substr(i, length);
            i += length;
        }
    }
    return clean;
}

// Keeps the end of a long name (the file name matters more than the
// folders), starting at a character boundary.
std::string FitLabel(const std::string& label, std::size_t room)
{
    if (Columns(label) <= room)
        return label;
    if (room <= 3)
        return std::string(room, '.');
    std::size_t from = 0;
    while (from < label.size() && Columns(std::string_view(label).substr(from)) > room - 3) {
        ++from;
        while (from < label.size() && (static_cast<unsigned char>(label[from]) & 0xC0) == 0x80)
            ++from;
    }
    std::string fitted(3, '.');
    return fitted.append(label, from);
}

// The columns a line may take on a terminal of this width.
std::size_t LineWidth(int columns)
{
    const int room = 1 + static_cast<int>(TProgressBar::EchoRoom);
    return static_cast<std::size_t>(std::max(columns - room, 0));
}

} // namespace

std::string HumanSize(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
    return buffer;
}

TProgressBar::TProgressBar(std::string label, std::optional<std::uint64_t> total, int columns,
                           TClock::time_point start)
    : Label_(CleanLabel(label)), Total_(total), Width_(LineWidth(columns)), Start_(start)
{
}

void TProgressBar::SetColumns(int columns)
{
    Width_ = LineWidth(columns);
}

void TProgressBar::SetFiles(std::size_t done, std::size_t named)
{
    FilesDone_ = done;
    FilesNamed_ = named;
}

std::string DurationText(std::uint64_t seconds)
{
    char text[48];
    const std::uint64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours > 0)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(hours),
                      static_cast<unsigned>(minutes), static_cast<unsigned>(rest));
    else
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(minutes),
                      static_cast<unsigned>(rest));
    return text;
}

std::string TProgressBar::Update(std::uint64_t done, TClock::time_point now)
{
    if (now - Start_ < ShowAfter)
        return "";
    if (Shown_ && now - LastDrawn_ < RedrawEvery)
        return "";
    LastDrawn_ = now;
    const std::string line = Render(done, now);
    if (line.empty()) // too narrow now: take back what an earlier drawing left
        return Finish();
    Shown_ = true;
    DrawnWidth_ = std::max(DrawnWidth_, std::min(Width_, Columns(line) - 1));
    return line;
}

std::size_t TProgressBar::ShownWidth() const
{
    return Shown_ ? std::min(DrawnWidth_, Width_) : 0;
}

std::string TProgressBar::Finish()
{
    if (!Shown_)
        return "";
    Shown_ = false;
    std::string blank(1, '\r');
    // On a terminal that became narrower, blanking the old width would wrap.
    blank.append(std::min(DrawnWidth_, Width_), ' ').append(1, '\r');
    DrawnWidth_ = 0;
    return blank;
}

std::string TProgressBar::Render(std::uint64_t done, TClock::time_point now) const
{
    // "3/10 done  name [#######.......]  45%  460.0 MiB of 1.0 GiB  120.0 MiB/s
    // 0:05 left", or without a known total "name  460.0 MiB read  120.0 MiB/s".
    // The count of files shows where several were named, the rate and the
    // time left once the file has been read for a second. Narrower: the
    // rate and time go, the name gets shorter (the count of files before
    // it), then the sizes go ("[####....]  45%"), then the bar shrinks to
    // MinCells; below that nothing is drawn.
    constexpr std::size_t MinCells = 5;
    char text[96];
    std::string rate, left;
    const auto elapsed = std::chrono::duration<double>(now - Start_).count();
    if (now - Start_ >= RateAfter && elapsed > 0) {
        const double perSecond = static_cast<double>(done) / elapsed;
        rate = "  " + HumanSize(static_cast<std::uint64_t>(perSecond)) + "/s";
        if (Total_ && perSecond > 0) {
            const double rest = static_cast<double>(*Total_ > done ? *Total_ - done : 0);
            const double seconds = std::min(rest / perSecond + 0.999, 1e12);
            left = "  " + DurationText(static_cast<std::uint64_t>(seconds)) + " left";
        }
    }
    std::string files;
    if (FilesNamed_ > 1)
        files = std::to_string(FilesDone_) + "/" + std::to_string(FilesNamed_) + " done  ";
    std::string bar, tail;
    if (Total_) {
        const std::uint64_t total = *Total_;
        const double fraction =
            total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
        std::snprintf(text, sizeof text, " %3d%%", static_cast<int>(fraction * 100));
        const std::string percent = text;
        std::snprintf(text, sizeof text, "%s  %s of %s", percent.c_str(), HumanSize(done).c_str(),
                      HumanSize(total).c_str());
        const std::string sizes = text;
        // The bar takes what the name (13 columns or more, and the count of
        // files where that fits too) leaves, between 10 and 40 cells.
        constexpr std::size_t NameRoom = 13, MinBar = 3 + 10;
        std::size_t cells = 0;
        tail = sizes + rate + left;
        if (Width_ < tail.size() + MinBar + NameRoom)
            tail = sizes;
        if (Width_ >= tail.size() + MinBar) {
            const std::size_t name =
                NameRoom +
                (Width_ >= tail.size() + MinBar + NameRoom + files.size() ? files.size() : 0);
            cells = std::clamp<std::size_t>(
                Width_ > tail.size() + 3 + name ? Width_ - tail.size() - 3 - name : 0, 10, 40);
        } else if (Width_ >= percent.size() + 3 + MinCells) {
            tail = percent;
            cells = std::min<std::size_t>(Width_ - tail.size() - 3, 40);
        } else {
            return "";
        }
        const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(cells));
        bar.append(" [").append(filled, '#').append(cells - filled, '.').append("]");
    } else {
        std::snprintf(text, sizeof text, "  %s read", HumanSize(done).c_str());
        tail = text;
        if (Width_ >= tail.size() + rate.size() + 16)
            tail += rate;
        if (Width_ < tail.size())
            return "";
    }
    const std::size_t fixed = bar.size() + tail.size();
    const std::size_t room = Width_ - fixed;
    std::string line(1, '\r');
    if (!files.empty() && room >= files.size() + 8)
        line.append(files).append(FitLabel(Label_, room - files.size()));
    else
        line.append(FitLabel(Label_, room));
    line.append(bar).append(tail);
    // Pad so that a shorter line overwrites all of a longer one before it.
    line.append(Width_ + 1 - Columns(line), ' ');
    return line;
}
