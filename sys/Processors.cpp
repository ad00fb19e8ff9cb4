/*
 * Turns a quota and a period, given as one text, into a count of processors, refusing a text that
 * is not exactly two positive numbers.
 */
#include "sys/Processors.h"

#include <charconv>

std::optional<unsigned> ProcessorsOfCpuMax(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::string_view quotaText = text.substr(0, space);
    const std::string_view periodText = text.substr(space + 1);
    if (quotaText == "max")
        return std::nullopt;
    unsigned long long quota = 0, period = 0;
    const auto q = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    const auto p =
        std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    // Both numbers must reach the end of their text, so "100000x" or a sign is refused, and a
    // period of 0 never divides.
    if (q.ec != std::errc() || q.ptr != quotaText.data() + quotaText.size() ||
        p.ec != std::errc() || p.ptr != periodText.data() + periodText.size() || period == 0 ||
        quota == 0)
        return std::nullopt;
    // "150000 100000" gives 249999 / 100000 = 2.
    const unsigned long long processors = (quota + period - 1) / period;
    return static_cast<unsigned>(processors > 4096 ? 4096 : processors);
}
