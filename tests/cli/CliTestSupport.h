#pragma once
// Shared by the tests of tolvane-stats: a strict JSON reader (so that every
// output is also checked for validity, by nlohmann's reader), running the built program, and a
// scratch folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/ByteStatistics.h"

namespace cli_test {

// One JSON value, as nlohmann's reader read it: a view of a node of the
// document, which it keeps alive. Integers read back exactly as 64-bit
// values.
class TJson {
public:
    enum TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

    TJson(); // null
    TKind Kind() const;
    // A string's decoded UTF-8, or a number in its shortest form that reads
    // back the same; throws for the other kinds.
    std::string Text() const;
    std::vector<TJson> Items() const; // an array's

    // Throw std::runtime_error when the value is not of the kind asked for.
    TJson operator[](std::string_view key) const;
    TJson operator[](std::size_t index) const;
    bool Has(std::string_view key) const;
    std::size_t Size() const;
    std::uint64_t AsUnsigned() const;
    std::int64_t AsSigned() const;
    double AsDouble() const;
    bool IsNull() const { return Kind() == jkNull; }

private:
    TJson(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node);
    friend TJson ParseJson(std::string_view text);

    std::shared_ptr<const nlohmann::json> Document_;
    const nlohmann::json* Node_;
};

// Parses one JSON text (RFC 8259) and nothing after it but white space.
// Strict: throws std::runtime_error on any fault, raw control characters
// and invalid UTF-8 in strings, and unpaired surrogate escapes included.
TJson ParseJson(std::string_view text);

// The statistics a JSON object describes, field by field.
TByteStatistics StatisticsFromJson(const TJson& object);

class TScratchFolder;

struct TRunResult {
    int Status = -1; // exit status, or -1 when a signal ended the program
    int Signal = 0;
    std::string Out;
    std::string Err;
};

struct TRunOptions {
    // Fed through a pipe on standard input; without it, StdinFile is opened.
    const std::string* Input = nullptr;
    std::string StdinFile = "/dev/null";
    // Standard output goes to this file instead of being collected.
    std::string StdoutFile;
    // Working folder of the program; empty: ours.
    std::string Folder;
    // The program run; empty: the built tolvane-stats.
    std::string Program;
};

// Runs the built tolvane-stats with args and collects both outputs. A run
// that takes longer than 120 s is killed (Signal 9). This and TScratchFolder
// are in CliProgram.cpp, for the tests that drive the program (POSIX only).
TRunResult RunStats(const std::vector<std::string>& args, const TRunOptions& options = {});
// Runs it with its outputs going to files of the folder, read back when it
// has ended; inChild runs in the new process first (a limit to set, a
// descriptor to close), and must only make system calls. Waits for the end.
TRunResult RunStatsToFiles(const TScratchFolder& folder, const std::vector<std::string>& args,
                           const std::function<void()>& inChild);

// The figures as the window computes them for a file.
TByteStatistics WindowStatistics(const std::string& path);

// A fresh folder, removed with everything in it at destruction.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // Writes a file of these bytes; returns its path.
    std::string Write(const std::string& name, std::string_view bytes) const;
    std::string Path(const std::string& name) const { return (Folder_ / name).string(); }

private:
    std::filesystem::path Folder_;
};

std::string AllByteValues(); // the 256 values 0..255 once each, ascending

// Several blocks of the counting buffer, with a skewed distribution so that
// the bars and extra figures are not trivial.
std::string SkewedBytes(std::size_t size, unsigned seed);
// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
// RFC 4180 records, independent of the program's own quoting; a fault of
// the text fails the test that reads it.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text);

} // namespace cli_test
