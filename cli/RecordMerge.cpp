/*
 * Adds up JSON records of byte statistics into one set of 256 byte counts, from which the grand
 * total is derived. AddInput streams the values of one input through ReadRecord, which derives a
 * record's figures again from its byte counts, and then adds the record, takes it as standing for
 * records already added, or refuses it. Sums, runs, totals and covered regions are kept from one
 * input to the next, so repeats are caught across inputs; a total that names no run is compared
 * only with records of its own input. The file records of a run must come before its total.
 * TryInput turns the exceptions of AddInput into a status, and Total gives the result of what was
 * added so far.
 */
#include "cli/RecordMerge.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <random>
#include <string_view>
#include <vector>

#include "cli/TextEscapes.h"
#include "sys/Process.h"

namespace {

// The figures a record must have, and the ones it may have: ChiSquarePValue
// is missing from records of version 1.1, and the figures of the bytes in
// their order from those of 1.2; PathHex is there for a path that is not
// valid UTF-8, Files for a total.
constexpr std::string_view Required[] = {
    "Path",       "FileSize", "ByteCounts", "RowSums", "ColumnSums", "BitCounts", "PairCounts",
    "BarLengths", "BitsSet",  "BitsClear",  "Entropy", "ChiSquare",  "Mean",      "DistinctValues",
};
constexpr std::string_view Optional[] = {
    "PathHex",           "Files",  "Run",    "ChiSquarePValue", "SerialCorrelation", "MonteCarloPi",
    "MonteCarloPiError", "Offset", "Length",
};

// Takes just the form NewRunId writes: two numbers of 16 lower-case digits each. Upper-case digits
// are refused, so one run cannot appear under two spellings, which would count as two runs.
bool IsRunId(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Used directly for a record whose form is right but whose figures contradict each other or cannot
// be summed; NotOurs is for a wrong form.
[[noreturn]] void Refuse(const std::string& why)
{
    throw TRecordError(why);
}

[[noreturn]] void NotOurs(const std::string& why)
{
    Refuse("not a record of tolvane-stats (" + why + ")");
}

// The reference points into object, so object must outlive it. A missing field throws, which is
// why optional fields are looked up with Find instead.
const TJsonValue& Member(const TJsonValue& object, std::string_view name)
{
    const TJsonValue* member = object.Find(name);
    if (!member)
        NotOurs("no field \"" + std::string(name) + "\"");
    return *member;
}

// Accepts whole decimal numbers from 0 to 2^64 - 1. The end pointer must reach the end of the
// text: for "1.5" or "1e3" from_chars stops after the 1, which would otherwise pass as a count of
// 1. A minus sign or a number of 2^64 and more sets ec. On false, out may hold a partial value and
// must not be used.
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

// The length must be exactly N, so callers can index the result without a check of their own. The
// name is only for the message, which gives the index of the entry that is no count.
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

// Throws only when the two differ. These are integers, so unlike in DisagreeFigure no leeway is
// given.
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
    // No derived value means the figure is undefined, as for an empty file; the record must then
    // say null, and even a written 0 is refused.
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
    // Relative for large figures, absolute for small ones: a derived 250 allows a difference of
    // 2.5e-7, a derived 0.5 or 0 allows 1e-9. Without the floor of 1, a derived 0 would demand an
    // exact match. The comparison below is negated so that a NaN is refused too.
    const double leeway = 1e-9 * std::max(1.0, std::fabs(*derived));
    if (!(std::fabs(written - *derived) <= leeway))
        Refuse(std::string(name) + " is " + text + ", but the byte counts give " +
               ShortestDouble(*derived));
}

// A figure that is a number or null, and null where it must be.
std::optional<double> OptionalFigure(const TJsonValue& object, std::string_view name,
                                     bool mustBeNull, const char* why)
{
    // Missing and null give the same empty result, so older records pass. A null is also accepted
    // where the figure could have been defined; mustBeNull only forbids a number.
    const TJsonValue* value = object.Find(name);
    if (!value || value->Kind == TJsonValue::jkNull)
        return std::nullopt;
    if (value->Kind != TJsonValue::jkNumber)
        NotOurs(std::string(name) + " is neither a number nor null");
    if (mustBeNull)
        Refuse(std::string(name) + " is given, but " + why);
    double figure = 0;
    const std::string& text = value->Text;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), figure);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        NotOurs(std::string(name) + " is not a number");
    return figure;
}

