#include "stats/SerialSums.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TOLVANE_SERIAL_AVX2 1
#include <immintrin.h>
#endif

#include "stats/ByteCounter.h"

namespace {

constexpr std::uint64_t GroupLength = 6;
constexpr std::uint64_t Radius = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t RadiusSquared = Radius * Radius;

std::uint64_t GroupStartAtOrAfter(std::uint64_t position)
{
    return (position + GroupLength - 1) / GroupLength * GroupLength;
}

std::uint64_t GroupStartAtOrBefore(std::uint64_t position)
{
    return position / GroupLength * GroupLength;
}

bool InCircle(const std::uint8_t* group)
{
    const std::uint64_t x =
        (std::uint64_t{group[0]} << 16) | (std::uint64_t{group[1]} << 8) | group[2];
    const std::uint64_t y =
        (std::uint64_t{group[3]} << 16) | (std::uint64_t{group[4]} << 8) | group[5];
    return x * x + y * y <= RadiusSquared;
}

// The groups of six bytes at data that lie in the circle. Each group is
// read as one big-endian 64-bit word (its own six bytes and two after it),
// so the last group, which may have no two bytes after it, goes alone.
std::uint64_t HitsIn(const std::uint8_t* data, std::uint64_t groups)
{
    if (groups == 0)
        return 0;
    std::uint64_t hits = 0;
    const std::uint8_t* at = data;
    for (std::uint64_t g = 1; g < groups; ++g, at += GroupLength) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        const std::uint64_t x = word >> 40;
        const std::uint64_t y = (word >> 16) & 0xFFFFFF;
        hits += x * x + y * y <= RadiusSquared ? 1 : 0;
    }
    return hits + (InCircle(at) ? 1 : 0);
}

#if defined(TOLVANE_SERIAL_AVX2)
// The same with AVX2, four groups a step: two groups in each 128-bit half,
// their x and y shuffled into the low halves of 64-bit lanes, squared and
// compared there. Each step reads 28 bytes, so 30 must be there; the rest
// goes to HitsIn.
__attribute__((target("avx2"))) std::uint64_t HitsInWide(const std::uint8_t* data,
                                                         std::uint64_t groups)
{
    const __m256i xBytes =
        _mm256_setr_epi8(2, 1, 0, -1, -1, -1, -1, -1, 8, 7, 6, -1, -1, -1, -1, -1, 2, 1, 0, -1, -1,
                         -1, -1, -1, 8, 7, 6, -1, -1, -1, -1, -1);
    const __m256i yBytes =
        _mm256_setr_epi8(5, 4, 3, -1, -1, -1, -1, -1, 11, 10, 9, -1, -1, -1, -1, -1, 5, 4, 3, -1,
                         -1, -1, -1, -1, 11, 10, 9, -1, -1, -1, -1, -1);
    const __m256i radius = _mm256_set1_epi64x(static_cast<long long>(RadiusSquared));
    __m256i misses = _mm256_setzero_si256();
    std::uint64_t g = 0;
    for (; g + 5 <= groups; g += 4, data += 4 * GroupLength) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 12));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i x = _mm256_shuffle_epi8(bytes, xBytes);
        const __m256i y = _mm256_shuffle_epi8(bytes, yBytes);
        const __m256i distance = _mm256_add_epi64(_mm256_mul_epu32(x, x), _mm256_mul_epu32(y, y));
        misses = _mm256_sub_epi64(misses, _mm256_cmpgt_epi64(distance, radius));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), misses);
    const std::uint64_t wideHits = g - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    return wideHits + HitsIn(data, groups - g);
}

// b[i] * b[i + 1] for i + 1 < length, 16 a step: bytes widened to 16 bits,
// each pair of products summed into a 32-bit lane (at most 130,050 a step,
// so a lane takes 32,768 steps before it is added into 64 bits).
__attribute__((target("avx2"))) std::uint64_t NeighbourProductsWide(const std::uint8_t* data,
                                                                    std::size_t length)
{
    std::uint64_t total = 0;
    std::size_t i = 0;
    constexpr std::size_t StepsPerSum = 32768;
    while (i + 17 <= length) {
        __m256i sum = _mm256_setzero_si256();
        for (std::size_t steps = 0; steps < StepsPerSum && i + 17 <= length; ++steps, i += 16) {
            const __m256i a =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
            const __m256i b = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1)));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(a, b));
        }
        alignas(32) std::uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
        for (const std::uint32_t lane : lanes)
            total += lane;
    }
    for (; i + 1 < length; ++i)
        total += static_cast<std::uint32_t>(data[i]) * data[i + 1];
    return total;
}
#endif

void AddPairs(TSerialSums& sums, std::uint64_t value)
{
    sums.PairsHigh += __builtin_add_overflow(sums.PairsLow, value, &sums.PairsLow) ? 1 : 0;
}

