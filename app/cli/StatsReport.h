#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stats/ByteStatistics.h"

// Figures the window does not show, derived from the 256 counts alone. For
// an empty file Mean and ChiSquare are undefined and stay empty; Entropy and
// DistinctValues are 0.
struct TExtraFigures {
    // Shannon entropy of the byte values, in bits per byte (0 to 8).
    double Entropy = 0;
    // Pearson's chi-square of the counts against a uniform distribution
    // (255 degrees of freedom).
    std::optional<double> ChiSquare;
    // Arithmetic mean of the bytes.
    std::optional<double> Mean;
    // Byte values that occur at least once.
    int DistinctValues = 0;
};

TExtraFigures ComputeExtraFigures(const TByteStatistics& stats);

// Everything printed for one analysed file. Path is the name as given on the
// command line ("-" for standard input), any bytes.
struct TFileReport {
    std::string Path;
    TByteStatistics Stats;
    TExtraFigures Extra;
};

enum TReportFormat { rfText, rfCsv, rfJson };

// Output is assembled per file so that the caller can write each file's
// report as soon as it is ready. With several paths on the command line,
// JSON is an array and text blocks are separated by a blank line; CSV always
// has one header row and a leading file column.
std::string ReportPrologue(TReportFormat format, bool severalPaths);
// first: no report was written before this one.
std::string ReportEntry(TReportFormat format, const TFileReport& report, bool first,
                        bool severalPaths);
std::string ReportEpilogue(TReportFormat format, bool severalPaths);

// The single formats, without the framing for several files.
std::string FormatText(const TFileReport& report);
std::string FormatCsvRows(const TFileReport& report);
// indent: spaces before every line of the object.
std::string FormatJson(const TFileReport& report, int indent);

// A JSON string literal, quotes included, that is valid whatever the bytes:
// quotes, backslashes and control characters are escaped, valid UTF-8 is
// kept, and every byte that is not part of valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// Length of the valid UTF-8 sequence that starts at bytes[i] (i < size), or 0
// when none does. Overlong forms, UTF-16 surrogates and code points above
// U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t i);
// A CSV field, quoted (RFC 4180) when it holds a comma, quote, CR or LF.
std::string CsvField(std::string_view bytes);
// A path for a terminal or a log line: backslashes doubled, control
// characters (C1 ones in UTF-8 too) written as \n, \t or \xHH, everything
// else as it is.
std::string PrintablePath(std::string_view bytes);
// The shortest text that reads back as the same double ("127.5", "8", "1e-09").
std::string ShortestDouble(double value);
