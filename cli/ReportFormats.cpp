#include "cli/ReportFormats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/TextEscapes.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

std::string Decimal(std::uint64_t value)
{
    return std::to_string(value);
}

std::string Fixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace

namespace {

// A table of cells for the text format: the first column (labels) aligned
// left, the others right. Columns 1 to uniformColumns share one width, so
// that a grid of values stays square; later ones (sums) get their own.
class TTextTable {
public:
    explicit TTextTable(std::size_t uniformColumns) : Uniform_(uniformColumns) {}
    void AddRow(std::vector<std::string> cells) { Rows_.push_back(std::move(cells)); }

    void AppendTo(std::string& out, int indent) const
    {
        std::vector<std::size_t> widths;
        for (const auto& row : Rows_) {
            if (widths.size() < row.size())
                widths.resize(row.size(), 0);
            for (std::size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
        }
        std::size_t shared = 0;
        for (std::size_t c = 1; c <= Uniform_ && c < widths.size(); ++c)
            shared = std::max(shared, widths[c]);
        for (std::size_t c = 1; c <= Uniform_ && c < widths.size(); ++c)
            widths[c] = shared;
        // Appended in place: a report has a few thousand cells.
        for (const auto& row : Rows_) {
            out.append(static_cast<std::size_t>(indent), ' ');
            for (std::size_t c = 0; c < row.size(); ++c) {
                const std::size_t padding = widths[c] - row[c].size();
                if (c == 0)
                    out.append(row[c]).append(padding, ' ');
                else
                    out.append(2 + padding, ' ').append(row[c]);
            }
            out += '\n';
        }
    }

private:
    std::size_t Uniform_;
    std::vector<std::vector<std::string>> Rows_;
};

std::vector<std::string> HexHeader(const char* corner, int count, const char* last = nullptr)
{
    std::vector<std::string> row{corner};
    for (int i = 0; i < count; ++i)
        row.push_back(std::string(1, HexDigits[i]));
    if (last)
        row.push_back(last);
    return row;
}

// A 16 x 16 table of per-value numbers, rows by high nibble.
template <typename TValue>
void AppendNibbleTable(std::string& out, const std::array<TValue, 256>& values,
                       const TByteStatistics* sumsFrom)
{
    TTextTable table(16);
    table.AddRow(HexHeader("", 16, sumsFrom ? "Sum" : nullptr));
    for (int h = 0; h < 16; ++h) {
        std::vector<std::string> row{std::string(1, HexDigits[h])};
        for (int l = 0; l < 16; ++l)
            row.push_back(Decimal(static_cast<std::uint64_t>(values[16 * h + l])));
        if (sumsFrom)
            row.push_back(Decimal(sumsFrom->RowSums[h]));
        table.AddRow(std::move(row));
    }
    if (sumsFrom) {
        std::vector<std::string> row{"Sum"};
        std::uint64_t total = 0;
        for (int l = 0; l < 16; ++l) {
            row.push_back(Decimal(sumsFrom->ColumnSums[l]));
            total += sumsFrom->ColumnSums[l];
        }
        row.push_back(Decimal(total));
        table.AddRow(std::move(row));
    }
    table.AppendTo(out, 2);
}

const char* const PairTableTitles[4] = {
    "Pair table 0: row > column both bits set, row < column neither set",
    "Pair table 1: bit of the row clear and bit of the column set",
    "Pair table 2: row > column the bits differ, row < column the same",
    "Pair table 3: row > column at least one set, row < column at least one clear",
};

std::string JsonUnsigned(std::uint64_t value)
{
    return Decimal(value);
}

std::string JsonNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return "null";
    return ShortestDouble(*value);
}

// A JSON array of numbers, perLine of them to a line at the given indent.
template <typename TValue, std::size_t N>
std::string JsonArray(const std::array<TValue, N>& values, std::size_t perLine,
                      const std::string& indent, bool oneLine)
{
    if (oneLine) {
        std::string out = "[";
        for (std::size_t i = 0; i < N; ++i) {
            if (i)
                out += ',';
            out += std::to_string(values[i]);
        }
        return out + "]";
    }
    if (N <= perLine) {
        std::string out = "[";
        for (std::size_t i = 0; i < N; ++i)
            out += (i ? ", " : "") + std::to_string(values[i]);
        return out + "]";
    }
    std::string out = "[\n";
    for (std::size_t i = 0; i < N; ++i) {
        if (i % perLine == 0)
            out += indent + "  ";
        out += std::to_string(values[i]);
        if (i + 1 < N)
            out += (i % perLine == perLine - 1) ? ",\n" : ", ";
    }
    return out + "\n" + indent + "]";
}

} // namespace

