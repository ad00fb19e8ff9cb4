#include "stats/ByteStatistics.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "stats/ByteCounter.h"
#include "stats/ProgressClock.h"
#include "stats/ScanMemory.h"

void TByteStatistics::ClearTables()
{
    ByteCounts.fill(0);
    RowSums.fill(0);
    ColumnSums.fill(0);
    BitCounts.fill(0);
    for (auto& table : PairCounts)
        for (auto& row : table)
            for (auto& entry : row)
                entry = 0;
    BarLengths.fill(0);
    Serial = TSerialSums{};
}

TScanResult CountBytes(TByteSource& source, TByteStatistics& stats, TScanObserver* observer,
                       bool serialSums)
{
    // One buffer for the whole source, filled to the brim before it is
    // counted, so that short reads cost nothing extra. Requests never reach
    // past FileSize: bytes appended meanwhile by another process are not
    // counted.
    const std::uint64_t limit = stats.FileSize;
    const std::uint64_t total = limit == UnknownFileSize ? 0 : limit;
    std::uint64_t counted = 0;
    TScanResult result;
    try {
        TProgressClock clock(observer);
        if (clock.Due() && !clock.Tell(0, total))
            result = {ssCancelled, 0};
        // The buffer and the counter's table share one mapping. A file too
        // small for the table to pay is read into a page-aligned buffer on
        // the stack instead: a mapping per file (zeroed, and unmapped with a
        // flush of every core's page tables) costs a corpus of small files
        // far more than reading them.
        const bool small = limit != UnknownFileSize && limit < SmallBufferSize;
        alignas(SmallBufferAlignment) std::uint8_t smallBuffer[SmallBufferSize];
        std::optional<TReaderMemory> memory;
        std::uint8_t* data = smallBuffer;
        TByteCounter counter;
        TSerialCounter serial(0);
        if (!small) {
            if (memory.emplace(1).Readers() == 0)
                throw std::bad_alloc();
            data = memory->Buffer(0);
            counter.UseTable(memory->PairTable(0), memory->Zeroed(0));
        }
        const std::size_t readSize = ReadSizeFor(limit);
        if (!PairTablePays(limit))
            counter.CountWithoutPairTable();
        bool more = limit > 0 && result.Status == ssAnalysed;
        while (more) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(limit - counted, readSize));
            std::size_t filled = 0;
            while (filled < wanted) {
                errno = 0;
                const std::int64_t got = source.Read(data + filled, wanted - filled);
                if (got < 0) {
                    result = {ssCannotRead, errno != 0 ? errno : EIO};
                    more = false;
                    break;
                }
                // 0 is the end, also of a file that shrank or promised more.
                if (got == 0) {
                    more = false;
                    break;
                }
                // A source must not claim more than was asked; if one does,
                // only what was asked for is taken.
                filled += std::min(static_cast<std::size_t>(got), wanted - filled);
                if (clock.Due() && !clock.Tell(counted + filled, total)) {
                    result = {ssCancelled, 0};
                    more = false;
                    break;
                }
            }
            counter.Add(data, filled);
            if (serialSums)
                serial.Add(data, filled);
            counted += filled;
            if (counted == limit)
                more = false;
        }
        counter.AddTo(stats.ByteCounts);
        if (serialSums)
            stats.Serial = serial.Sums();
    } catch (const std::bad_alloc&) {
        result = {ssOutOfMemory, ENOMEM};
    }
    stats.FileSize = counted;
    return result;
}

namespace {

// x * k exactly, as High * 2^32 + Low: a 64-bit value times a 16-bit one
// needs 80 bits, more than one integer holds on every target (32-bit Windows
// has no 128-bit type).
struct TProduct {
    std::uint64_t High;
    std::uint32_t Low;
    friend bool operator<(const TProduct& a, const TProduct& b)
    {
        return a.High < b.High || (a.High == b.High && a.Low < b.Low);
    }
};

TProduct Multiply(std::uint64_t x, std::uint16_t k)
{
    const std::uint64_t low = (x & 0xFFFFFFFFu) * k;
    return {(x >> 32) * k + (low >> 32), static_cast<std::uint32_t>(low)};
}

// N / D rounded up, with N = (w - min + 1) * barMaxLength and D = max - min + 1;
// min <= w <= max. The counts sum to the file's size, which FileSeek gives as
// a signed 64-bit value, so D fits in 64 bits; the products are formed
// exactly, and the result is the least L with L * D >= N (at most barMaxLength).
std::int16_t BarLength(std::uint64_t w, std::uint64_t min, std::uint64_t max,
                       std::int16_t barMaxLength)
{
    const std::uint64_t d = max - min + 1;
    // Where the products fit 64 bits (counts below 2^48), one division
    // gives N / D; the step after it rounds up.
    if (max < (std::uint64_t{1} << 48)) {
        const std::uint64_t n = (w - min + 1) * static_cast<std::uint64_t>(barMaxLength);
        const std::uint64_t quotient = n / d;
        return static_cast<std::int16_t>(quotient + (quotient * d < n ? 1 : 0));
    }
    const TProduct n = Multiply(w - min + 1, static_cast<std::uint16_t>(barMaxLength));
    std::uint16_t low = 0, high = static_cast<std::uint16_t>(barMaxLength);
    while (low < high) {
        const std::uint16_t middle = static_cast<std::uint16_t>(low + (high - low) / 2);
        if (Multiply(d, middle) < n)
            low = static_cast<std::uint16_t>(middle + 1);
        else
            high = middle;
    }
    return static_cast<std::int16_t>(low);
}

} // namespace

