/*
 * Turns one report into text, CSV, JSON or JSON Lines, taking its statistics ready-made from
 * TFileReport. The output is a concatenation: ReportPrologue once, ReportEntry for each report
 * (first set for the opening one), then ReportEpilogue once. All three must get the same
 * TReportLayout, because the header columns, separators and closing bracket have to agree with the
 * bodies between them. ReportBody picks the formatter; text grids are laid out by TTextTable, and
 * JSON objects are built by TJsonObject, whose string TNumberWriter fills directly for the long
 * arrays. No state is kept from one call to the next.
 */
#include "cli/ReportFormats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/TextEscapes.h"

namespace {

std::string Decimal(std::uint64_t value)
{
    return std::to_string(value);
}

// Rounds for a human reader: 3.14159 with 2 decimals gives 3.14. The JSON and CSV figures go
// through ShortestDouble instead, which loses nothing. snprintf stops at 63 characters, so an
// extreme value would be cut, not written past the buffer.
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
// that a grid of values stays square; later ones (sums) get their own. The
// cells live in the table itself, so that a report allocates nothing for
// them.
class TTextTable {
public:
    // The biggest grid drawn here is a header, 16 rows and a sum row, with a label, 16 values and
    // a sum across: 18 by 18. Row, Cell and Number do not check these limits, so a larger table
    // needs larger constants.
    static constexpr std::size_t MaxRows = 18, MaxColumns = 18;

    explicit TTextTable(std::size_t uniformColumns) : Uniform_(uniformColumns) {}

    // Starts a row; its cells follow by Cell or Number.
    void Row()
    {
        ++Rows_;
        // The columns of a row are counted separately, so rows may differ in length; AppendTo ends
        // each line after its own last cell.
        Columns_[Rows_ - 1] = 0;
    }
    // Appends to the row begun last, so Row must have been called before. Text longer than the 22
    // characters of a cell is cut.
    void Cell(std::string_view text)
    {
        TCell& cell = Cells_[Rows_ - 1][Columns_[Rows_ - 1]++];
        cell.Size = static_cast<std::uint8_t>(std::min(text.size(), sizeof cell.Text));
        std::copy_n(text.data(), cell.Size, cell.Text);
    }
    // The same for a number, formatted straight into the cell. It cannot run out of room: the
    // largest 64-bit count has 20 digits.
    void Number(std::uint64_t value)
    {
        TCell& cell = Cells_[Rows_ - 1][Columns_[Rows_ - 1]++];
        const auto result = std::to_chars(cell.Text, cell.Text + sizeof cell.Text, value);
        cell.Size = static_cast<std::uint8_t>(result.ptr - cell.Text);
    }

