/*
 * Gives the tests a checked view of JSON output, expected statistics to compare with it, input
 * bytes, and readers for lines and CSV. ParseJson parses a text once into a shared document, and
 * the TJson values taken from it are pointers into that document which keep it alive. A wrong
 * kind, size or missing member throws std::runtime_error instead of yielding a default.
 * StatisticsFromJson turns such a document into the same structure that WindowStatistics gets by
 * scanning the file directly, so the two can be compared.
 */
#include "tests/cli/CliTestSupport.h"

#include "stats/FileScan.h"

#include <charconv>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "platform/FileRoutines.h"

namespace cli_test {

namespace {

// Being noreturn, it can end a function such as Text() that has no value to return.
[[noreturn]] void Wrong(const std::string& what)
{
    throw std::runtime_error("JSON value: " + what);
}

// The length must match exactly: a shorter or longer array throws before any element is stored.
template <typename TValue, std::size_t N>
void ReadArray(const TJson& array, std::array<TValue, N>& out)
{
    if (array.Size() != N)
        Wrong("array of " + std::to_string(array.Size()) + ", expected " + std::to_string(N));
    // The two branches have the common type uint64_t, so a negative value passes through as its
    // 64-bit pattern and the cast to a signed TValue restores it: -1 becomes 2^64-1, then -1
    // again.
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<TValue>(std::is_signed_v<TValue> ? array[i].AsSigned()
                                                              : array[i].AsUnsigned());
}

} // namespace

// A default value is a JSON null with a document of its own, so Node_ can be dereferenced here
// too.
TJson::TJson() : Document_(std::make_shared<const nlohmann::json>()), Node_(Document_.get())
{
}

// The node must lie inside the document, whose shared ownership keeps the pointer valid.
TJson::TJson(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node)
    : Document_(std::move(document)), Node_(node)
{
}

TJson::TKind TJson::Kind() const
{
    if (Node_->is_object())
        return jkObject;
    if (Node_->is_array())
        return jkArray;
    if (Node_->is_string())
        return jkString;
    if (Node_->is_number())
        return jkNumber;
    if (Node_->is_boolean())
        return jkBool;
    return jkNull;
}

// A number is written out anew from its parsed value, so its spelling may differ from the source:
// 1.50 gives 1.5.
std::string TJson::Text() const
{
    if (Node_->is_string())
        return Node_->get<std::string>();
    if (Node_->is_number())
        return Node_->dump();
    Wrong("neither a string nor a number");
}

std::vector<TJson> TJson::Items() const
{
    if (!Node_->is_array())
        Wrong("not an array");
    // Each item shares the document, so it may outlive the array it came from.
    std::vector<TJson> items;
    for (const nlohmann::json& item : *Node_)
        items.push_back(TJson(Document_, &item));
    return items;
}

TJson TJson::operator[](std::string_view key) const
{
    if (!Node_->is_object())
        Wrong("not an object");
    const auto found = Node_->find(key);
    if (found == Node_->end())
        Wrong("no member " + std::string(key));
    return TJson(Document_, &*found);
}

TJson TJson::operator[](std::size_t index) const
{
    if (!Node_->is_array() || index >= Node_->size())
        Wrong("no item " + std::to_string(index));
    return TJson(Document_, &(*Node_)[index]);
}

// Answers false for a value that is no object, where operator[] would throw.
bool TJson::Has(std::string_view key) const
{
    return Node_->is_object() && Node_->contains(key);
}

std::size_t TJson::Size() const
{
    // nlohmann gives size 1 for a scalar and 0 for null, so those are refused rather than counted.
    if (!Node_->is_array() && !Node_->is_object())
        Wrong("no size");
    return Node_->size();
}

// nlohmann's reader keeps a non-negative integer that fits 64 bits as an
// unsigned one, a negative one as a signed one; anything else (a fraction,
// an exponent, more than 64 bits) becomes a double, which is no integer here.
std::uint64_t TJson::AsUnsigned() const
{
    if (!Node_->is_number_unsigned())
        Wrong("not an unsigned integer: " + Node_->dump());
    return Node_->get<std::uint64_t>();
}

std::int64_t TJson::AsSigned() const
{
    // Non-negative integers are stored as unsigned and are accepted up to 2^63-1. One of 2^63
    // falls through to the next check, which must exclude unsigned values because
    // is_number_integer is true for them as well.
    if (Node_->is_number_unsigned() &&
        Node_->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(Node_->get<std::uint64_t>());
    if (!Node_->is_number_integer() || Node_->is_number_unsigned())
        Wrong("not an integer: " + Node_->dump());
    return Node_->get<std::int64_t>();
}

double TJson::AsDouble() const
{
    if (!Node_->is_number())
        Wrong("not a number");
    // Integers are accepted too, but beyond 2^53 they may be rounded.
    return Node_->get<double>();
}

TJson ParseJson(std::string_view text)
{
    // Strict: no comments, nothing after the value; nlohmann's reader checks
    // the UTF-8 of strings and the pairing of surrogate escapes itself.
    try {
        auto document = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
        // Taken before the move below empties document; the node itself stays where it is.
        const nlohmann::json* root = document.get();
        return TJson(std::move(document), root);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("JSON: ") + error.what());
    }
}

// Every member read here must be present with the expected shape; extra members are ignored.
TByteStatistics StatisticsFromJson(const TJson& object)
{
    TByteStatistics s;
    s.FileSize = object["FileSize"].AsUnsigned();
    s.BitsSet = object["BitsSet"].AsUnsigned();
    s.BitsClear = object["BitsClear"].AsUnsigned();
    ReadArray(object["ByteCounts"], s.ByteCounts);
    ReadArray(object["RowSums"], s.RowSums);
    ReadArray(object["ColumnSums"], s.ColumnSums);
    ReadArray(object["BitCounts"], s.BitCounts);
    ReadArray(object["BarLengths"], s.BarLengths);
    const TJson& pairs = object["PairCounts"];
    if (pairs.Size() != 4)
        Wrong("PairCounts is not 4 tables");
    for (std::size_t t = 0; t < 4; ++t) {
        if (pairs[t].Size() != 8)
            Wrong("a pair table has not 8 rows");
        for (std::size_t r = 0; r < 8; ++r) {
            if (pairs[t][r].Size() != 8)
                Wrong("a pair table row has not 8 entries");
            for (std::size_t c = 0; c < 8; ++c)
                s.PairCounts[t][r][c] = pairs[t][r][c].AsUnsigned();
        }
    }
    return s;
}

TByteStatistics WindowStatistics(const std::string& path)
{
    TByteStatistics stats;
    // Any status but ssAnalysed throws, so a test never compares against counts from a failed
    // scan.
    if (ScanFile(path, stats, StandardBitMasks, 64).Status != ssAnalysed)
        throw std::runtime_error("cannot open " + path);
    return stats;
}

std::string AllByteValues()
{
    std::string bytes;
    // The counter is an int because a char could not reach 256 to end the loop. The string starts
    // with a zero byte, so its length must come from size().
    for (int v = 0; v < 256; ++v)
        bytes += static_cast<char>(v);
    return bytes;
}

// Several blocks of the counting buffer, with a skewed distribution so that
// the bars and extra figures are not trivial.
std::string SkewedBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::geometric_distribution<int> skew(0.02);
    std::string bytes(size, '\0');
    // Small values are the likeliest, with a mean of 49; the mask wraps the rare ones above 255,
    // so 256 becomes 0.
    for (auto& b : bytes)
        b = static_cast<char>(skew(random) & 0xFF);
    return bytes;
}

// A final line feed ends the last line and adds no empty one: "a\n\nb\n" gives "a", "" and "b".
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further line feed, end is npos and the huge count is cut to the rest of the
        // text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// RFC 4180 records, independent of the program's own quoting.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // atFieldStart tells an opening quote from a stray one; inside quotes, commas and line feeds
    // are plain text.
    bool quoted = false, atFieldStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: in "a""b" the middle pair yields one quote
            // character, and the extra step skips its second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            atFieldStart = true;
        } else if (c == '\n') {
            // The line feed closes both the field and the record, so an empty line gives a record
            // with one empty field.
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            atFieldStart = true;
        } else {
            EXPECT_NE(c, '"') << "quote inside an unquoted field";
            field += c;
            atFieldStart = false;
        }
    }
    // Each line feed outside quotes clears record and field, so anything left over means an
    // unfinished record or an open quote.
    EXPECT_TRUE(record.empty() && field.empty() && !quoted) << "CSV does not end with a line feed";
    return records;
}

} // namespace cli_test