std::string ShortestDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatText(const TFileReport& report)
{
    const TByteStatistics& s = report.Stats;
    const TExtraFigures& x = report.Extra;
    const char* const undefined = "undefined (empty file)";
    std::string out;
    out.reserve(8192); // a report of spread-out counts is about 6 KB
    const auto line = [&out](const char* label, const std::string& value) {
        out += label;
        out += std::string(18 - std::string_view(label).size(), ' ') + value + "\n";
    };
    if (report.Files)
        line("Total of:", Decimal(*report.Files) + (*report.Files == 1 ? " file" : " files"));
    else
        line("Path:", PrintablePath(report.Path));
    line("File size:", Decimal(s.FileSize) + (s.FileSize == 1 ? " byte" : " bytes"));
    line("Distinct values:", std::to_string(x.DistinctValues));
    line("Entropy:", Fixed(x.Entropy, 6) + " bits per byte");
    line("Chi-square:", x.ChiSquare
                            ? Fixed(*x.ChiSquare, 3) + " (against uniform, 255 degrees of freedom)"
                            : undefined);
    line("Chi-square p:", x.ChiSquarePValue ? PValueText(*x.ChiSquarePValue) +
                                                  " (chance of this much or more from random bytes)"
                                            : undefined);
    line("Mean:", x.Mean ? Fixed(*x.Mean, 6) : undefined);
    line("Bits set:", Decimal(s.BitsSet));
    line("Bits clear:", Decimal(s.BitsClear));

    out += "\nByte counts (rows: high nibble, columns: low nibble)\n";
    AppendNibbleTable(out, s.ByteCounts, &s);

    out += "\nBit counts (bit 0 is the most significant, mask 128)\n";
    TTextTable bits(8);
    std::vector<std::string> numbers{"bit"}, masks{"mask"}, counts{"set"};
    for (int n = 0; n < 8; ++n) {
        numbers.push_back(std::to_string(n));
        masks.push_back(std::to_string(StandardBitMasks[n]));
        counts.push_back(Decimal(s.BitCounts[n]));
    }
    bits.AddRow(numbers);
    bits.AddRow(masks);
    bits.AddRow(counts);
    bits.AppendTo(out, 2);

    for (int t = 0; t < 4; ++t) {
        out += std::string("\n") + PairTableTitles[t] + "\n";
        TTextTable pairs(8);
        pairs.AddRow(HexHeader("", 8));
        for (int r = 0; r < 8; ++r) {
            std::vector<std::string> row{std::to_string(r)};
            for (int c = 0; c < 8; ++c)
                row.push_back(r == c ? "-" : Decimal(s.PairCounts[t][r][c]));
            pairs.AddRow(std::move(row));
        }
        pairs.AppendTo(out, 2);
    }

    out += "\nBar lengths (0 to 64; rows: high nibble, columns: low nibble)\n";
    AppendNibbleTable(out, s.BarLengths, nullptr);
    return out;
}

std::string FormatCsvRows(const TFileReport& report)
{
    const TByteStatistics& s = report.Stats;
    // A total's rows have an empty file column: no file can have that name.
    const std::string file = report.Files ? std::string() : CsvField(report.Path);
    std::string out;
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t count = s.ByteCounts[v];
        // An empty file has no fractions: the field stays empty.
        std::string fraction;
        if (s.FileSize > 0)
            fraction =
                count ? ShortestDouble(static_cast<double>(count) / static_cast<double>(s.FileSize))
                      : "0";
        out += file + "," + std::to_string(v) + "," + Decimal(count) + "," + fraction + "," +
               std::to_string(s.BarLengths[v]) + "," +
               FormatBitPattern(static_cast<std::uint8_t>(v)) + "\n";
    }
    return out;
}