// The figures of the bytes in their order follow from no count, so only
// what can be told is checked: where they are undefined, their range, and
// that the error of pi is pi's.
void CheckOrderFigures(const TJsonValue& object, const TRecordCounts& record,
                       const TExtraFigures& extra)
{
    // Summed counts say nothing of how the bytes followed each other, so this reason goes before
    // the others when the record is a total.
    const char* const total = "a total has none (it depends on the order of the bytes)";
    // Fewer than 2 distinct values covers both the empty file (0) and the file of one repeated
    // byte (1), where the correlation is undefined.
    const std::optional<double> correlation =
        OptionalFigure(object, "SerialCorrelation", record.IsTotal || extra.DistinctValues < 2,
                       record.IsTotal ? total : "bytes all equal have none");
    if (correlation && !(*correlation >= -1.0 - 1e-9 && *correlation <= 1.0 + 1e-9))
        Refuse("SerialCorrelation is " + ShortestDouble(*correlation) + ", not between -1 and 1");
    const bool short6 = record.FileSize < 6;
    const std::optional<double> pi =
        OptionalFigure(object, "MonteCarloPi", record.IsTotal || short6,
                       record.IsTotal ? total : "fewer than 6 bytes have none");
    const std::optional<double> error =
        OptionalFigure(object, "MonteCarloPiError", record.IsTotal || short6,
                       record.IsTotal ? total : "fewer than 6 bytes have none");
    // Both or neither: the check of the error below reads it whenever pi is there, and would read
    // an empty optional without this rule.
    if (pi.has_value() != error.has_value())
        Refuse("MonteCarloPi and MonteCarloPiError are not given together");
    if (pi && !(*pi >= 0 && *pi <= 4))
        Refuse("MonteCarloPi is " + ShortestDouble(*pi) + ", not between 0 and 4");
    if (pi) {
        constexpr double Pi = 3.14159265358979323846;
        // The error is a percentage of pi. A MonteCarloPi of 3 gives 100 * 0.14159 / 3.14159,
        // about 4.507, and the record must say that within the leeway.
        const double derived = 100.0 * std::fabs(*pi - Pi) / Pi;
        if (!(std::fabs(*error - derived) <= 1e-9 * std::max(1.0, derived)))
            Refuse("MonteCarloPiError is " + ShortestDouble(*error) + ", but MonteCarloPi gives " +
                   ShortestDouble(derived));
    }
}

} // namespace

