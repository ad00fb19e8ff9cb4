#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/FileAnalysis.h"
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
    // The run that wrote it, when it says (see NewRunId); empty otherwise.
    std::string Run;
    // A file's Path and, for a name that is not valid UTF-8, its bytes in
    // hexadecimal (PathHex); both empty for a total.
    std::string Path, PathHex;
    // A region's record: Length bytes (its FileSize) from Offset in the
    // file; none for a whole file's record, as records of earlier versions
    // all are.
    std::optional<std::uint64_t> Offset;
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

// A fresh identifier for the records of one run: 32 hexadecimal digits.
// --total writes it into each file's record and into the total, so that the
// total is tied to the records it stands for and to no others.
std::string NewRunId();

// Adds up the records of several inputs, as if their files had been named
// in one run. A total that names a run stands for the file records of that
// run before it, which must sum to it exactly, and is not added again; with
// none of them before it, it is a part of its own (a --total=only or
// --merge output). A total that names no run (written before runs were
// named) is a part of its own when it cannot stand for the file records
// right before it, and is refused when it could: whether it stands for them
// or is another part that happens to sum the same is not written anywhere.
//
// Records of one path name are taken to be of one file. The records of
// regions of one file must not overlap one another (an empty region
// overlaps nothing), and a file has either its whole file's record or
// records of its regions, never both: summed, those bytes would count
// twice. A total names no files, so what its parts cover is not checked.
// Block objects (with a Block field) are parts of the record after them and
// are passed over.
// Each record is added once: a file's record (its name and its byte counts)
// given again is refused, unless both come from one run whose total is
// still to come and will vouch for them (a file named twice in one run); so
// is a second total of one run, and a total that names no run given again
// with the same files and counts.
class TRecordMerge {
public:
    // Reads every record from fd to its end. Throws TJsonError for text that
    // is not JSON (or cannot be read) and TRecordLineError for a refused
    // record; both say the line.
    void AddInput(THandle fd);
    // The same, saying what became of the input instead of throwing: a
    // failed read (ssCannotRead), or records refused (ssRefused, with the
    // line and the reason).
    TAnalysis TryInput(THandle fd);
    // Adds the counts of files (one file's, or a total's); throws
    // TRecordError when the sum would pass MaxRecordSize or the files
    // 2^64 - 1.
    void Add(const std::array<std::uint64_t, 256>& counts, std::uint64_t files);
    // The total of everything added so far, every figure derived from the
    // summed counts.
    TFileReport Total() const;

private:
    using TCounts = std::array<std::uint64_t, 256>;
    // The file records of one run read so far, since its last total.
    struct TRunRecords {
        TCounts Sum{};
        std::uint64_t Files = 0;
    };
    TCounts Counts_{};
    std::uint64_t Size_ = 0;
    std::uint64_t Files_ = 0;
    std::unordered_map<std::string, TRunRecords> Runs_;
    // Runs whose total has been read.
    std::unordered_set<std::string> Totalled_;
    // The file records read, by name and fingerprint of their counts, with
    // the run of the first of each; the totals that name no run, by files
    // and fingerprint.
    std::unordered_map<std::string, std::string> FileRecords_;
    std::unordered_set<std::string> UnnamedTotals_;
    // What the file records of each file (by Path and PathHex) cover: the
    // whole file, or regions, each from its first byte to its end.
    struct TCoverage {
        bool Whole = false;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> Regions;
    };
    std::unordered_map<std::string, TCoverage> Covered_;
    // Refuses a record whose bytes another record of the same file counted
    // already (see the class).
    void Cover(const TRecordCounts& record, std::size_t line);
};
