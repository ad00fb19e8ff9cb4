#pragma once
#include <cstddef>
#include <cstdint>

// The exact sums behind two figures that depend on the order of the bytes,
// not only on their counts: the serial correlation coefficient (each byte
// against the next, the last against the first) and the Monte Carlo value
// of pi (each six bytes from the start, aligned to it, as a point of two
// 24-bit coordinates). Sums of consecutive runs of bytes join into the sums
// of the bytes one after the other (JoinSerialSums), so that the stripes of
// a parallel scan, counted apart, give the figures of one reader.
//
// Positions count from the start of what is analysed: the six-byte groups
// start at positions 0, 6, 12, ... A run covers [Start, Start + Length).
struct TSerialSums {
    // Set when the sums were counted for these bytes; a record whose bytes
    // were never seen in order (a total of several) has none.
    bool Counted = false;
    std::uint64_t Start = 0;
    std::uint64_t Length = 0;
    // The first and last byte of the run (0 while it is empty).
    std::uint8_t First = 0, Last = 0;
    // The sum of b[i] * b[i + 1] over the neighbours inside the run, exactly
    // as PairsHigh * 2^64 + PairsLow.
    std::uint64_t PairsLow = 0, PairsHigh = 0;
    // Groups of six bytes wholly inside the run, and those of them whose
    // point (x, y) lies in the circle: x^2 + y^2 <= (2^24 - 1)^2, with x the
    // first three bytes and y the last three, most significant first.
    std::uint64_t Groups = 0, Hits = 0;
    // The bytes before the run's first group start (HeadLength, 0 to 5; all
    // of the run when it reaches no group start), and those after its last
    // (TailLength, 0 to 5; none then).
    std::uint8_t Head[5]{}, Tail[5]{};
    std::uint8_t HeadLength = 0, TailLength = 0;
};

// The sums of length bytes at data, the first at position start. Length may
// be anything, 0 included.
TSerialSums SumSerial(const std::uint8_t* data, std::size_t length, std::uint64_t start);
// The same with the AVX2 loops (where the processor has AVX2 and the target
// is an x86) or without: for tests, which check both.
TSerialSums SumSerial(const std::uint8_t* data, std::size_t length, std::uint64_t start, bool wide);

// into becomes the sums of its bytes followed by next's, which must start
// where into ends (either may be empty; an empty into takes next whole, and
// keeps its own Counted).
void JoinSerialSums(TSerialSums& into, const TSerialSums& next);

// Adds a run read in pieces, piece by piece, at their positions.
class TSerialCounter {
public:
    explicit TSerialCounter(std::uint64_t start)
    {
        Sums_.Counted = true;
        Sums_.Start = start;
    }
    void Add(const std::uint8_t* data, std::size_t length)
    {
        JoinSerialSums(Sums_, SumSerial(data, length, Sums_.Start + Sums_.Length));
    }
    const TSerialSums& Sums() const { return Sums_; }

private:
    TSerialSums Sums_;
};
