#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stats/ByteStatistics.h"

// Figures the window does not show, derived from the 256 counts alone. For
// an empty file Mean, ChiSquare and ChiSquarePValue are undefined and stay
// empty; Entropy and DistinctValues are 0.
struct TExtraFigures {
    // Shannon entropy of the byte values, in bits per byte (0 to 8).
    double Entropy = 0;
    // Pearson's chi-square of the counts against a uniform distribution
    // (255 degrees of freedom).
    std::optional<double> ChiSquare;
    // The upper tail of the chi-square distribution at ChiSquare: the chance
    // that uniformly random bytes give a chi-square at least this large.
    std::optional<double> ChiSquarePValue;
    // Arithmetic mean of the bytes.
    std::optional<double> Mean;
    // Byte values that occur at least once.
    int DistinctValues = 0;
};

TExtraFigures ComputeExtraFigures(const TByteStatistics& stats);

// Everything printed for one record: an analysed file, or the total over
// several. Path is the name as given on the command line ("-" for standard
// input), any bytes.
struct TFileReport {
    std::string Path;
    // Only for a total: the number of files it sums (Path is then unused).
    std::optional<std::uint64_t> Files;
    TByteStatistics Stats;
    TExtraFigures Extra;
};

// rfJsonLines: one JSON object on one line per record, whatever their number.
enum TReportFormat { rfText, rfCsv, rfJson, rfJsonLines };

// What the whole output looks like. Summary: one short line (or object) per
// record with the size and the extra figures only. SeveralRecords: more than
// one record may follow, so JSON is an array and full text reports are
// separated by a blank line; CSV always has one header row and a leading
// file column.
struct TReportLayout {
    TReportFormat Format = rfText;
    bool Summary = false;
    bool SeveralRecords = false;
};

// Output is assembled per record so that the caller can write each one as
// soon as it is ready.
std::string ReportPrologue(const TReportLayout& layout);
// first: no record was written before this one. An entry is a separator and
// a body; the body alone does not depend on the records before it, so that
// it can be made on another thread.
std::string ReportEntry(const TReportLayout& layout, const TFileReport& report, bool first);
std::string ReportSeparator(const TReportLayout& layout, bool first);
std::string ReportBody(const TReportLayout& layout, const TFileReport& report);
std::string ReportEpilogue(const TReportLayout& layout);

// The single formats, without the framing for several records.
std::string FormatText(const TFileReport& report);
std::string FormatCsvRows(const TFileReport& report);
// indent: spaces before every line of the object; oneLine: the whole object
// on one line with no spaces, for JSON lines (indent is then ignored).
std::string FormatJson(const TFileReport& report, int indent, bool oneLine = false);
// The summary: a header and a row of fixed columns (a long path last, so
// that the columns stay aligned), a CSV row, a JSON object.
std::string SummaryTextHeader();
std::string FormatSummaryText(const TFileReport& report);
std::string SummaryCsvHeader();
std::string FormatSummaryCsv(const TFileReport& report);
std::string FormatSummaryJson(const TFileReport& report, int indent, bool oneLine = false);
// A p-value for people: four decimals, or three significant digits in
// exponent form below 0.0001 ("0.4882", "1.66e-08").
std::string PValueText(double p);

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