// Checks go from form to content: first the names of the fields, then their kinds, then the sum of
// the byte counts, and last the figures derived from those counts. The later steps rely on the
// earlier ones. Any failure throws TRecordError, so a record that is returned agrees with its own
// byte counts.
TRecordCounts ReadRecord(const TJsonValue& value)
{
    if (value.Kind != TJsonValue::jkObject)
        NotOurs("not a JSON object");
    // An unknown name is refused rather than ignored, so a new field in the format must be entered
    // in Required or Optional before records with it can be read.
    for (const auto& [name, member] : value.Members) {
        bool known = false;
        for (const std::string_view field : Required)
            known = known || name == field;
        for (const std::string_view field : Optional)
            known = known || name == field;
        if (!known)
            NotOurs("unknown field \"" + PrintablePath(name) + "\"");
    }
    // Comes before the check of the required fields, which would otherwise report just a missing
    // ByteCounts and not tell the user how to get a usable record.
    if (!value.Find("ByteCounts") && value.Find("FileSize") && value.Find("Entropy"))
        Refuse("a summary record has no byte counts to add up (write the parts without "
               "--summary)");
    for (const std::string_view field : Required)
        Member(value, field);

    TRecordCounts record;
    const TJsonValue& path = Member(value, "Path");
    // A null Path is what marks a total. Files is then required, and it is refused in the record
    // of a single file, which always counts as one.
    if (path.Kind == TJsonValue::jkNull) {
        record.IsTotal = true;
        record.Files = Unsigned(value, "Files");
    } else if (path.Kind != TJsonValue::jkString) {
        NotOurs("Path is neither a string nor null");
    } else if (value.Find("Files")) {
        NotOurs("a file's record with Files");
    }
    if (const TJsonValue* run = value.Find("Run")) {
        if (run->Kind != TJsonValue::jkString || !IsRunId(run->Text))
            NotOurs("Run is not 32 hexadecimal digits");
        record.Run = run->Text;
    }
    if (const TJsonValue* hex = value.Find("PathHex")) {
        if (hex->Kind != TJsonValue::jkString || record.IsTotal)
            NotOurs("PathHex is not a file's name in hexadecimal");
        record.PathHex = hex->Text;
    }
    if (!record.IsTotal)
        record.Path = path.Text;
    // One of the two fields is enough to enter here, and Unsigned throws for the one that is
    // missing, so they come together or not at all.
    if (value.Find("Offset") || value.Find("Length")) {
        if (record.IsTotal)
            NotOurs("a total with a region");
        record.Offset = Unsigned(value, "Offset");
        if (Unsigned(value, "Length") != Unsigned(value, "FileSize"))
            Refuse("Length is not its FileSize, the bytes the region holds");
        if (record.FileSize > UINT64_MAX - *record.Offset)
            Refuse("the region ends past 2^64 - 1");
    }

    record.FileSize = Unsigned(value, "FileSize");
    record.ByteCounts = Counts<256>(Member(value, "ByteCounts"), "ByteCounts");
    // The counts must sum to the size exactly. The overflow check is needed because a sum that
    // wrapped round 2^64 could match a small FileSize by chance.
    std::uint64_t sum = 0;
    for (const std::uint64_t count : record.ByteCounts)
        if (__builtin_add_overflow(sum, count, &sum))
            Refuse("the byte counts sum to more than 2^64 - 1");
    if (sum != record.FileSize)
        Refuse("the byte counts sum to " + std::to_string(sum) + ", not to its FileSize " +
               std::to_string(record.FileSize));
    // Must stand before DeriveStatistics below, which counts bits: with 8 bits to a byte, their
    // number outgrows 64 bits long before the size does.
    if (record.FileSize > MaxRecordSize)
        Refuse("FileSize is too large to count its bits");
    if (record.IsTotal && record.Files == 0 && record.FileSize != 0)
        Refuse("a total of no files with bytes in it");

    // Every other figure, derived again from the counts, must be what the
    // record says.
    TByteStatistics derived;
    // Only the size and the byte counts are taken from the record. Total derives its figures with
    // the same arguments, so both sides of the comparison follow the same rules.
    derived.FileSize = record.FileSize;
    derived.ByteCounts = record.ByteCounts;
    DeriveStatistics(derived, StandardBitMasks, 64);
    DisagreeArray("RowSums", Counts<16>(Member(value, "RowSums"), "RowSums"), derived.RowSums);
    DisagreeArray("ColumnSums", Counts<16>(Member(value, "ColumnSums"), "ColumnSums"),
                  derived.ColumnSums);
    DisagreeArray("BitCounts", Counts<8>(Member(value, "BitCounts"), "BitCounts"),
                  derived.BitCounts);
    // Four tables of 8 by 8 counts. The two outer levels are checked here and Counts checks the
    // rows, so that an index in a message leads to the exact cell.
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

    // Works on derived, so these figures too come from the byte counts and not from what the
    // record claims.
    const TExtraFigures extra = ComputeExtraFigures(derived);
    Disagree("DistinctValues", Unsigned(value, "DistinctValues"),
             static_cast<std::uint64_t>(extra.DistinctValues));
    DisagreeFigure(value, "Entropy", extra.Entropy);
    DisagreeFigure(value, "ChiSquare", extra.ChiSquare);
    DisagreeFigure(value, "ChiSquarePValue", extra.ChiSquarePValue);
    DisagreeFigure(value, "Mean", extra.Mean);
    CheckOrderFigures(value, record, extra);
    return record;
}