    // Works in three passes: measure the columns, add up the exact length of all lines, then fill
    // them in. The second and third pass must agree on every byte, since the third writes through
    // a bare pointer into space that the second reserved.
    void AppendTo(std::string& out, int indent) const
    {
        std::size_t widths[MaxColumns]{};
        std::size_t columns = 0;
        for (std::size_t r = 0; r < Rows_; ++r) {
            columns = std::max(columns, Columns_[r]);
            for (std::size_t c = 0; c < Columns_[r]; ++c)
                widths[c] = std::max<std::size_t>(widths[c], Cells_[r][c].Size);
        }
        // Columns 1 to Uniform_ all take the width of the widest among them. In a nibble table
        // with sums that covers columns 1 to 16, while the sum in column 17 keeps its own width,
        // so large sums do not stretch the grid.
        std::size_t shared = 0;
        for (std::size_t c = 1; c <= Uniform_ && c < columns; ++c)
            shared = std::max(shared, widths[c]);
        for (std::size_t c = 1; c <= Uniform_ && c < columns; ++c)
            widths[c] = shared;
        // The lines' length is known: the text is written in place.
        std::size_t length = 0;
        for (std::size_t r = 0; r < Rows_; ++r) {
            // The extra 1 is the line feed. Each column after the first has two spaces before it:
            // with an indent of 2, a label of width 3 and two columns of width 5, a line takes 2 +
            // 3 + 7 + 7 + 1 = 20 bytes.
            length += static_cast<std::size_t>(indent) + 1;
            for (std::size_t c = 0; c < Columns_[r]; ++c)
                length += widths[c] + (c == 0 ? 0 : 2);
        }
        const std::size_t start = out.size();
        // Filling with spaces up front means that indent, gaps and padding need no writing below:
        // the pointer just steps over them.
        out.resize(start + length, ' ');
        char* at = out.data() + start;
        for (std::size_t r = 0; r < Rows_; ++r) {
            at += indent;
            for (std::size_t c = 0; c < Columns_[r]; ++c) {
                const TCell& cell = Cells_[r][c];
                const std::size_t padding = widths[c] - cell.Size;
                // Labels have their padding after the text, numbers before it, which is what
                // aligns them left and right.
                if (c == 0) {
                    std::memcpy(at, cell.Text, cell.Size);
                    at += cell.Size + padding;
                } else {
                    at += 2 + padding;
                    std::memcpy(at, cell.Text, cell.Size);
                    at += cell.Size;
                }
            }
            *at++ = '\n';
        }
    }

private:
    struct TCell {
        char Text[22];
        std::uint8_t Size;
    };
    std::size_t Uniform_;
    std::size_t Rows_ = 0;
    std::size_t Columns_[MaxRows]{};
    // Left uninitialised on purpose of cost: just the cells counted in Columns_ are ever read, and
    // each of those was written by Cell or Number.
    TCell Cells_[MaxRows][MaxColumns];
};

constexpr std::string_view HexDigitTexts[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                                "8", "9", "A", "B", "C", "D", "E", "F"};

// Begins the table with its heading row: the corner above the labels, then the digits 0 to count -
// 1 in hexadecimal, then an optional extra heading. A count above 16 would read past
// HexDigitTexts.
void HexHeader(TTextTable& table, std::string_view corner, int count, const char* last = nullptr)
{
    table.Row();
    table.Cell(corner);
    for (int i = 0; i < count; ++i)
        table.Cell(HexDigitTexts[i]);
    if (last)
        table.Cell(last);
}

// A 16 x 16 table of per-value numbers, rows by high nibble.
template <typename TValue>
void AppendNibbleTable(std::string& out, const std::array<TValue, 256>& values,
                       const TByteStatistics* sumsFrom)
{
    // A value stands at row value / 16, column value % 16: 74 (0x4A) is found in row 4, column A.
    // A null sumsFrom leaves out both the sum column and the sum row, as for bar lengths, where
    // sums would mean nothing.
    TTextTable table(16);
    HexHeader(table, "", 16, sumsFrom ? "Sum" : nullptr);
    for (int h = 0; h < 16; ++h) {
        table.Row();
        table.Cell(HexDigitTexts[h]);
        for (int l = 0; l < 16; ++l)
            table.Number(static_cast<std::uint64_t>(values[16 * h + l]));
        if (sumsFrom)
            table.Number(sumsFrom->RowSums[h]);
    }
    if (sumsFrom) {
        table.Row();
        table.Cell("Sum");
        std::uint64_t total = 0;
        for (int l = 0; l < 16; ++l) {
            table.Number(sumsFrom->ColumnSums[l]);
            total += sumsFrom->ColumnSums[l];
        }
        // The corner cell is added up from the column sums, so it always matches the row it
        // closes.
        table.Number(total);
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

// JSON has no notation for NaN or infinity, so a figure that is not finite becomes null, just like
// one that is undefined.
std::string JsonNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return "null";
    return ShortestDouble(*value);
}

// Numbers written in place: room for the longest is made first, and what
// was not used given back at the end.
class TNumberWriter {
public:
    // numbers and textBytes must be upper bounds for everything written later: Text does no
    // checking. Each number is allowed 20 characters, the digits of the largest 64-bit count. The
    // string must not be touched by others while the writer lives, as At_ points into its buffer.
    TNumberWriter(std::string& out, std::size_t numbers, std::size_t textBytes)
        : Out_(out), Start_(out.size())
    {
        out.resize(Start_ + numbers * 20 + textBytes);
        At_ = out.data() + Start_;
    }
    // Cuts the string back to what was written. Until this has run the string ends in unused
    // bytes, so the writer has to go out of scope before anyone appends to it again.
    ~TNumberWriter() { Out_.resize(static_cast<std::size_t>(At_ - Out_.data())); }
    // A copy would cut the same string a second time, at its own and possibly outdated position.
    TNumberWriter(const TNumberWriter&) = delete;
    TNumberWriter& operator=(const TNumberWriter&) = delete;

    template <typename TValue> void Number(TValue value)
    {
        At_ = std::to_chars(At_, At_ + 20, value).ptr;
    }
    void Text(std::string_view text)
    {
        std::memcpy(At_, text.data(), text.size());
        At_ += text.size();
    }

private:
    std::string& Out_;
    std::size_t Start_;
    char* At_;
};

// For a single number, where making room in the string first and trimming it afterwards would gain
// nothing.
template <typename TValue> void AppendNumber(std::string& out, TValue value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A JSON array of numbers, perLine of them to a line at the given indent.
template <typename TValue, std::size_t N>
void AppendJsonArray(std::string& out, const std::array<TValue, N>& values, std::size_t perLine,
                     const std::string& indent, bool oneLine)
{
    // Each number is followed by at most a comma, a line feed, the indent
    // and two spaces.
    TNumberWriter writer(out, N, N * (indent.size() + 4) + indent.size() + 4);
    writer.Text("[");
    // An array that fits on one line stays on one even in the indented form: the 8 bit counts at 8
    // to a line give "[1, 2, ...]" with no line feeds.
    if (oneLine || N <= perLine) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i)
                writer.Text(oneLine ? "," : ", ");
            writer.Number(values[i]);
        }
        writer.Text("]");
        return;
    }
    writer.Text("\n");
    for (std::size_t i = 0; i < N; ++i) {
        // With 16 to a line, items 0, 16, 32 and so on open a line, and items 15, 31 and so on
        // close one with a comma and a line feed.
        if (i % perLine == 0) {
            writer.Text(indent);
            writer.Text("  ");
        }
        writer.Number(values[i]);
        // The last item gets no separator, since JSON does not allow a comma before the closing
        // bracket.
        if (i + 1 < N)
            writer.Text((i % perLine == perLine - 1) ? ",\n" : ", ");
    }
    writer.Text("\n");
    writer.Text(indent);
    writer.Text("]");
}

} // namespace

