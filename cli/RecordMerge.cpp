#include "cli/RecordMerge.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <string_view>

#include "cli/TextEscapes.h"

namespace {

// The figures a record must have, and the ones it may have: ChiSquarePValue
// is missing from records of version 1.1, PathHex is there for a path that
// is not valid UTF-8, Files for a total.
constexpr std::string_view Required[] = {
    "Path",       "FileSize", "ByteCounts", "RowSums", "ColumnSums", "BitCounts", "PairCounts",
    "BarLengths", "BitsSet",  "BitsClear",  "Entropy", "ChiSquare",  "Mean",      "DistinctValues",
};
constexpr std::string_view Optional[] = {"PathHex", "Files", "ChiSquarePValue"};

[[noreturn]] void Refuse(const std::string& why)
{
    throw TRecordError(why);
}

[[noreturn]] void NotOurs(const std::string& why)
{
    Refuse("not a record of tolvane-stats (" + why + ")");
}

const TJsonValue& Member(const TJsonValue& object, std::string_view name)
{
    const TJsonValue* member = object.Find(name);
    if (!member)
        NotOurs("no field \"" + std::string(name) + "\"");
    return *member;
}

bool ParseUnsigned(const TJsonValue& value, std::uint64_t& out)
{
    if (value.Kind != TJsonValue::jkNumber)
        return false;
    const std::string& text = value.Text;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::uint64_t Unsigned(const TJsonValue& object, std::string_view name)
{
    std::uint64_t value = 0;
    if (!ParseUnsigned(Member(object, name), value))
        NotOurs(std::string(name) + " is not a count");
    return value;
}

template <std::size_t N>
std::array<std::uint64_t, N> Counts(const TJsonValue& value, const std::string& name)
{
    if (value.Kind != TJsonValue::jkArray)
        NotOurs(name + " is not an array");
    if (value.Items.size() != N)
        NotOurs(name + " has " + std::to_string(value.Items.size()) + " entries, not " +
                std::to_string(N));
    std::array<std::uint64_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        if (!ParseUnsigned(value.Items[i], out[i]))
            NotOurs(name + "[" + std::to_string(i) + "] is not a count");
    return out;
}

void Disagree(const std::string& what, std::uint64_t written, std::uint64_t derived)
{
    if (written != derived)
        Refuse(what + " is " + std::to_string(written) + ", but the byte counts give " +
               std::to_string(derived));
}

template <std::size_t N>
void DisagreeArray(const std::string& name, const std::array<std::uint64_t, N>& written,
                   const std::array<std::uint64_t, N>& derived)
{
    for (std::size_t i = 0; i < N; ++i)
        Disagree(name + "[" + std::to_string(i) + "]", written[i], derived[i]);
}

// A figure of floating point: the same program writes the shortest text that
// reads back exactly, but another build's mathematics library may differ in
// the last digits, so a little leeway is allowed.
void DisagreeFigure(const TJsonValue& object, std::string_view name,
                    const std::optional<double>& derived)
{
    const TJsonValue* value = object.Find(name);
    if (!value)
        return; // only an optional figure can be missing here
    if (!derived) {
        if (value->Kind != TJsonValue::jkNull)
            Refuse(std::string(name) + " is given, but an empty file has none");
        return;
    }
    if (value->Kind != TJsonValue::jkNumber)
        NotOurs(std::string(name) + " is not a number");
    double written = 0;
    const std::string& text = value->Text;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), written);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        NotOurs(std::string(name) + " is not a number");
    const double leeway = 1e-9 * std::max(1.0, std::fabs(*derived));
    if (!(std::fabs(written - *derived) <= leeway))
        Refuse(std::string(name) + " is " + text + ", but the byte counts give " +
               ShortestDouble(*derived));
}

} // namespace