// Sums into copies and stores them only once nothing can fail any more, so a call that throws
// leaves the total as it was. Size_ is kept the sum of Counts_ and at most MaxRecordSize, which
// Total needs to count the bits.
void TRecordMerge::Add(const std::array<std::uint64_t, 256>& counts, std::uint64_t files)
{
    std::array<std::uint64_t, 256> sum = Counts_;
    std::uint64_t size = Size_;
    for (int v = 0; v < 256; ++v)
        if (__builtin_add_overflow(sum[v], counts[v], &sum[v]) ||
            __builtin_add_overflow(size, counts[v], &size) || size > MaxRecordSize)
            throw TRecordError("the total grows too large to count its bits");
    std::uint64_t allFiles = 0;
    if (__builtin_add_overflow(Files_, files, &allFiles))
        throw TRecordError("the total counts more than 2^64 - 1 files");
    Counts_ = sum;
    Size_ = size;
    Files_ = allFiles;
}

namespace {

// A fingerprint of 256 counts. Equal counts give equal fingerprints; two
// that differ almost never meet, and where they do, a total is refused, not
// miscounted.
std::uint64_t Fingerprint(const std::array<std::uint64_t, 256>& counts)
{
    // The result depends on the position of a count, not just on its value. Each step can be
    // undone (shifts with xor, products with odd numbers), so two sets that differ in a single
    // count always get different fingerprints.
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const std::uint64_t count : counts) {
        h ^= count;
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
    }
    return h;
}

std::string FilesText(std::uint64_t files)
{
    return std::to_string(files) + (files == 1 ? " file" : " files");
}

std::string FingerprintText(const std::array<std::uint64_t, 256>& counts)
{
    // 16 digits and the terminating zero. Leading zeros are kept, so the text has a fixed length
    // within the keys built from it.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(Fingerprint(counts)));
    return text;
}

} // namespace

std::string NewRunId()
{
    // The system's random source, mixed with the time and the process, so
    // that even a weak source gives two runs different names.
    std::random_device device;
    // The random source gives 32 bits a call, so two calls fill each half. Mixing by xor keeps
    // whatever randomness is there.
    std::uint64_t halves[2] = {
        (static_cast<std::uint64_t>(device()) << 32) ^ device(),
        (static_cast<std::uint64_t>(device()) << 32) ^ device(),
    };
    halves[0] ^= static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // Process numbers are small; the product spreads them over all 64 bits instead of changing
    // just the lowest ones.
    halves[1] ^= static_cast<std::uint64_t>(ProcessId()) * 0x9E3779B97F4A7C15ull;
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(halves[0]),
                  static_cast<unsigned long long>(halves[1]));
    return text;
}

