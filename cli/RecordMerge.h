#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "cli/JsonReader.h"
#include "cli/ReportFormats.h"

// The counts behind one record that tolvane-stats wrote in JSON (one file's
// record, or a total over several), after checking that every figure in it
// follows from its byte counts.
struct TRecordCounts {
    std::array<std::uint64_t, 256> ByteCounts{};
    std::uint64_t FileSize = 0;
    // A total (its Path is null) and the number of files it sums; a file's
    // record counts as one.
    bool IsTotal = false;
    std::uint64_t Files = 1;
};

// Why a record was refused.
class TRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one record, or throws TRecordError when it is not a record of
// tolvane-stats (an unknown or missing field, a wrong shape, a summary record
// with no counts) or disagrees with itself (counts that do not sum to the
// size, a sum, table, bar or figure that its counts do not give).
TRecordCounts ReadRecord(const TJsonValue& value);

// The biggest FileSize a record may have: 8 times it still fits the 64-bit
// count of clear bits.
constexpr std::uint64_t MaxRecordSize = UINT64_MAX / 8;

// A record error at a line, as the merge reports it: "line 3: ...".
class TRecordLineError : public std::runtime_error {
public:
    TRecordLineError(const std::string& what, std::size_t line)
        : std::runtime_error(what), Line(line)
    {
    }
    std::size_t Line;
};

// Adds up the records of several inputs. Within one input, a total that
// follows file records (as --total writes it) stands for the last of them
// when they sum to it, file for file and count for count, and is then not
// added again; any other total (the output of --merge or --total=only, or
// of another run put after file records) is a part of its own.
class TRecordMerge {
public:
    // recentLimit: how many file records before a total are kept to check
    // it against (2 KiB each); a total of more files than that can only
    // stand for all the file records before it.
    explicit TRecordMerge(std::size_t recentLimit = 16384) : RecentLimit_(recentLimit) {}

    // Reads every record from fd to its end. Throws TJsonError for text that
    // is not JSON (or cannot be read) and TRecordLineError for a refused
    // record; both say the line.
    void AddInput(int fd);
    // Adds the counts of files (one file's, or a total's); throws
    // TRecordError when the sum would pass MaxRecordSize.
    void Add(const std::array<std::uint64_t, 256>& counts, std::uint64_t files);
    // The total of everything added so far, every figure derived from the
    // summed counts.
    TFileReport Total() const;

private:
    std::size_t RecentLimit_;
    std::array<std::uint64_t, 256> Counts_{};
    std::uint64_t Size_ = 0;
    std::uint64_t Files_ = 0;
};