// Without a precision, to_chars gives the shortest digits that read back as the very same double:
// 0.1 stays 0.1 and is not padded to 17 digits. It also ignores the locale, so the decimal sign is
// a point and cannot split a CSV field.
std::string ShortestDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatText(const TFileReport& report, bool ent)
{
    const TByteStatistics& s = report.Stats;
    const TExtraFigures& x = report.Extra;
    const char* const undefined = "undefined (empty file)";
    std::string out;
    out.reserve(8192); // a report of spread-out counts is about 6 KB
    const auto line = [&out](std::string_view label, const std::string& value) {
        // Pads labels to 18 columns. A label longer than 18 would make the unsigned subtraction
        // wrap around to a huge count, so new labels must stay within it.
        out.append(label).append(18 - label.size(), ' ').append(value) += '\n';
    };
    if (report.Files)
        line("Total of:", Decimal(*report.Files) + (*report.Files == 1 ? " file" : " files"));
    else
        line("Path:", PrintablePath(report.Path));
    if (report.Offset)
        line("Region:", "offset " + Decimal(*report.Offset) + ", length " + Decimal(s.FileSize) +
                            (s.FileSize == 1 ? " byte" : " bytes"));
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
    // The figures of the bytes in their order: a total sums counts only.
    const char* const notMerged = "not in a total (it depends on the order of the bytes)";
    const char* const serial = " (serial, each byte with the next; 0 uncorrelated)";
    if (ent) {
        // The order of the cases matters. A total has no byte order whatever its size, so that is
        // asked first; then comes the empty file, and what remains without a correlation is a file
        // of one repeated value.
        line("Correlation:", x.SerialCorrelation ? Fixed(*x.SerialCorrelation, 6) + serial
                             : report.Files      ? notMerged
                             : s.FileSize == 0   ? undefined
                                                 : "undefined (all bytes equal)");
        // The error is read whenever pi is present, so the two must be set together.
        line("Monte Carlo pi:", x.MonteCarloPi ? Fixed(*x.MonteCarloPi, 9) + " (error " +
                                                     Fixed(*x.MonteCarloPiError, 2) + " percent)"
                                : report.Files ? notMerged
                                               : "undefined (fewer than 6 bytes)");
    }
    line("Bits set:", Decimal(s.BitsSet));
    line("Bits clear:", Decimal(s.BitsClear));

    out += "\nByte counts (rows: high nibble, columns: low nibble)\n";
    AppendNibbleTable(out, s.ByteCounts, &s);

    out += "\nBit counts (bit 0 is the most significant, mask 128)\n";
    TTextTable bits(8);
    bits.Row();
    bits.Cell("bit");
    // The bit numbers and masks are ordinary cells in the grid, so they share the width of the
    // counts and stand right above them.
    for (int n = 0; n < 8; ++n)
        bits.Number(static_cast<std::uint64_t>(n));
    bits.Row();
    bits.Cell("mask");
    for (int n = 0; n < 8; ++n)
        bits.Number(StandardBitMasks[n]);
    bits.Row();
    bits.Cell("set");
    for (int n = 0; n < 8; ++n)
        bits.Number(s.BitCounts[n]);
    bits.AppendTo(out, 2);

    for (int t = 0; t < 4; ++t) {
        out.append("\n").append(PairTableTitles[t]).append("\n");
        TTextTable pairs(8);
        HexHeader(pairs, "", 8);
        for (int r = 0; r < 8; ++r) {
            pairs.Row();
            pairs.Cell(HexDigitTexts[r]);
            for (int c = 0; c < 8; ++c) {
                // A bit is not paired with itself, so the diagonal shows a dash. The cells above
                // and below it answer different questions in tables 0, 2 and 3, as their titles
                // say, which is why both halves are printed.
                if (r == c)
                    pairs.Cell("-");
                else
                    pairs.Number(s.PairCounts[t][r][c]);
            }
        }
        pairs.AppendTo(out, 2);
    }

    out += "\nBar lengths (0 to 64; rows: high nibble, columns: low nibble)\n";
    AppendNibbleTable(out, s.BarLengths, nullptr);
    return out;
}