void TRecordMerge::AddInput(THandle fd)
{
    // Add knows no lines, so its error is thrown again with the line of the record that caused it.
    // ReadRecord is wrapped in the same way below.
    const auto addAt = [this](const TCounts& counts, std::uint64_t files, std::size_t line) {
        try {
            Add(counts, files);
        } catch (const TRecordError& error) {
            throw TRecordLineError(error.what(), line);
        }
    };
    TJsonStreamReader reader(fd);
    // The file records that name no run since the last total of this input
    // that names none: their running sum, and the fingerprint of the sum
    // before each of them.
    TCounts running{};
    std::vector<std::uint64_t> before;
    TJsonValue value;
    std::size_t line = 0;
    while (reader.Next(value, line)) {
        // A block's figures are part of its file's record, which follows.
        if (value.Kind == TJsonValue::jkObject && value.Find("Block"))
            continue;
        TRecordCounts record;
        try {
            record = ReadRecord(value);
        } catch (const TRecordError& error) {
            throw TRecordLineError(error.what(), line);
        }
        if (!record.IsTotal) {
            // A region is part of the key: one at Offset 100 with 50 bytes gives "100+50", a whole
            // file gives nothing. Two regions of one file with equal counts are thus not taken for
            // a repeat.
            const std::string region = record.Offset ? std::to_string(*record.Offset) + '+' +
                                                           std::to_string(record.FileSize)
                                                     : std::string();
            // The entry keeps the run that gave the record first. Since the counts are in the key,
            // a second record of the same path with other counts is not a repeat here. The zero
            // characters keep neighbouring parts from running together.
            const auto [first, isNew] =
                FileRecords_.try_emplace(record.Path + '\0' + record.PathHex + '\0' + region +
                                             '\0' + FingerprintText(record.ByteCounts),
                                         record.Run);
            // A run may give the same record twice while its total is still to come, since that
            // total then counts it twice as well. A record without a run, or from another run, is
            // refused as a repeat.
            const bool sameOpenRun =
                !record.Run.empty() && first->second == record.Run && !Totalled_.count(record.Run);
            if (!isNew && !sameOpenRun)
                throw TRecordLineError("the record of " + PrintablePath(record.Path) +
                                           " with these counts was given before: a file's "
                                           "record is added once",
                                       line);
            // A repeat allowed above must skip this, as a region would be found to overlap itself.
            if (isNew)
                Cover(record, line);
        }
        if (!record.Run.empty()) {
            // Looked up before anything is inserted. Runs_ holds only runs whose total has not
            // come yet, while Totalled_ remembers finished ones for good, so that a late record or
            // a second total is recognised.
            const auto run = Runs_.find(record.Run);
            const bool recordsBefore = run != Runs_.end() && run->second.Files > 0;
            if (record.IsTotal && !Totalled_.insert(record.Run).second)
                throw TRecordLineError(
                    "the total of this run was given before: a total is added once", line);
            if (!record.IsTotal) {
                if (Totalled_.count(record.Run))
                    throw TRecordLineError("a file record of a run whose total came before it",
                                           line);
                addAt(record.ByteCounts, 1, line);
                TRunRecords& records = Runs_[record.Run];
                // These sums are parts of Counts_, which Add has just checked, so they cannot
                // overflow.
                for (int v = 0; v < 256; ++v)
                    records.Sum[v] += record.ByteCounts[v]; // Add checked the sums
                ++records.Files;
            } else if (!recordsBefore) {
                // A total with none of its file records before it is added for itself, with the
                // number of files it claims.
                addAt(record.ByteCounts, record.Files, line);
            } else {
                // The total stands for the records already added, so it must match them in number
                // and in all 256 counts, and nothing is added again. After two records with 3 and
                // 4 zero bytes, it must give 2 files and 7 zero bytes.
                if (run->second.Files != record.Files || run->second.Sum != record.ByteCounts)
                    throw TRecordLineError("this total of " + FilesText(record.Files) +
                                               " does not sum the " + FilesText(run->second.Files) +
                                               " of its run before it",
                                           line);
                Runs_.erase(run); // its records were added already
            }
            continue;
        }
        if (!record.IsTotal) {
            addAt(record.ByteCounts, 1, line);
            // The fingerprint must be taken before the record joins the running sum. That way
            // before[i] belongs to the sum of the first i records, and before[0] to the empty sum.
            // One number a record is kept instead of 256.
            before.push_back(Fingerprint(running));
            for (int v = 0; v < 256; ++v)
                running[v] += record.ByteCounts[v];
            continue;
        }
        // Without a run to name it, a total is known by its number of files and its counts; equal
        // ones are taken for the same total, also when they come from different inputs.
        if (!UnnamedTotals_
                 .insert(std::to_string(record.Files) + ' ' + FingerprintText(record.ByteCounts))
                 .second)
            throw TRecordLineError("this total of " + FilesText(record.Files) +
                                       " was given before: a total is added once",
                                   line);
        // Do the last Files records sum to this total? Then the sum before
        // them is the running sum less the total.
        const std::uint64_t k = record.Files;
        bool couldStandFor = false;
        // With records A, B, C and then a total of 2 files, k is 2 and before[3 - 2] is the
        // fingerprint of A. If the total is B + C, the running sum less the total is A as well,
        // and the two meet. A total of no files, or of more files than there are records, cannot
        // stand for them.
        if (k > 0 && k <= before.size()) {
            TCounts rest{};
            couldStandFor = true;
            for (int v = 0; v < 256; ++v) {
                couldStandFor = couldStandFor && running[v] >= record.ByteCounts[v];
                // May wrap round when the total has the larger count, but couldStandFor is false
                // by then and the value goes unused.
                rest[v] = running[v] - record.ByteCounts[v];
            }
            couldStandFor = couldStandFor && Fingerprint(rest) == before[before.size() - k];
        }
        if (couldStandFor)
            throw TRecordLineError(
                "this total sums the " + FilesText(k) +
                    " right before it but names no run, so whether it stands for them or is "
                    "a part of its own cannot be told; remove either the total or those records",
                line);
        addAt(record.ByteCounts, record.Files, line);
        // Both are reset together, so that before keeps one entry for each record in running.
        // Later totals are compared only with records that follow this one.
        running = {};
        before.clear();
    }
}