// Adds b[i] * b[i + 1] for i + 1 < length. Each product is at most 255^2, so
// a 32-bit sum takes 65,536 of them: the loop over a slice that long keeps
// to 32 bits, which the compiler can spread over vector lanes.
void AddNeighbourProducts(TSerialSums& sums, const std::uint8_t* data, std::size_t length,
                          bool wide)
{
#if defined(TOLVANE_SERIAL_AVX2)
    if (wide) {
        // Slices short enough that their sum fits 64 bits.
        constexpr std::size_t WideSlice = std::size_t{1} << 30;
        for (std::size_t begin = 0; begin < length; begin += WideSlice) {
            const std::size_t end = std::min(length, begin + WideSlice + 1);
            AddPairs(sums, NeighbourProductsWide(data + begin, end - begin));
            if (end == length)
                break;
        }
        return;
    }
#endif
    constexpr std::size_t Slice = 65536;
    for (std::size_t begin = 0; begin + 1 < length;) {
        const std::size_t end = std::min(length - 1, begin + Slice);
        std::uint32_t sum = 0;
        for (std::size_t i = begin; i < end; ++i)
            sum += static_cast<std::uint32_t>(data[i]) * data[i + 1];
        AddPairs(sums, sum);
        begin = end;
    }
}

} // namespace

TSerialSums SumSerial(const std::uint8_t* data, std::size_t length, std::uint64_t start)
{
    return SumSerial(data, length, start, ProcessorHasWideVectors());
}

TSerialSums SumSerial(const std::uint8_t* data, std::size_t length, std::uint64_t start, bool wide)
{
    TSerialSums sums;
    sums.Counted = true;
    sums.Start = start;
    sums.Length = length;
    if (length == 0)
        return sums;
    sums.First = data[0];
    sums.Last = data[length - 1];
    AddNeighbourProducts(sums, data, length, wide);

    const std::uint64_t end = start + length;
    const std::uint64_t firstGroup = GroupStartAtOrAfter(start);
    const std::uint64_t headEnd = std::min(firstGroup, end);
    sums.HeadLength = static_cast<std::uint8_t>(headEnd - start);
    std::memcpy(sums.Head, data, sums.HeadLength);
    const std::uint64_t lastGroupEnd = GroupStartAtOrBefore(end);
    if (lastGroupEnd < firstGroup)
        return sums; // no group start inside: all of it is the head
    sums.Groups = (lastGroupEnd - firstGroup) / GroupLength;
#if defined(TOLVANE_SERIAL_AVX2)
    if (wide) {
        sums.Hits = HitsInWide(data + (firstGroup - start), sums.Groups);
    } else
#endif
        sums.Hits = HitsIn(data + (firstGroup - start), sums.Groups);
    sums.TailLength = static_cast<std::uint8_t>(end - lastGroupEnd);
    std::memcpy(sums.Tail, data + (lastGroupEnd - start), sums.TailLength);
    return sums;
}

void JoinSerialSums(TSerialSums& into, const TSerialSums& next)
{
    if (next.Length == 0)
        return;
    if (into.Length == 0) {
        const bool counted = into.Counted;
        into = next;
        into.Counted = counted;
        return;
    }
    const std::uint64_t edge = next.Start; // == into.Start + into.Length
    AddPairs(into, next.PairsLow);
    into.PairsHigh += next.PairsHigh;
    AddPairs(into, static_cast<std::uint64_t>(into.Last) * next.First);
    into.Groups += next.Groups;
    into.Hits += next.Hits;
    const std::uint64_t groupStart = GroupStartAtOrBefore(edge);
    if (groupStart != edge) {
        // The group across the edge: into's part of it is its tail, or all
        // of into when into starts inside that group; next's part is its
        // head, all of next when next ends inside it.
        const bool intoInside = into.Start > groupStart;
        const bool nextInside = next.Start + next.Length < groupStart + GroupLength;
        std::uint8_t group[GroupLength];
        std::uint8_t length = 0;
        const std::uint8_t* intoPart = intoInside ? into.Head : into.Tail;
        const std::uint8_t intoLength = intoInside ? into.HeadLength : into.TailLength;
        std::memcpy(group, intoPart, intoLength);
        length = intoLength;
        std::memcpy(group + length, next.Head, next.HeadLength);
        length = static_cast<std::uint8_t>(length + next.HeadLength);
        if (!intoInside && !nextInside) {
            ++into.Groups;
            into.Hits += InCircle(group) ? 1 : 0;
        } else if (intoInside) {
            // All of the joined bytes so far lie before the first group start.
            std::memcpy(into.Head, group, length);
            into.HeadLength = length;
        }
        if (nextInside) {
            if (!intoInside) {
                std::memcpy(into.Tail, group, length);
                into.TailLength = length;
            } else {
                into.TailLength = 0;
            }
        } else {
            std::memcpy(into.Tail, next.Tail, next.TailLength);
            into.TailLength = next.TailLength;
        }
    } else {
        std::memcpy(into.Tail, next.Tail, next.TailLength);
        into.TailLength = next.TailLength;
    }
    into.Length += next.Length;
    into.Last = next.Last;
}