// Writes 256 lines per report, one for each byte value, including those that do not occur. The
// region argument must match the one used for the header, or the fields shift against their names.
std::string FormatCsvRows(const TFileReport& report, bool region)
{
    const TByteStatistics& s = report.Stats;
    // A total's rows have an empty file column: no file can have that name.
    std::string file = report.Files ? std::string() : CsvField(report.Path);
    // The region goes into the same prefix as the name, since it repeats on each line. A total
    // among regions gets two empty fields, so its first line starts ",,,0," and the value still
    // falls under its heading.
    if (report.Offset)
        file += "," + Decimal(*report.Offset) + "," + Decimal(s.FileSize);
    else if (region) // a total: no region of its own
        file += ",,";
    std::string out;
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t count = s.ByteCounts[v];
        // An empty file has no fractions: the field stays empty.
        std::string fraction;
        // Guards the division: with no bytes there is nothing to divide by. Otherwise 1 byte of 4
        // gives 0.25, and a value that does not occur gives a plain 0.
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
        Text_.reserve(oneLine ? 4096 : 8192); // a full record of spread-out counts
    }
    // Indent for the lines of a nested array's items.
    std::string Inner() const { return Pad_ + "  "; }

    // Starts a member; its value is appended to the text given back.
    std::string& Field(const char* name)
    {
        if (OneLine_) {
            Text_ += Text_.empty() ? '{' : ',';
            Text_.append("\"").append(name).append("\":");
        } else {
            if (Text_.empty())
                Text_.append(Pad_).append("{\n");
            else
                Text_.append(",\n");
            Text_.append(Pad_).append("  \"").append(name).append("\": ");
        }
        return Text_;
    }
    void Add(const char* name, std::string_view value) { Field(name).append(value); }
    // Closes the object and moves the text out, so it is called once, last. The opening brace
    // comes from Field, so at least one member must have been added.
    std::string Finish()
    {
        if (!OneLine_)
            Text_.append("\n").append(Pad_);
        Text_ += '}';
        return std::move(Text_);
    }

private:
    std::string Text_;
    std::string Pad_;
    bool OneLine_;
};

