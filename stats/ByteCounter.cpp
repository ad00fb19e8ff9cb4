#include "stats/ByteCounter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t PairTableEntries = 65536;

// An unaligned 8-byte load; memcpy compiles to one plain load.
inline std::uint64_t LoadWord(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// True when all length (> 0) bytes equal data[0]. Random data differs within
// the first word, so the test costs almost nothing there; on a real run it
// reads the stretch at cache speed, 64 bytes per step without a branch
// inside the step so that the compiler can use vector compares.
bool IsOneValue(const std::uint8_t* data, std::size_t length)
{
    const std::uint64_t pattern = data[0] * UINT64_C(0x0101010101010101);
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        std::uint64_t differ = 0;
        for (std::size_t k = 0; k < 64; k += 8)
            differ |= LoadWord(data + i + k) ^ pattern;
        if (differ != 0)
            return false;
    }
    for (; i < length; ++i)
        if (data[i] != data[0])
            return false;
    return true;
}

} // namespace

TByteCounter::TByteCounter(std::size_t tableMinLength, std::uint64_t foldLimit)
    : TableMinLength_(tableMinLength),
      FoldLimit_(std::clamp<std::uint64_t>(foldLimit, 4, MaxPairsBetweenFolds))
{
}

void TByteCounter::Add(const std::uint8_t* data, std::size_t length)
{
    if (!Pairs_ && length < TableMinLength_) {
        CountSingles(data, length);
        return;
    }
    while (length > 0) {
        const std::size_t chunk = std::min(length, ChunkLength);
        if (IsOneValue(data, chunk)) {
            Counts_[data[0]] += chunk;
        } else {
            const std::size_t words = chunk / 8;
            CountPairs(data, words);
            CountSingles(data + words * 8, chunk % 8);
        }
        data += chunk;
        length -= chunk;
    }
}

void TByteCounter::AddTo(std::array<std::uint64_t, 256>& counts)
{
    if (Pairs_ && PairsInTable_ > 0)
        Fold(false);
    // The table is dirty or gone either way; a later Add starts a fresh one.
    Pairs_.reset();
    PairsInTable_ = 0;
    for (std::size_t v = 0; v < 256; ++v)
        counts[v] += Counts_[v];
    Counts_.fill(0);
}

void TByteCounter::CountSingles(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        ++Counts_[data[i]];
}

void TByteCounter::CountPairs(const std::uint8_t* data, std::size_t words)
{
    if (!Pairs_)
        Pairs_.reset(new std::uint32_t[PairTableEntries]()); // zeroed once
    std::uint32_t* const table = Pairs_.get();
    while (words > 0) {
        // Each word adds 4 pairs; fold first when they would not all fit.
        const std::uint64_t room = FoldLimit_ - PairsInTable_;
        if (room < 4) {
            Fold(true);
            continue;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(words, room / 4));
        for (std::size_t i = 0; i < take; ++i) {
            const std::uint64_t word = LoadWord(data + 8 * i);
            ++table[word & 0xFFFF];
            ++table[(word >> 16) & 0xFFFF];
            ++table[(word >> 32) & 0xFFFF];
            ++table[word >> 48];
        }
        PairsInTable_ += 4 * static_cast<std::uint64_t>(take);
        data += 8 * take;
        words -= take;
    }
}

void TByteCounter::Fold(bool clearTable)
{
    // Entry (high << 8) | low holds pairs whose one byte is low and other is
    // high: it adds to both totals. Row sums give the high bytes, column sums
    // the low ones, both in 64 bits.
    const std::uint32_t* const table = Pairs_.get();
    std::uint64_t columns[256]{};
    for (std::size_t high = 0; high < 256; ++high) {
        const std::uint32_t* const row = table + 256 * high;
        std::uint64_t rowSum = 0;
        for (std::size_t low = 0; low < 256; ++low) {
            rowSum += row[low];
            columns[low] += row[low];
        }
        Counts_[high] += rowSum;
    }
    for (std::size_t low = 0; low < 256; ++low)
        Counts_[low] += columns[low];
    if (clearTable)
        std::memset(Pairs_.get(), 0, PairTableEntries * sizeof(std::uint32_t));
    PairsInTable_ = 0;
}