TRecordCounts ReadRecord(const TJsonValue& value)
{
    if (value.Kind != TJsonValue::jkObject)
        NotOurs("not a JSON object");
    for (const auto& [name, member] : value.Members) {
        bool known = false;
        for (const std::string_view field : Required)
            known = known || name == field;
        for (const std::string_view field : Optional)
            known = known || name == field;
        if (!known)
            NotOurs("unknown field \"" + PrintablePath(name) + "\"");
    }
    if (!value.Find("ByteCounts") && value.Find("FileSize") && value.Find("Entropy"))
        Refuse("a summary record has no byte counts to add up (write the parts without "
               "--summary)");
    for (const std::string_view field : Required)
        Member(value, field);

    TRecordCounts record;
    const TJsonValue& path = Member(value, "Path");
    if (path.Kind == TJsonValue::jkNull) {
        record.IsTotal = true;
        record.Files = Unsigned(value, "Files");
    } else if (path.Kind != TJsonValue::jkString) {
        NotOurs("Path is neither a string nor null");
    } else if (value.Find("Files")) {
        NotOurs("a file's record with Files");
    }
    if (const TJsonValue* hex = value.Find("PathHex"))
        if (hex->Kind != TJsonValue::jkString || record.IsTotal)
            NotOurs("PathHex is not a file's name in hexadecimal");

    record.FileSize = Unsigned(value, "FileSize");
    record.ByteCounts = Counts<256>(Member(value, "ByteCounts"), "ByteCounts");
    std::uint64_t sum = 0;
    for (const std::uint64_t count : record.ByteCounts)
        if (__builtin_add_overflow(sum, count, &sum))
            Refuse("the byte counts sum to more than 2^64 - 1");
    if (sum != record.FileSize)
        Refuse("the byte counts sum to " + std::to_string(sum) + ", not to its FileSize " +
               std::to_string(record.FileSize));
    if (record.FileSize > MaxRecordSize)
        Refuse("FileSize is too large to count its bits");
    if (record.IsTotal && record.Files == 0 && record.FileSize != 0)
        Refuse("a total of no files with bytes in it");

    // Every other figure, derived again from the counts, must be what the
    // record says.
    TByteStatistics derived;
    derived.FileSize = record.FileSize;
    derived.ByteCounts = record.ByteCounts;
    DeriveStatistics(derived, StandardBitMasks, 64);
    DisagreeArray("RowSums", Counts<16>(Member(value, "RowSums"), "RowSums"), derived.RowSums);
    DisagreeArray("ColumnSums", Counts<16>(Member(value, "ColumnSums"), "ColumnSums"),
                  derived.ColumnSums);
    DisagreeArray("BitCounts", Counts<8>(Member(value, "BitCounts"), "BitCounts"),
                  derived.BitCounts);
    const TJsonValue& pairs = Member(value, "PairCounts");
    if (pairs.Kind != TJsonValue::jkArray || pairs.Items.size() != 4)
        NotOurs("PairCounts is not four tables");
    for (std::size_t t = 0; t < 4; ++t) {
        const TJsonValue& table = pairs.Items[t];
        if (table.Kind != TJsonValue::jkArray || table.Items.size() != 8)
            NotOurs("a table of PairCounts has not 8 rows");
        for (std::size_t r = 0; r < 8; ++r) {
            const std::string name =
                "PairCounts[" + std::to_string(t) + "][" + std::to_string(r) + "]";
            const auto row = Counts<8>(table.Items[r], name);
            for (std::size_t c = 0; c < 8; ++c)
                Disagree(name + "[" + std::to_string(c) + "]", row[c], derived.PairCounts[t][r][c]);
        }
    }
    const auto bars = Counts<256>(Member(value, "BarLengths"), "BarLengths");
    for (std::size_t v = 0; v < 256; ++v)
        Disagree("BarLengths[" + std::to_string(v) + "]", bars[v],
                 static_cast<std::uint64_t>(derived.BarLengths[v]));
    Disagree("BitsSet", Unsigned(value, "BitsSet"), derived.BitsSet);
    Disagree("BitsClear", Unsigned(value, "BitsClear"), derived.BitsClear);

    const TExtraFigures extra = ComputeExtraFigures(derived);
    Disagree("DistinctValues", Unsigned(value, "DistinctValues"),
             static_cast<std::uint64_t>(extra.DistinctValues));
    DisagreeFigure(value, "Entropy", extra.Entropy);
    DisagreeFigure(value, "ChiSquare", extra.ChiSquare);
    DisagreeFigure(value, "ChiSquarePValue", extra.ChiSquarePValue);
    DisagreeFigure(value, "Mean", extra.Mean);
    return record;
}