void TRecordMerge::Cover(const TRecordCounts& record, std::size_t line)
{
    // Kept by file, not by counts, so it finds bytes counted twice that FileRecords_ cannot: a
    // whole file and its regions exclude each other in either order, and regions may not overlap.
    // Several records of the whole file are let through here.
    TCoverage& covered = Covered_[record.Path + '\0' + record.PathHex];
    const std::string name = PrintablePath(record.Path);
    // Ranges are kept with their end excluded but shown with the last byte: 0 and 100 read "bytes
    // 0 to 99". Only ranges with bytes in them get here, since an empty region returns before it
    // is compared or stored.
    const auto bytes = [](std::uint64_t start, std::uint64_t end) {
        return "bytes " + std::to_string(start) + " to " + std::to_string(end - 1);
    };
    if (!record.Offset) {
        if (!covered.Regions.empty())
            throw TRecordLineError("a record of the whole of " + name +
                                       " after records of its regions: summed, their bytes "
                                       "would count twice",
                                   line);
        covered.Whole = true;
        return;
    }
    const std::uint64_t start = *record.Offset, end = start + record.FileSize;
    if (covered.Whole)
        throw TRecordLineError("a record of a region of " + name +
                                   " after the record of the whole file: summed, its bytes "
                                   "would count twice",
                               line);
    // An empty region cannot count a byte twice. As it is not stored, a later record of the whole
    // file is still accepted.
    if (start == end)
        return;
    // Touching regions do not overlap: 100 to 150 after 0 to 100 fails the first test, as 100 is
    // not less than 100. But 50 to 120 passes both, 50 < 100 and 0 < 120, and is refused.
    for (const auto& [otherStart, otherEnd] : covered.Regions)
        if (start < otherEnd && otherStart < end)
            throw TRecordLineError("this record of " + bytes(start, end) + " of " + name +
                                       " overlaps the record of " + bytes(otherStart, otherEnd) +
                                       " of it: summed, the bytes of both would count twice",
                                   line);
    covered.Regions.emplace_back(start, end);
}

// Records are added as they are read, so those before a refused line stay in the sums; a caller
// must look at the status before it uses Total.
TAnalysis TRecordMerge::TryInput(THandle fd)
{
    const auto refused = [](std::string detail) {
        return TAnalysis{{ssRefused, 0}, std::move(detail)};
    };
    try {
        AddInput(fd);
    } catch (const TJsonError& error) {
        // A JSON error with a ReadError is a failed read and is reported by that code, without a
        // line. The others are malformed text, given with their line.
        if (error.ReadError)
            return TAnalysis{{ssCannotRead, error.ReadError}};
        return refused("line " + std::to_string(error.Line) + ": " + error.what());
    } catch (const TRecordLineError& error) {
        return refused("line " + std::to_string(error.Line) + ": " + error.what());
    } catch (const std::bad_alloc&) {
        return refused("out of memory");
    }
    return TAnalysis{{ssAnalysed, 0}};
}

// Derives everything afresh from the summed counts and changes nothing, so it may be called
// between inputs too. Figures such as the entropy cannot be had by adding up those of the parts.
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
