#include "stats/ByteCounter.h"

#include <algorithm>
#include <bit>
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

inline std::uint32_t LoadHalf(const std::uint8_t* p)
{
    std::uint32_t half;
    std::memcpy(&half, p, sizeof half);
    return half;
}

// 16 bytes as one value, for the compiler's vector instructions (SSE2 on
// every x86-64, NEON on ARM).
using TVector = std::uint64_t __attribute__((vector_size(16)));

inline TVector LoadVector(const std::uint8_t* p)
{
    TVector vector;
    std::memcpy(&vector, p, sizeof vector);
    return vector;
}

// True when all length (> 0) bytes equal data[0]. Random data differs within
// the first word, so the test costs almost nothing there; on a real run it
// reads the stretch 256 bytes a step, 16 at a time in vector registers with
// one branch per step, so that a file of zeros is tested at the speed its
// buffer comes from the cache.
bool IsOneValue(const std::uint8_t* data, std::size_t length)
{
    const std::uint64_t pattern = data[0] * UINT64_C(0x0101010101010101);
    if (length >= 8 && LoadWord(data) != pattern)
        return false;
    const TVector patterns = {pattern, pattern};
    std::size_t i = 0;
    for (; i + 256 <= length; i += 256) {
        TVector differ = {0, 0};
        for (std::size_t k = 0; k < 256; k += 16)
            differ |= LoadVector(data + i + k) ^ patterns;
        if ((differ[0] | differ[1]) != 0)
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

void TByteCounter::Reserve()
{
    if (!Pairs_) {
        PairMemory_ = std::make_unique<TPageBuffer>(PairTableEntries * sizeof(std::uint32_t));
        Pairs_ = reinterpret_cast<std::uint32_t*>(PairMemory_->Data());
    }
}

void TByteCounter::Add(const std::uint8_t* data, std::size_t length)
{
    if (PairsInTable_ == 0 && length < TableMinLength_) {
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
    if (Pairs_ && PairsInTable_ > 0) {
        Fold(false);
        PairsDirty_ = true; // a later Add clears it first
    }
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
    Reserve();
    if (PairsDirty_) {
        std::memset(Pairs_, 0, PairTableEntries * sizeof(std::uint32_t));
        PairsDirty_ = false;
    }
    std::uint32_t* const table = Pairs_;
    while (words > 0) {
        // Each word adds 4 pairs; fold first when they would not all fit.
        const std::uint64_t room = FoldLimit_ - PairsInTable_;
        if (room < 4) {
            Fold(true);
            continue;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(words, room / 4));
        // The word is taken as two 32-bit halves: on a 32-bit target a
        // 64-bit word lives in two registers anyway, and the loop then keeps
        // everything in registers there too.
        const std::uint8_t* p = data;
        const std::uint8_t* const last = data + 8 * take;
        while (p < last) {
            const std::uint32_t low = LoadHalf(p);
            const std::uint32_t high = LoadHalf(p + 4);
            // A word of one value (inside a run of it) would add four times
            // to one entry, each add waiting for the one before: count the
            // run of such words in a register and add it once. (All bytes are
            // equal when the halves are, and a half equals itself turned by
            // one byte.)
            if (low == high && low == std::rotr(low, 8)) {
                const std::uint64_t word = LoadWord(p);
                const std::uint8_t* end = p + 8;
                while (end < last && LoadWord(end) == word)
                    end += 8;
                Counts_[low & 0xFF] += static_cast<std::uint64_t>(end - p);
                p = end;
                continue;
            }
            ++table[low & 0xFFFF];
            ++table[low >> 16];
            ++table[high & 0xFFFF];
            ++table[high >> 16];
            p += 8;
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
    const std::uint32_t* const table = Pairs_;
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
        std::memset(Pairs_, 0, PairTableEntries * sizeof(std::uint32_t));
    PairsInTable_ = 0;
}