void TRecordMerge::Add(const std::array<std::uint64_t, 256>& counts, std::uint64_t files)
{
    std::array<std::uint64_t, 256> sum = Counts_;
    std::uint64_t size = Size_;
    for (int v = 0; v < 256; ++v)
        if (__builtin_add_overflow(sum[v], counts[v], &sum[v]) ||
            __builtin_add_overflow(size, counts[v], &size) || size > MaxRecordSize)
            throw TRecordError("the total grows too large to count its bits");
    Counts_ = sum;
    Size_ = size;
    Files_ += files;
}

void TRecordMerge::AddInput(int fd)
{
    const auto addAt = [this](const std::array<std::uint64_t, 256>& counts, std::uint64_t files,
                              std::size_t line) {
        try {
            Add(counts, files);
        } catch (const TRecordError& error) {
            throw TRecordLineError(error.what(), line);
        }
    };
    using TCounts = std::array<std::uint64_t, 256>;
    const auto sumInto = [](TCounts& sum, const TCounts& counts, std::size_t line) {
        for (int v = 0; v < 256; ++v)
            if (__builtin_add_overflow(sum[v], counts[v], &sum[v]))
                throw TRecordLineError("the total grows too large to count its bits", line);
    };
    TJsonStreamReader reader(fd);
    // The file records since the last total of this input: their sum, and
    // the last RecentLimit_ of them one by one.
    TCounts pending{};
    std::uint64_t pendingFiles = 0;
    std::deque<TCounts> recent;
    const auto commitPending = [&](std::size_t line) {
        if (pendingFiles > 0)
            addAt(pending, pendingFiles, line);
        pending = {};
        pendingFiles = 0;
        recent.clear();
    };
    TJsonValue value;
    std::size_t line = 0;
    while (reader.Next(value, line)) {
        TRecordCounts record;
        try {
            record = ReadRecord(value);
        } catch (const TRecordError& error) {
            throw TRecordLineError(error.what(), line);
        }
        if (!record.IsTotal) {
            sumInto(pending, record.ByteCounts, line);
            ++pendingFiles;
            recent.push_back(record.ByteCounts);
            if (recent.size() > RecentLimit_)
                recent.pop_front();
            continue;
        }
        // Does the total stand for the last record.Files file records?
        const std::uint64_t k = record.Files;
        bool covers = false;
        if (k == pendingFiles) {
            covers = record.ByteCounts == pending;
        } else if (k > 0 && k < pendingFiles) {
            if (k > recent.size())
                throw TRecordLineError(
                    "this total of " + std::to_string(k) +
                        " files follows more file records than can be checked against it; "
                        "give the records of different runs as separate inputs",
                    line);
            TCounts last{};
            for (auto it = recent.end() - static_cast<std::ptrdiff_t>(k); it != recent.end(); ++it)
                sumInto(last, *it, line);
            covers = last == record.ByteCounts;
        }
        // Either way the file records and the total are added once: a
        // total that stands for records replaces them.
        if (covers) {
            for (int v = 0; v < 256; ++v)
                pending[v] -= record.ByteCounts[v];
            pendingFiles -= k;
        }
        commitPending(line);
        addAt(record.ByteCounts, record.Files, line);
    }
    commitPending(line);
}

TFileReport TRecordMerge::Total() const
{
    TFileReport report;
    report.Files = Files_;
    report.Stats.ByteCounts = Counts_;
    report.Stats.FileSize = Size_;
    DeriveStatistics(report.Stats, StandardBitMasks, 64);
    report.Extra = ComputeExtraFigures(report.Stats);
    return report;
}