// Path (null for a total, which says how many Files it sums) and PathHex.
void AddIdentity(TJsonObject& object, const TFileReport& report)
{
    // A total stops here: it has a file count in place of a name, and so never a PathHex.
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

// A region's Offset and Length.
void AddRegion(TJsonObject& object, const TFileReport& report)
{
    if (!report.Offset)
        return;
    object.Add("Offset", JsonUnsigned(*report.Offset));
    // The length of a region is the size of what was counted, so a full or summary record shows
    // the same number again as FileSize.
    object.Add("Length", JsonUnsigned(report.Stats.FileSize));
}

// ent: also the figures of the bytes in their order.
void AddExtraFigures(TJsonObject& object, const TExtraFigures& extra, bool ent)
{
    object.Add("Entropy", JsonNumber(extra.Entropy));
    object.Add("ChiSquare", JsonNumber(extra.ChiSquare));
    object.Add("ChiSquarePValue", JsonNumber(extra.ChiSquarePValue));
    object.Add("Mean", JsonNumber(extra.Mean));
    object.Add("DistinctValues", std::to_string(extra.DistinctValues));
    // Without ent the three fields are absent. With it they are present even where undefined, as
    // null, so a reader can tell "not asked for" from "no value".
    if (!ent)
        return;
    object.Add("SerialCorrelation", JsonNumber(extra.SerialCorrelation));
    object.Add("MonteCarloPi", JsonNumber(extra.MonteCarloPi));
    object.Add("MonteCarloPiError", JsonNumber(extra.MonteCarloPiError));
}

// Nests the counts as table, row, column, with the diagonal written as stored, unlike the dash of
// the text report. Commas go before an element in the one-line form but after it in the indented
// form, hence the different tests: t and r not zero in one, t < 3 and r < 7 in the other.
void AppendPairTables(std::string& out, const TByteStatistics& s, const std::string& field,
                      bool oneLine)
{
    // 256 numbers, each with a separator; 36 lines around them.
    TNumberWriter writer(out, 256, 256 * 2 + 36 * (field.size() + 8) + 8);
    writer.Text(oneLine ? "[" : "[\n");
    for (int t = 0; t < 4; ++t) {
        if (oneLine) {
            writer.Text(t ? ",[" : "[");
        } else {
            writer.Text(field);
            writer.Text("  [\n");
        }
        for (int r = 0; r < 8; ++r) {
            if (oneLine) {
                writer.Text(r ? ",[" : "[");
            } else {
                writer.Text(field);
                writer.Text("    [");
            }
            for (int c = 0; c < 8; ++c) {
                if (c)
                    writer.Text(oneLine ? "," : ", ");
                writer.Number(s.PairCounts[t][r][c]);
            }
            writer.Text(oneLine ? "]" : (r < 7 ? "],\n" : "]\n"));
        }
        if (oneLine) {
            writer.Text("]");
        } else {
            writer.Text(field);
            writer.Text(t < 3 ? "  ],\n" : "  ]\n");
        }
    }
    if (!oneLine)
        writer.Text(field);
    writer.Text("]");
}

// Shows a missing figure as a dash, so that a column of the text tables is never left blank.
std::string Undefined(const std::optional<double>& value, int decimals)
{
    return value ? Fixed(*value, decimals) : "-";
}

} // namespace

std::string FormatJson(const TFileReport& report, int indent, bool oneLine, bool ent)
{
    const TByteStatistics& s = report.Stats;
    TJsonObject object(indent, oneLine);
    // With an indent of 2 the braces stand at column 2, the member names at 4 and the items of
    // nested arrays at 6: each array writer adds two spaces to this value.
    const std::string field = object.Inner();
    AddIdentity(object, report);
    // Run is put between quotes without escaping, which suits the hexadecimal digits of NewRunId;
    // an identifier with quotes or backslashes would break the record.
    if (!report.Run.empty())
        object.Add("Run", "\"" + report.Run + "\"");
    AddRegion(object, report);
    AppendNumber(object.Field("FileSize"), s.FileSize);
    AppendJsonArray(object.Field("ByteCounts"), s.ByteCounts, 16, field, oneLine);
    AppendJsonArray(object.Field("RowSums"), s.RowSums, 16, field, oneLine);
    AppendJsonArray(object.Field("ColumnSums"), s.ColumnSums, 16, field, oneLine);
    AppendJsonArray(object.Field("BitCounts"), s.BitCounts, 8, field, oneLine);
    AppendPairTables(object.Field("PairCounts"), s, field, oneLine);
    AppendJsonArray(object.Field("BarLengths"), s.BarLengths, 16, field, oneLine);
    AppendNumber(object.Field("BitsSet"), s.BitsSet);
    AppendNumber(object.Field("BitsClear"), s.BitsClear);
    AddExtraFigures(object, report.Extra, ent);
    return object.Finish();
}

