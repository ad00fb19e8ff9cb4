#pragma once
// The reports of tolvane-stats: text, CSV, JSON and JSON lines, in full or
// as a summary, and their framing when there are several records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stats/Blocks.h"
#include "stats/ByteStatistics.h"
#include "stats/ExtraFigures.h"

// Everything printed for one record: an analysed file, or the total over
// several. Path is the name as given on the command line ("-" for standard
// input), any bytes.
struct TFileReport {
    std::string Path;
    // Only for a total: the number of files it sums (Path is then unused).
    std::optional<std::uint64_t> Files;
    // The run that wrote the record, in full JSON only (see NewRunId); empty
    // for none.
    std::string Run;
    TByteStatistics Stats;
    TExtraFigures Extra;
    // A region's first byte in the file, when a region was asked for (its
    // length is Stats.FileSize); none for a whole file and for a total.
    std::optional<std::uint64_t> Offset;
    // The blocks of the file or region, when asked for; their offsets count
    // from Offset.
    std::shared_ptr<const TBlocks> Blocks;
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
    // Regions were asked for: the summaries and CSV have offset and length
    // columns.
    bool Region = false;
    // Blocks were asked for: CSV is the table of blocks, JSON and JSON lines
    // give each block's object before its file's record, and text follows
    // each report with its table of blocks.
    bool Blocks = false;
    // Ent: the records also carry the serial correlation and the Monte Carlo
    // pi (--ent); without it they have neither field nor line for them.
    bool Ent = false;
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
// ent: with the serial correlation and the Monte Carlo pi (TReportLayout::Ent).
std::string FormatText(const TFileReport& report, bool ent = false);
// region: with offset and length columns after the file's.
std::string FormatCsvRows(const TFileReport& report, bool region = false);
// indent: spaces before every line of the object; oneLine: the whole object
// on one line with no spaces, for JSON lines (indent is then ignored).
std::string FormatJson(const TFileReport& report, int indent, bool oneLine = false,
                       bool ent = false);
// The summary: a header and a row of fixed columns (a long path last, so
// that the columns stay aligned), a CSV row, a JSON object.
// region: with the offset column (offset and length in CSV).
std::string SummaryTextHeader(bool region = false);
std::string FormatSummaryText(const TFileReport& report, bool region = false);
std::string SummaryCsvHeader(bool ent = false, bool region = false);
std::string FormatSummaryCsv(const TFileReport& report, bool ent = false, bool region = false);
std::string FormatSummaryJson(const TFileReport& report, int indent, bool oneLine = false,
                              bool ent = false);
// The blocks: a text table, CSV rows (file,offset,length,entropy,chi_square,
// mean,distinct_values, with ent serial_correlation), one JSON object for
// block index (with ByteCounts when they were kept). Offsets are the file's.
std::string FormatBlocksText(const TFileReport& report, bool ent = false);
std::string BlocksCsvHeader(bool ent = false);
std::string FormatBlocksCsv(const TFileReport& report, bool ent = false);
std::string FormatBlockJson(const TFileReport& report, std::size_t index, int indent, bool oneLine,
                            bool ent = false);
// A p-value for people: four decimals, or three significant digits in
// exponent form below 0.0001 ("0.4882", "1.66e-08").
std::string PValueText(double p);

// The shortest text that reads back as the same double ("127.5", "8", "1e-09").
std::string ShortestDouble(double value);