namespace {

// The members of one JSON object, written either one to a line at an
// indent or all on one line with no spaces.
class TJsonObject {
public:
    TJsonObject(int indent, bool oneLine)
        : Pad_(oneLine ? 0 : static_cast<std::size_t>(indent), ' '), OneLine_(oneLine)
    {
    }
    // Indent for the lines of a nested array's items.
    std::string Inner() const { return Pad_ + "  "; }

    void Add(const char* name, const std::string& value)
    {
        if (OneLine_)
            Text_ += std::string(Text_.empty() ? "{" : ",") + "\"" + name + "\":" + value;
        else
            Text_ += std::string(Text_.empty() ? Pad_ + "{\n" : ",\n") + Inner() + "\"" + name +
                     "\": " + value;
    }
    std::string Finish() const { return OneLine_ ? Text_ + "}" : Text_ + "\n" + Pad_ + "}"; }

private:
    std::string Text_;
    std::string Pad_;
    bool OneLine_;
};

// Path (null for a total, which says how many Files it sums) and PathHex.
void AddIdentity(TJsonObject& object, const TFileReport& report)
{
    if (report.Files) {
        object.Add("Path", "null");
        object.Add("Files", JsonUnsigned(*report.Files));
        return;
    }
    object.Add("Path", JsonString(report.Path));
    if (!IsValidUtf8(report.Path)) {
        // Path had to lose bytes to U+FFFD; keep the exact name recoverable.
        std::string hex = "\"";
        hex += HexBytes(report.Path);
        hex += '"';
        object.Add("PathHex", hex);
    }
}

void AddExtraFigures(TJsonObject& object, const TExtraFigures& extra)
{
    object.Add("Entropy", JsonNumber(extra.Entropy));
    object.Add("ChiSquare", JsonNumber(extra.ChiSquare));
    object.Add("ChiSquarePValue", JsonNumber(extra.ChiSquarePValue));
    object.Add("Mean", JsonNumber(extra.Mean));
    object.Add("DistinctValues", std::to_string(extra.DistinctValues));
}

std::string PairTablesJson(const TByteStatistics& s, const std::string& field, bool oneLine)
{
    std::string out = oneLine ? "[" : "[\n";
    for (int t = 0; t < 4; ++t) {
        out += oneLine ? (t ? ",[" : "[") : field + "  [\n";
        for (int r = 0; r < 8; ++r) {
            out += oneLine ? (r ? ",[" : "[") : field + "    [";
            for (int c = 0; c < 8; ++c)
                out += (c ? (oneLine ? "," : ", ") : "") + JsonUnsigned(s.PairCounts[t][r][c]);
            out += oneLine ? "]" : (r < 7 ? "],\n" : "]\n");
        }
        out += oneLine ? "]" : field + (t < 3 ? "  ],\n" : "  ]\n");
    }
    return out + (oneLine ? "]" : field + "]");
}

std::string Undefined(const std::optional<double>& value, int decimals)
{
    return value ? Fixed(*value, decimals) : "-";
}

} // namespace

std::string FormatJson(const TFileReport& report, int indent, bool oneLine)
{
    const TByteStatistics& s = report.Stats;
    TJsonObject object(indent, oneLine);
    const std::string field = object.Inner();
    AddIdentity(object, report);
    if (!report.Run.empty())
        object.Add("Run", "\"" + report.Run + "\"");
    object.Add("FileSize", JsonUnsigned(s.FileSize));
    object.Add("ByteCounts", JsonArray(s.ByteCounts, 16, field, oneLine));
    object.Add("RowSums", JsonArray(s.RowSums, 16, field, oneLine));
    object.Add("ColumnSums", JsonArray(s.ColumnSums, 16, field, oneLine));
    object.Add("BitCounts", JsonArray(s.BitCounts, 8, field, oneLine));
    object.Add("PairCounts", PairTablesJson(s, field, oneLine));
    object.Add("BarLengths", JsonArray(s.BarLengths, 16, field, oneLine));
    object.Add("BitsSet", JsonUnsigned(s.BitsSet));
    object.Add("BitsClear", JsonUnsigned(s.BitsClear));
    AddExtraFigures(object, report.Extra);
    return object.Finish();
}

