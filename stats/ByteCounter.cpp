#include "stats/ByteCounter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
#define TOLVANE_GLIBC_CPU_FEATURES 1
// The header is C: its functions return _Bool, which GCC takes in C++ and
// Clang does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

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

// 32 bytes as one value, for AVX2 where the processor has it.
using TWideVector = std::uint64_t __attribute__((vector_size(32)));

// True when all length bytes equal the byte that pattern repeats: 256 bytes
// a step, a vector at a time, with one branch per step.
template <typename TVec>
[[gnu::always_inline]] inline bool AllEqual(const std::uint8_t* data, std::size_t length,
                                            std::uint64_t pattern)
{
    constexpr std::size_t lanes = sizeof(TVec) / sizeof(std::uint64_t);
    TVec patterns;
    for (std::size_t lane = 0; lane < lanes; ++lane)
        patterns[lane] = pattern;
    std::size_t i = 0;
    for (; i + 256 <= length; i += 256) {
        TVec differ{};
        for (std::size_t k = 0; k < 256; k += sizeof(TVec)) {
            TVec vector;
            std::memcpy(&vector, data + i + k, sizeof vector);
            differ |= vector ^ patterns;
        }
        std::uint64_t any = 0;
        for (std::size_t lane = 0; lane < lanes; ++lane)
            any |= differ[lane];
        if (any != 0)
            return false;
    }
    const auto value = static_cast<std::uint8_t>(pattern);
    for (; i < length; ++i)
        if (data[i] != value)
            return false;
    return true;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The buffer just read sits in the second-level cache, which gives 32 bytes
// a load about as fast as 16: with AVX2 a file of zeros is tested in about
// half the time, so its scan comes close to the speed of its reading.
__attribute__((target("avx2"))) bool AllEqualWide(const std::uint8_t* data, std::size_t length,
                                                  std::uint64_t pattern)
{
    return AllEqual<TWideVector>(data, length, pattern);
}

// Asked of the C library where it knows already: the compiler's own test
// asks the processor again at start, which in a virtual machine costs a trap
// to the host per question.
bool HaveWideVectors()
{
#if defined(TOLVANE_GLIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
#endif
}
#endif

// True when all length (> 0) bytes equal data[0]. Random data differs within
// the first word, so the test costs almost nothing there; a real run is read
// at the speed its buffer comes from the cache.
bool IsOneValue(const std::uint8_t* data, std::size_t length)
{
    const std::uint64_t pattern = data[0] * UINT64_C(0x0101010101010101);
    if (length >= 8 && LoadWord(data) != pattern)
        return false;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (HaveWideVectors())
        return AllEqualWide(data, length, pattern);
#endif
    return AllEqual<TVector>(data, length, pattern);
}

// The end of the run of words equal to word that goes on at p (a whole
// number of words before last): 32 bytes a step while it lasts, so that the
// long runs of a file of a few values pass at the speed of the cache, not one
// word a step.
inline const std::uint8_t* RunEnd(const std::uint8_t* p, const std::uint8_t* last,
                                  std::uint64_t word)
{
    for (; last - p >= 32; p += 32) {
        if (((LoadWord(p) ^ word) | (LoadWord(p + 8) ^ word) | (LoadWord(p + 16) ^ word) |
             (LoadWord(p + 24) ^ word)) != 0)
            break;
    }
    while (p < last && LoadWord(p) == word)
        p += 8;
    return p;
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
            CountWords(data, words);
            CountSingles(data + words * 8, chunk % 8);
        }
        data += chunk;
        length -= chunk;
    }
}

void TByteCounter::AddTo(std::array<std::uint64_t, 256>& counts)
{
    if (PairsInTable_ > 0) {
        Fold(false);
        PairsDirty_ = !ByteTablesOnly_; // a later Add clears it first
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

void TByteCounter::CountWords(const std::uint8_t* data, std::size_t words)
{
    if (ByteTablesOnly_) {
        CountWordsInto<false>(data, words);
        return;
    }
    Reserve();
    if (PairsDirty_) {
        std::memset(Pairs_, 0, PairTableEntries * sizeof(std::uint32_t));
        PairsDirty_ = false;
    }
    CountWordsInto<true>(data, words);
}

template <bool PairTable>
void TByteCounter::CountWordsInto(const std::uint8_t* data, std::size_t words)
{
    std::uint32_t* const table = Pairs_;
    std::uint32_t(&bytes)[4][256] = ByteTables_;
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
                if (end < last && LoadWord(end) == word)
                    end = RunEnd(end + 8, last, word);
                Counts_[low & 0xFF] += static_cast<std::uint64_t>(end - p);
                p = end;
                continue;
            }
            if constexpr (PairTable) {
                ++table[low & 0xFFFF];
                ++table[low >> 16];
                ++table[high & 0xFFFF];
                ++table[high >> 16];
            } else {
                ++bytes[0][low & 0xFF];
                ++bytes[1][(low >> 8) & 0xFF];
                ++bytes[2][(low >> 16) & 0xFF];
                ++bytes[3][low >> 24];
                ++bytes[0][high & 0xFF];
                ++bytes[1][(high >> 8) & 0xFF];
                ++bytes[2][(high >> 16) & 0xFF];
                ++bytes[3][high >> 24];
            }
            p += 8;
        }
        PairsInTable_ += 4 * static_cast<std::uint64_t>(take);
        data += 8 * take;
        words -= take;
    }
}

void TByteCounter::Fold(bool clearTable)
{
    if (ByteTablesOnly_) {
        for (auto& part : ByteTables_) {
            for (std::size_t v = 0; v < 256; ++v)
                Counts_[v] += part[v];
            std::fill(std::begin(part), std::end(part), 0u);
        }
        PairsInTable_ = 0;
        return;
    }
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

bool ProcessorHasWideVectors()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return HaveWideVectors();
#else
    return false;
#endif
}