// Leaves out the counts and also Run. Such a record cannot be merged, as ReadRecord refuses
// records with no counts.
std::string FormatSummaryJson(const TFileReport& report, int indent, bool oneLine, bool ent)
{
    TJsonObject object(indent, oneLine);
    AddIdentity(object, report);
    AddRegion(object, report);
    object.Add("FileSize", JsonUnsigned(report.Stats.FileSize));
    AddExtraFigures(object, report.Extra, ent);
    return object.Finish();
}

std::string PValueText(double p)
{
    char buffer[32];
    // Four decimals would turn a small probability into 0.0000, so below 0.0001 the exponent form
    // takes over: 0.00005 becomes 5.00e-05. An exact 0 stays 0.0000. Even a three-digit exponent,
    // as in 1.00e-100, fits the 9 columns of the summary.
    std::snprintf(buffer, sizeof buffer, p >= 0.0001 || p == 0 ? "%.4f" : "%.2e", p);
    return buffer;
}

// Columns: Size 20 (any 64-bit count), Entropy 8, Chi-square 11, p-value 9,
// Mean 8, Distinct 8, two spaces apart, then the path: 76 columns before it;
// with regions, the offset (20) before them.
std::string SummaryTextHeader(bool region)
{
    // The offset part is 22 characters, 20 for the number and 2 for the gap; FormatSummaryText
    // indents a total by the same 22.
    return std::string(region ? "              Offset  " : "") +
           "                Size   Entropy   Chi-square    p-value      Mean  Distinct  Path\n";
}

namespace {

// The chi-square with two decimals where that fits its 11 columns (below
// 10^8), else in the exponent form, as the p-value does below 0.0001.
std::string ChiSquareColumn(const std::optional<double>& value)
{
    if (!value)
        return "-";
    std::string text = Fixed(*value, 2);
    // Testing the finished text also catches values that rounding carries over the limit:
    // 99999999.99 has 11 characters and stays, 99999999.999 rounds to 100000000.00 with 12 and
    // becomes 1.0000e+08.
    if (text.size() > 11) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.4e", *value);
        text = buffer;
    }
    return text;
}

} // namespace

std::string FormatSummaryText(const TFileReport& report, bool region)
{
    const TExtraFigures& x = report.Extra;
    char line[160];
    // The widths repeat those of SummaryTextHeader and must change with them. Path or file count
    // is appended separately below, so a long path is not cut by this buffer.
    std::snprintf(line, sizeof line, "%20s  %8s  %11s  %9s  %8s  %8d  ",
                  Decimal(report.Stats.FileSize).c_str(), Fixed(x.Entropy, 6).c_str(),
                  ChiSquareColumn(x.ChiSquare).c_str(),
                  x.ChiSquarePValue ? PValueText(*x.ChiSquarePValue).c_str() : "-",
                  Undefined(x.Mean, 4).c_str(), x.DistinctValues);
    std::string out;
    if (report.Offset)
        out.append(20 - std::min<std::size_t>(20, Decimal(*report.Offset).size()), ' ')
            .append(Decimal(*report.Offset))
            .append("  ");
    else if (region)
        out.append(22, ' ');
    out += line;
    if (report.Files) // a total: no path is written in parentheses like this
        out.append("(")
            .append(Decimal(*report.Files))
            .append(*report.Files == 1 ? " file)" : " files)");
    else
        out += PrintablePath(report.Path);
    return out + "\n";
}

// Both flags must be the ones given to FormatSummaryCsv for the rows, which adds its optional
// fields in this same order.
std::string SummaryCsvHeader(bool ent, bool region)
{
    return std::string(region ? "file,offset,length," : "file,") +
           "size,entropy,chi_square,p_value,mean,distinct_values" +
           (ent ? ",serial_correlation,monte_carlo_pi,monte_carlo_pi_error\n" : "\n");
}

std::string FormatSummaryCsv(const TFileReport& report, bool ent, bool withRegion)
{
    const TExtraFigures& x = report.Extra;
    // An undefined figure leaves its field empty, where JSON has null and the text form a dash.
    const auto number = [](const std::optional<double>& value) {
        return value ? ShortestDouble(*value) : std::string();
    };
    std::string region;
    if (report.Offset)
        region = "," + Decimal(*report.Offset) + "," + Decimal(report.Stats.FileSize);
    else if (withRegion)
        region = ",,";
    return (report.Files ? std::string() : CsvField(report.Path)) + region + "," +
           Decimal(report.Stats.FileSize) + "," + ShortestDouble(x.Entropy) + "," +
           number(x.ChiSquare) + "," + number(x.ChiSquarePValue) + "," + number(x.Mean) + "," +
           std::to_string(x.DistinctValues) +
           (ent ? "," + number(x.SerialCorrelation) + "," + number(x.MonteCarloPi) + "," +
                      number(x.MonteCarloPiError)
                : std::string()) +
           "\n";
}