std::string FormatSummaryJson(const TFileReport& report, int indent, bool oneLine)
{
    TJsonObject object(indent, oneLine);
    AddIdentity(object, report);
    object.Add("FileSize", JsonUnsigned(report.Stats.FileSize));
    AddExtraFigures(object, report.Extra);
    return object.Finish();
}

std::string PValueText(double p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, p >= 0.0001 || p == 0 ? "%.4f" : "%.2e", p);
    return buffer;
}

// Columns: Size 11, Entropy 8, Chi-square 11, p-value 9, Mean 8, Distinct 8,
// two spaces apart, then the path: 67 columns before it.
std::string SummaryTextHeader()
{
    return "       Size   Entropy   Chi-square    p-value      Mean  Distinct  Path\n";
}

std::string FormatSummaryText(const TFileReport& report)
{
    const TExtraFigures& x = report.Extra;
    char line[160];
    std::snprintf(line, sizeof line, "%11s  %8s  %11s  %9s  %8s  %8d  ",
                  Decimal(report.Stats.FileSize).c_str(), Fixed(x.Entropy, 6).c_str(),
                  Undefined(x.ChiSquare, 2).c_str(),
                  x.ChiSquarePValue ? PValueText(*x.ChiSquarePValue).c_str() : "-",
                  Undefined(x.Mean, 4).c_str(), x.DistinctValues);
    std::string out = line;
    if (report.Files) // a total: no path is written in parentheses like this
        out.append("(")
            .append(Decimal(*report.Files))
            .append(*report.Files == 1 ? " file)" : " files)");
    else
        out += PrintablePath(report.Path);
    return out + "\n";
}

std::string SummaryCsvHeader()
{
    return "file,size,entropy,chi_square,p_value,mean,distinct_values\n";
}

std::string FormatSummaryCsv(const TFileReport& report)
{
    const TExtraFigures& x = report.Extra;
    const auto number = [](const std::optional<double>& value) {
        return value ? ShortestDouble(*value) : std::string();
    };
    return (report.Files ? std::string() : CsvField(report.Path)) + "," +
           Decimal(report.Stats.FileSize) + "," + ShortestDouble(x.Entropy) + "," +
           number(x.ChiSquare) + "," + number(x.ChiSquarePValue) + "," + number(x.Mean) + "," +
           std::to_string(x.DistinctValues) + "\n";
}

std::string ReportPrologue(const TReportLayout& layout)
{
    switch (layout.Format) {
    case rfCsv:
        return layout.Summary ? SummaryCsvHeader()
                              : "file,value,count,fraction,bar_length,bit_pattern\n";
    case rfJson:
        return layout.SeveralRecords ? "[" : "";
    case rfText:
        return layout.Summary ? SummaryTextHeader() : "";
    case rfJsonLines:
        break;
    }
    return "";
}

std::string ReportSeparator(const TReportLayout& layout, bool first)
{
    if (first || !layout.SeveralRecords)
        return "";
    if (layout.Format == rfJson)
        return ",";
    if (layout.Format == rfText && !layout.Summary)
        return "\n";
    return "";
}

std::string ReportBody(const TReportLayout& layout, const TFileReport& report)
{
    const bool summary = layout.Summary;
    switch (layout.Format) {
    case rfCsv:
        return summary ? FormatSummaryCsv(report) : FormatCsvRows(report);
    case rfJsonLines:
        return (summary ? FormatSummaryJson(report, 0, true) : FormatJson(report, 0, true)) + "\n";
    case rfJson: {
        // In an array every object starts on a line of its own.
        const int indent = layout.SeveralRecords ? 2 : 0;
        const std::string object =
            summary ? FormatSummaryJson(report, indent) : FormatJson(report, indent);
        return layout.SeveralRecords ? "\n" + object : object + "\n";
    }
    case rfText:
        break;
    }
    return summary ? FormatSummaryText(report) : FormatText(report);
}

std::string ReportEntry(const TReportLayout& layout, const TFileReport& report, bool first)
{
    return ReportSeparator(layout, first) + ReportBody(layout, report);
}

std::string ReportEpilogue(const TReportLayout& layout)
{
    if (layout.Format == rfJson && layout.SeveralRecords)
        return "\n]\n";
    return "";
}