void DeriveStatistics(TByteStatistics& stats, const std::array<std::uint8_t, 8>& bitMasks,
                      std::int16_t barMaxLength)
{
    // Sums over the values present: the bytes, the bytes with bit n set, and
    // the bytes with both bits a and b set (a < b). Every pair figure is one
    // of these or what they leave of the total: the same sums as adding
    // each value's count to each pair it belongs to, in a fraction of the
    // time.
    std::uint64_t total = 0;
    std::uint64_t bits[8]{};
    std::uint64_t both[8][8]{};
    for (int h = 0; h < 16; ++h) {
        for (int l = 0; l < 16; ++l) {
            const std::uint64_t w = stats.ByteCounts[16 * h + l];
            stats.RowSums[h] += w;
            stats.ColumnSums[l] += w;
        }
    }
    // Where every mask is a bit of its own (as the window's are), the sums
    // come from the sums over supersets: above[m] is the number of bytes
    // that have every bit of m set, found for all 256 masks m in 8 passes
    // of additions, with no test on any value.
    bool singleBits = true;
    std::uint8_t allMasks = 0;
    for (const std::uint8_t mask : bitMasks) {
        singleBits = singleBits && mask != 0 && (mask & (mask - 1)) == 0 && (allMasks & mask) == 0;
        allMasks |= mask;
    }
    if (singleBits) {
        std::uint64_t above[256];
        std::copy(stats.ByteCounts.begin(), stats.ByteCounts.end(), above);
        for (int bit = 1; bit < 256; bit <<= 1)
            for (int m = 0; m < 256; ++m)
                if ((m & bit) == 0)
                    above[m] += above[m | bit];
        total = above[0];
        for (int a = 0; a < 8; ++a) {
            bits[a] = above[bitMasks[a]];
            for (int b = a + 1; b < 8; ++b)
                both[a][b] = above[bitMasks[a] | bitMasks[b]];
        }
    } else {
        for (int v = 0; v < 256; ++v) {
            const std::uint64_t w = stats.ByteCounts[v];
            if (w == 0)
                continue; // every sum below would add 0
            total += w;
            int set[8];
            int setCount = 0;
            for (int n = 0; n < 8; ++n) {
                if ((v & bitMasks[n]) != 0) {
                    bits[n] += w;
                    set[setCount++] = n;
                }
            }
            for (int i = 0; i < setCount; ++i)
                for (int j = i + 1; j < setCount; ++j)
                    both[set[i]][set[j]] += w;
        }
    }
    // Differences of unsigned sums: each result is a count of bytes, so
    // whatever wraps on the way comes back.
    for (int a = 0; a < 8; ++a) {
        stats.BitCounts[a] += bits[a];
        for (int b = a + 1; b < 8; ++b) {
            const std::uint64_t n11 = both[a][b];
            const std::uint64_t anySet = bits[a] + bits[b] - n11;
            const std::uint64_t different = anySet - n11;
            stats.PairCounts[0][b][a] += n11;
            stats.PairCounts[0][a][b] += total - anySet;
            stats.PairCounts[1][a][b] += bits[b] - n11; // a clear, b set
            stats.PairCounts[1][b][a] += bits[a] - n11;
            stats.PairCounts[2][b][a] += different;
            stats.PairCounts[2][a][b] += total - different;
            stats.PairCounts[3][b][a] += anySet;
            stats.PairCounts[3][a][b] += total - n11;
        }
    }

    // No count exceeds FileSize, so min starts there; with no value present
    // max stays 0 and nothing is divided.
    std::uint64_t max = 0;
    std::uint64_t min = stats.FileSize;
    for (const std::uint64_t w : stats.ByteCounts) {
        if (w == 0)
            continue;
        max = std::max(max, w);
        min = std::min(min, w);
    }
    // A bar length below 0 makes no sense; it draws no bars at all.
    const std::int16_t barLength = std::max<std::int16_t>(barMaxLength, 0);
    if (max > 0)
        for (int v = 0; v < 256; ++v)
            if (stats.ByteCounts[v] > 0)
                stats.BarLengths[v] = BarLength(stats.ByteCounts[v], min, max, barLength);

    std::uint64_t bitsSet = 0;
    for (const std::uint64_t count : stats.BitCounts)
        bitsSet += count;
    stats.BitsSet = bitsSet;
    // Bytes not read (a failed or shortened read) count as clear bits.
    stats.BitsClear = 8 * stats.FileSize - bitsSet;
}

std::string FormatBitPattern(std::uint8_t value)
{
    std::string pattern;
    for (int n = 0; n < 8; ++n) {
        pattern += (value & StandardBitMasks[n]) != 0 ? '1' : '0';
        if (n == 3)
            pattern += ' ';
    }
    return pattern;
}