// Written once, before any report. With blocks in text form it is empty, because ReportBody then
// repeats the column heading for each report, as block listings stand between the summaries.
std::string ReportPrologue(const TReportLayout& layout)
{
    switch (layout.Format) {
    case rfCsv:
        if (layout.Blocks)
            return BlocksCsvHeader(layout.Ent);
        return layout.Summary ? SummaryCsvHeader(layout.Ent, layout.Region)
                              : std::string(layout.Region ? "file,offset,length," : "file,") +
                                    "value,count,fraction,bar_length,bit_pattern\n";
    case rfJson:
        return layout.SeveralRecords ? "[" : "";
    case rfText:
        return layout.Summary && !layout.Blocks ? SummaryTextHeader(layout.Region) : "";
    case rfJsonLines:
        break;
    }
    return "";
}

// Goes between two reports, never before the first. JSON needs the comma, and long text reports a
// blank line; summary lines, CSV rows and JSON Lines already end in a line feed and need nothing
// more.
std::string ReportSeparator(const TReportLayout& layout, bool first)
{
    if (first || !layout.SeveralRecords)
        return "";
    if (layout.Format == rfJson)
        return ",";
    if (layout.Format == rfText && (!layout.Summary || layout.Blocks))
        return "\n";
    return "";
}

std::string ReportBody(const TReportLayout& layout, const TFileReport& report)
{
    const bool summary = layout.Summary, ent = layout.Ent;
    // Zero when blocks were not asked for or the report has none, so the loops below need no test
    // of their own.
    const std::size_t blocks = layout.Blocks && report.Blocks ? report.Blocks->Figures().size() : 0;
    switch (layout.Format) {
    case rfCsv:
        // With blocks the CSV holds block rows alone, under BlocksCsvHeader. A report without
        // blocks adds nothing to it.
        if (layout.Blocks)
            return FormatBlocksCsv(report, ent);
        return summary ? FormatSummaryCsv(report, ent, layout.Region)
                       : FormatCsvRows(report, layout.Region);
    case rfJsonLines: {
        std::string lines;
        for (std::size_t i = 0; i < blocks; ++i)
            lines += FormatBlockJson(report, i, 0, true, ent) + '\n';
        lines +=
            summary ? FormatSummaryJson(report, 0, true, ent) : FormatJson(report, 0, true, ent);
        lines += '\n';
        return lines;
    }
    case rfJson: {
        // In an array every object starts on a line of its own; the blocks
        // come before their file's record.
        const int indent = layout.SeveralRecords ? 2 : 0;
        std::string objects;
        for (std::size_t i = 0; i < blocks; ++i)
            objects += "\n" + FormatBlockJson(report, i, indent, false, ent) + ",";
        const std::string object = summary ? FormatSummaryJson(report, indent, false, ent)
                                           : FormatJson(report, indent, false, ent);
        // In an array, two blocks and their record come out as "\n{block 0},\n{block
        // 1},\n{record}", with no line feed at the end: the separator or the epilogue follows
        // directly. The blocks are part of the array form alone, so a layout with blocks needs
        // SeveralRecords set even for one file.
        return layout.SeveralRecords ? objects + "\n" + object : object + "\n";
    }
    case rfText:
        break;
    }
    if (layout.Blocks)
        return (summary
                    ? SummaryTextHeader(layout.Region) + FormatSummaryText(report, layout.Region)
                    : FormatText(report, ent)) +
               (report.Blocks ? "\n" + FormatBlocksText(report, ent) : std::string());
    return summary ? FormatSummaryText(report, layout.Region) : FormatText(report, ent);
}

// Requires report.Blocks to be set; ReportBody checks that before calling.
std::string FormatBlocksText(const TFileReport& report, bool ent)
{
    const TBlocks& blocks = *report.Blocks;
    // Block offsets count from the start of the region, so the region's own offset is added: a
    // block at 512 in a region at 4096 is shown at 4608. The CSV and JSON forms do the same.
    const std::uint64_t start = report.Offset.value_or(0);
    std::string out = "Blocks of " + Decimal(blocks.Size()) +
                      (blocks.Size() == 1 ? " byte" : " bytes") + " (offsets in the file):\n";
    out += "          Offset      Length   Entropy   Chi-square      Mean  Distinct";
    out += ent ? "  Correlation\n" : "\n";
    for (const TBlockFigures& block : blocks.Figures()) {
        const TCountFigures& f = block.Figures;
        char line[160];
        std::snprintf(line, sizeof line, "%16s  %10s  %8s  %11s  %8s  %8d",
                      Decimal(start + block.Offset).c_str(), Decimal(block.Length).c_str(),
                      Fixed(f.Entropy, 6).c_str(), ChiSquareColumn(f.ChiSquare).c_str(),
                      Undefined(f.Mean, 4).c_str(), f.DistinctValues);
        out += line;
        if (ent) {
            // Uses the same buffer again, which is fine since its first content is already in out.
            std::snprintf(line, sizeof line, "  %11s",
                          Undefined(block.SerialCorrelation, 6).c_str());
            out += line;
        }
        out += '\n';
    }
    return out;
}

std::string BlocksCsvHeader(bool ent)
{
    return std::string("file,offset,length,entropy,chi_square,mean,distinct_values") +
           (ent ? ",serial_correlation\n" : "\n");
}

// Unlike the text and JSON forms it accepts a report without blocks, and returns nothing for it.
std::string FormatBlocksCsv(const TFileReport& report, bool ent)
{
    if (!report.Blocks)
        return "";
    const std::string file = CsvField(report.Path);
    const std::uint64_t start = report.Offset.value_or(0);
    std::string out;
    for (const TBlockFigures& block : report.Blocks->Figures()) {
        const TCountFigures& f = block.Figures;
        out += file + "," + Decimal(start + block.Offset) + "," + Decimal(block.Length) + "," +
               ShortestDouble(f.Entropy) + "," + (f.ChiSquare ? ShortestDouble(*f.ChiSquare) : "") +
               "," + (f.Mean ? ShortestDouble(*f.Mean) : "") + "," +
               std::to_string(f.DistinctValues);
        if (ent)
            out += "," + (block.SerialCorrelation ? ShortestDouble(*block.SerialCorrelation) : "");
        out += "\n";
    }
    return out;
}

// Requires report.Blocks and an index below the number of figures; neither is checked here.
std::string FormatBlockJson(const TFileReport& report, std::size_t index, int indent, bool oneLine,
                            bool ent)
{
    const TBlocks& blocks = *report.Blocks;
    const TBlockFigures& block = blocks.Figures()[index];
    TJsonObject object(indent, oneLine);
    AddIdentity(object, report);
    // This field marks the object as a block: TRecordMerge passes over objects that have it, so
    // the bytes are not added a second time beside the file's record.
    object.Add("Block", JsonUnsigned(index));
    object.Add("Offset", JsonUnsigned(report.Offset.value_or(0) + block.Offset));
    object.Add("Length", JsonUnsigned(block.Length));
    object.Add("Entropy", JsonNumber(block.Figures.Entropy));
    object.Add("ChiSquare", JsonNumber(block.Figures.ChiSquare));
    object.Add("Mean", JsonNumber(block.Figures.Mean));
    object.Add("DistinctValues", std::to_string(block.Figures.DistinctValues));
    if (ent)
        object.Add("SerialCorrelation", JsonNumber(block.SerialCorrelation));
    // Counts are there to write when the blocks were told to keep them; they are indexed in step
    // with Figures.
    if (blocks.KeepCounts())
        AppendJsonArray(object.Field("ByteCounts"), blocks.Counts()[index], 16, object.Inner(),
                        oneLine);
    return object.Finish();
}

std::string ReportEntry(const TReportLayout& layout, const TFileReport& report, bool first)
{
    return ReportSeparator(layout, first) + ReportBody(layout, report);
}

std::string ReportEpilogue(const TReportLayout& layout)
{
    // The line feed in front ends the line of the last object, which ReportBody leaves open. With
    // no reports at all the result is "[\n]\n", still a valid empty array.
    if (layout.Format == rfJson && layout.SeveralRecords)
        return "\n]\n";
    return "";
}
