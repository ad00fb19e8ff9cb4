// The program's own JSON reader against nlohmann's as the oracle: a table of
// documents, and mutations of real records. Every input is either taken
// with the oracle's values or refused with a reason and a line; the only
// refusals of what the oracle takes are the program's own limits (nesting,
// duplicate keys), and the only values the oracle refuses that are taken
// are numbers beyond a double, whose text the program keeps.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/JsonReader.h"
#include "cli/ReportFormats.h"

namespace {

// What the program's reader made of one text. Values and Lines run in parallel, one line number
// for each value, and keep what was read before a refusal; Reason and Line are set only when Taken
// stays false.
struct TOurs {
    bool Taken = false;
    std::vector<TJsonValue> Values;
    std::vector<std::size_t> Lines;
    std::string Reason;
    std::size_t Line = 0;
};

// Drives the reader until Next gives false. Only TJsonError counts as a refusal; an exception of
// another type leaves this function and fails the test. The callers vary piece, so that words,
// escapes and multi-byte characters also get split between two reads.
TOurs ReadOurs(std::string_view text, std::size_t piece)
{
    TOurs ours;
    TJsonStreamReader reader(text, piece);
    try {
        TJsonValue value;
        std::size_t line = 0;
        while (reader.Next(value, line)) {
            // The same value object goes back to Next after its contents were moved out, so
            // nothing of the previous value can be relied on in it.
            ours.Values.push_back(std::move(value));
            ours.Lines.push_back(line);
        }
        ours.Taken = true;
    } catch (const TJsonError& error) {
        ours.Reason = error.what();
        ours.Line = error.Line;
    }
    return ours;
}

// The verdict of nlohmann's reader on the same text. When Taken is false, Values may still hold
// those that came before the fault.
struct TOracle {
    bool Taken = false;
    bool NumberTooLarge = false; // refused only for a number beyond a double
    std::vector<nlohmann::json> Values;
};

// The four white-space characters JSON allows. std::isspace would not do here: it also accepts
// vertical tab and form feed.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The UTF-8 byte order mark. One is allowed at the very start of a text; the mutations below put
// it everywhere else too.
constexpr std::string_view Bom = "\xEF\xBB\xBF";

// nlohmann's reader takes one document; a sequence is cut into its values
// here, each ending where its brackets close (or, for a word or number, at
// white space), and white space must stand between them. The items of an
// array at the top level are the values, as the program gives them.
TOracle ReadOracle(std::string_view text)
{
    TOracle oracle;
    // The leading mark is skipped here by hand, so a second one right after it is still in the
    // first piece and gets refused below.
    std::size_t pos = text.starts_with(Bom) ? Bom.size() : 0;
    bool first = true;
    for (;;) {
        const std::size_t before = pos;
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
        // The end is tested before the gap between values, so a text may end right after its last
        // value, and an empty or blank text is taken with no values.
        if (pos == text.size())
            break;
        // In "{}{}" the first piece ends at 2; the skipping then leaves pos at 2, equal to before,
        // and the text is refused. In "{} {}" pos moves on to 3. The first value needs no space
        // before it.
        if (!first && pos == before)
            return oracle; // nothing between two values
        first = false;
        std::size_t end = pos;
        const char c = text[pos];
        if (c == '{' || c == '[' || c == '"') {
            // Finds only where the value ends, not whether it is valid. Brackets inside strings do
            // not count, so {"a":"}"} ends at its last brace, and escaped keeps \" from closing a
            // string. The kinds of bracket are not matched: "[}" is cut as one piece, which the
            // parser then refuses. If nothing closes the value, the piece runs to the end of the
            // text and fails there as well.
            int depth = 0;
            bool inString = false, escaped = false;
            for (; end < text.size(); ++end) {
                const char k = text[end];
                if (inString) {
                    if (escaped)
                        escaped = false;
                    else if (k == '\\')
                        escaped = true;
                    else if (k == '"')
                        inString = false;
                } else if (k == '"') {
                    inString = true;
                } else if (k == '{' || k == '[') {
                    ++depth;
                } else if (k == '}' || k == ']') {
                    --depth;
                }
                if (!inString && depth <= 0 && end > pos) {
                    // Moves past the closing character, as end is exclusive: for "[] []" the first
                    // piece is 0 to 2.
                    ++end;
                    break;
                }
            }
        } else {
            // A word or number runs up to white space whatever it contains, so "1x" stays one
            // piece and is refused as a whole instead of passing as 1 with something after it.
            while (end < text.size() && !IsSpace(text[end]))
                ++end;
        }
        const std::string_view piece = text.substr(pos, end - pos);
        if (piece.starts_with(Bom))
            return oracle; // nlohmann passes over a mark at the start of any text
        try {
            // The parser must use up the whole piece; anything left after the value is an error.
            nlohmann::json value = nlohmann::json::parse(piece.begin(), piece.end());
            // The items of a top-level array become values of their own, so "[] [1]" gives a
            // single value, 1.
            if (c == '[')
                for (auto& item : value)
                    oracle.Values.push_back(std::move(item));
            else
                oracle.Values.push_back(std::move(value));
        } catch (const nlohmann::json::out_of_range&) {
            // nlohmann reports a number beyond a double, such as 1e400, as out_of_range. That type
            // derives from its general exception, so this handler has to come first.
            oracle.NumberTooLarge = true;
            return oracle;
        } catch (const nlohmann::json::exception&) {
            return oracle;
        }
        pos = end;
    }
    oracle.Taken = true;
    return oracle;
}

// Compares the kept text with the oracle's number in the type nlohmann chose for it, so 64-bit
// integers are compared exactly and not through a double.
bool SameNumber(const std::string& text, const nlohmann::json& number)
{
    const char* const end = text.data() + text.size();
    // Must be asked before is_number_integer, which is true for unsigned values too;
    // 18446744073709551615 would not fit the signed branch.
    if (number.is_number_unsigned()) {
        std::uint64_t value = 0;
        const auto result = std::from_chars(text.data(), end, value);
        // Requiring ptr to reach the end makes sure the whole text is the integer: "1.0" would
        // stop at the point and not match.
        return result.ec == std::errc() && result.ptr == end &&
               value == number.get<std::uint64_t>();
    }
    if (number.is_number_integer()) {
        std::int64_t value = 0;
        const auto result = std::from_chars(text.data(), end, value);
        return result.ec == std::errc() && result.ptr == end && value == number.get<std::int64_t>();
    }
    // Fractions, exponents and integers beyond 64 bits are doubles in the oracle, so here equal
    // means rounding to the same double.
    return std::strtod(text.c_str(), nullptr) == number.get<double>();
}

// Compares two values all the way down. The kind is checked before each get, which throws on a
// value of another type.
bool Same(const TJsonValue& ours, const nlohmann::json& oracle)
{
    switch (ours.Kind) {
    case TJsonValue::jkNull:
        return oracle.is_null();
    case TJsonValue::jkBool:
        return oracle.is_boolean() && oracle.get<bool>() == ours.Bool;
    case TJsonValue::jkNumber:
        return oracle.is_number() && SameNumber(ours.Text, oracle);
    case TJsonValue::jkString:
        return oracle.is_string() && oracle.get<std::string>() == ours.Text;
    case TJsonValue::jkArray:
        // Equal sizes are checked first, so that the index below stays within the oracle's array.
        if (!oracle.is_array() || oracle.size() != ours.Items.size())
            return false;
        for (std::size_t i = 0; i < ours.Items.size(); ++i)
            if (!Same(ours.Items[i], oracle[i]))
                return false;
        return true;
    case TJsonValue::jkObject:
        // With equal sizes and no key twice in ours, finding each of our keys in the oracle proves
        // the key sets equal. The order of members is not compared, as nlohmann sorts them.
        if (!oracle.is_object() || oracle.size() != ours.Members.size())
            return false;
        // contains comes first because a const nlohmann object may not be indexed with a key it
        // lacks.
        for (const auto& [key, value] : ours.Members)
            if (!oracle.contains(key) || !Same(value, oracle[key]))
                return false;
        return true;
    }
    return false;
}

// Makes a text printable for failure messages: at most 300 of its bytes, with those outside
// printable ASCII as \xHH.
std::string Shown(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, 300)) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and print as
        // more than two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        }
    }
    return text.size() > 300 ? shown + "..." : shown;
}

// Counts from 1, as the reader's line numbers do: "a\nb" has 2 lines, and a text ending in a line
// feed counts the empty line after it.
std::size_t LinesIn(std::string_view text)
{
    std::size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

// The program's limits, which the oracle does not have.
bool OwnLimit(const std::string& reason)
{
    // Recognised by the wording of the messages, so these two phrases must change together with
    // the reader's.
    return reason.find("appears twice") != std::string::npos ||
           reason.find("nested too deeply") != std::string::npos;
}

// Empty when the program and the oracle agree on text, else what differs.
std::string Disagreement(std::string_view text, std::size_t piece)
{
    const TOurs ours = ReadOurs(text, piece);
    const TOracle oracle = ReadOracle(text);
    if (ours.Taken) {
        // The one case where taking more than the oracle is right. The values are not compared
        // then, since the oracle has none for the number.
        if (!oracle.Taken)
            return oracle.NumberTooLarge ? "" : "taken, but the oracle refuses it";
        if (ours.Values.size() != oracle.Values.size())
            return std::to_string(ours.Values.size()) + " values, the oracle " +
                   std::to_string(oracle.Values.size());
        for (std::size_t i = 0; i < ours.Values.size(); ++i)
            if (!Same(ours.Values[i], oracle.Values[i]))
                return "value " + std::to_string(i) + " differs from the oracle's " +
                       oracle.Values[i].dump();
        return "";
    }
    // The bare prefix with nothing after it counts as no reason.
    if (ours.Reason.empty() || ours.Reason == "not valid JSON: ")
        return "refused without a reason";
    if (ours.Line < 1 || ours.Line > LinesIn(text))
        return "refused at line " + std::to_string(ours.Line) + ", outside the text";
    if (oracle.Taken && !OwnLimit(ours.Reason))
        return "refused (" + ours.Reason + "), but the oracle takes it";
    return "";
}

// A real record of the program, and the same in the indented form.
std::string Record(bool oneLine)
{
    TFileReport report;
    // Accented letters, a space, quotes and a line feed, so that the record contains escapes and
    // multi-byte characters for the mutations to break.
    report.Path = "d\xC3\xA9j\xC3\xA0 \"vu\"\n.bin";
    // Every third byte value gets a count: 1 for 0, 22 for 3, up to 1786 for 255; the others keep
    // their default. These counts add up to 76841.
    for (int v = 0; v < 256; v += 3)
        report.Stats.ByteCounts[v] = static_cast<std::uint32_t>(v * 7 + 1);
    for (const auto count : report.Stats.ByteCounts)
        report.Stats.FileSize += count;
    DeriveStatistics(report.Stats, StandardBitMasks, 64);
    report.Extra = ComputeExtraFigures(report.Stats);
    return FormatJson(report, 0, oneLine);
}

} // namespace

TEST(CliJsonReader, AgreesWithTheOracleOnATable)
{
    struct TCase {
        // A std::string and not a plain literal, because one case contains a NUL and needs its
        // explicit length.
        std::string Text;
        bool Taken;
        std::size_t Line; // where a refusal is reported
        const char* Reason;
    };
    const TCase cases[] = {
        {"", true, 0, ""},
        {" \n\t\r ", true, 0, ""},
        {"0", true, 0, ""},
        {"-0", true, 0, ""},
        {"-12.5e+3 1E-2 0.0", true, 0, ""},
        {"18446744073709551615 -9223372036854775808", true, 0, ""},
        {"123456789012345678901234567890", true, 0, ""},
        {"1e400", true, 0, ""}, // the oracle's double overflows; the text is kept
        {"{\"a\":[1,{\"b\":null}],\"c\":true}\n{\"d\":false}\n", true, 0, ""},
        {"[{\"a\":1},{\"a\":2}]", true, 0, ""},
        {"[] [] [1] []", true, 0, ""},
        {"\"\\u00e9\\ud83d\\ude00\\n\\/\"", true, 0, ""},
        {"\xEF\xBB\xBF{\"a\":1}", true, 0, ""},
        {"01", false, 1, "leading zero"},
        {"[1,\n-01]", false, 2, "leading zero"},
        {"{\"a\":00}", false, 1, "leading zero"},
        {"{}{}", false, 1, "nothing between"},
        {"{\"a\":1}\n{\"a\":2}{\"a\":3}", false, 2, "nothing between"},
        {"[1][2]", false, 1, "nothing between"},
        {"\"a\"\"b\"", false, 1, "nothing between"},
        {"1x", false, 1, "unexpected character"},
        {"{\"a\":1,\"a\":2}", false, 1, "appears twice"},
        {"[1,]", false, 1, "unexpected character"},
        {"{\"a\"\n:\n}", false, 3, "unexpected character"},
        {"{\"a\":1", false, 1, "ends inside"},
        {"\"a\x01\"", false, 1, "control character"},
        {"\"\xC3\"", false, 1, "UTF-8"},
        {"\"\\ud800\"", false, 1, "surrogate"},
        {"1.", false, 1, "digit"},
        {"-", false, 1, "ends inside"},
        {std::string("{\"a\":\0}", 7), false, 1, "unexpected character"},
        {"tru", false, 1, "ends inside"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", false, 1, "unexpected character"},
        {std::string(40, '[') + std::string(40, ']'), false, 1, "nested too deeply"},
    };
    for (const TCase& c : cases) {
        // One byte at a time splits every token; 65536 bytes is more than any text of the table,
        // which is then read in one go.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 16}) {
            SCOPED_TRACE(Shown(c.Text) + ", read " + std::to_string(piece) + " bytes at a time");
            // Agreement alone would let both readers be wrong together, so the verdict, line and
            // wording are also checked against the table.
            EXPECT_EQ(Disagreement(c.Text, piece), "");
            const TOurs ours = ReadOurs(c.Text, piece);
            EXPECT_EQ(ours.Taken, c.Taken) << ours.Reason;
            if (!c.Taken) {
                EXPECT_EQ(ours.Line, c.Line);
                EXPECT_NE(ours.Reason.find(c.Reason), std::string::npos) << ours.Reason;
            }
        }
    }
}

TEST(CliJsonReader, GivesTheLineOfEachValue)
{
    const TOurs ours = ReadOurs("{}\n\n[1,\n2]\n\"x\"", 3);
    ASSERT_TRUE(ours.Taken) << ours.Reason;
    EXPECT_EQ(ours.Lines, (std::vector<std::size_t>{1, 3, 4, 5}));
}

TEST(CliJsonReader, TakesLongSequencesWithoutDeepCalls)
{
    // Each top-level array is one turn of a loop: a hundred thousand of them
    // one after the other take no more stack than one.
    std::string arrays;
    for (int i = 0; i < 100000; ++i)
        arrays += "[]";
    const TOurs refused = ReadOurs(arrays, 1 << 16);
    EXPECT_FALSE(refused.Taken);
    EXPECT_NE(refused.Reason.find("nothing between"), std::string::npos) << refused.Reason;
    std::string spaced;
    for (int i = 0; i < 100000; ++i)
        spaced += "[] ";
    const TOurs taken = ReadOurs(spaced, 1 << 16);
    EXPECT_TRUE(taken.Taken) << taken.Reason;
    // Empty arrays have no items, so the whole sequence gives no value at all.
    EXPECT_TRUE(taken.Values.empty());
}

TEST(CliJsonReader, FindsDuplicatesAmongManyKeys)
{
    std::string object = "{";
    for (int i = 0; i < 200000; ++i)
        object += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    const TOurs taken = ReadOurs(object + "}", 1 << 16);
    ASSERT_TRUE(taken.Taken) << taken.Reason;
    ASSERT_EQ(taken.Values.size(), 1u);
    EXPECT_EQ(taken.Values[0].Members.size(), 200000u);
    // A key again, first seen among the few looked through one by one, or
    // among the many after them.
    for (const char* key : {"0", "15", "16", "123456"}) {
        SCOPED_TRACE(key);
        const TOurs refused = ReadOurs(object + ",\"" + key + "\":1}", 1 << 16);
        EXPECT_FALSE(refused.Taken);
        EXPECT_NE(refused.Reason.find(std::string("\"") + key + "\" appears twice"),
                  std::string::npos)
            << refused.Reason;
    }
}

TEST(CliJsonReader, AgreesWithTheOracleOnMutatedRecords)
{
    const std::string small =
        "{\"a\":[1,-2.5e3,true,null],\"b\":\"x\\ty\",\"c\":{}}\n[0,{\"d\":[]}]";
    const std::vector<std::string> bases = {small, Record(true) + "\n" + Record(true),
                                            Record(false)};
    // A fixed seed, so each run tries the same inputs and a failure can be repeated.
    std::mt19937 random(23);
    std::vector<std::string> inputs;
    for (const std::string& base : bases) {
        // Every position of the small text, a sample of the records'.
        const std::size_t positions = std::min<std::size_t>(base.size(), 400);
        for (std::size_t k = 0; k < positions; ++k) {
            // Up to 400 bytes each position is used once; in a longer text positions are drawn at
            // random and may repeat.
            const std::size_t at = base.size() <= 400 ? k : random() % base.size();
            std::string deleted = base, doubled = base, swapped = base;
            deleted.erase(at, 1);
            doubled.insert(at, 1, base[at]);
            // The last byte has no neighbour to swap with; the unchanged text is then tried
            // instead.
            if (at + 1 < base.size())
                std::swap(swapped[at], swapped[at + 1]);
            std::string nul = base, bom = base, zero = base;
            nul.insert(at, 1, '\0');
            bom.insert(at, Bom);
            zero.insert(at, 1, '0');
            for (std::string* mutated : {&deleted, &doubled, &swapped, &nul, &bom, &zero})
                inputs.push_back(std::move(*mutated));
            // The text cut off before this position, which for position 0 is the empty text.
            inputs.push_back(base.substr(0, at));
        }
        // Numbers made huge, negative, fractional, or beyond a double.
        for (const char* number : {"99999999999999999999999999", "-1", "-0", "1e400", "0.5",
                                   "18446744073709551616", "-9223372036854775809"}) {
            for (int n = 0; n < 20; ++n) {
                std::string mutated = base;
                std::size_t at = random() % mutated.size();
                // Looks for the next digit from a random place. That can be the middle of a
                // number: 0.5 put in at the 7 of 1786 gives 10.5. Digits in strings are changed
                // too. If no digit follows, this round adds no input.
                while (at < mutated.size() && (mutated[at] < '0' || mutated[at] > '9'))
                    ++at;
                if (at == mutated.size())
                    continue;
                std::size_t end = at;
                while (end < mutated.size() && mutated[end] >= '0' && mutated[end] <= '9')
                    ++end;
                inputs.push_back(mutated.replace(at, end - at, number));
            }
        }
        inputs.push_back(std::string(Bom) + base);
        // These levels come on top of the nesting the base has itself. A refusal for depth passes
        // even where the oracle takes the text.
        for (const int depth : {30, 31, 32, 33, 200})
            inputs.push_back(std::string(depth, '[') + base + std::string(depth, ']'));
        inputs.push_back(base + base); // two values with nothing between them
    }
    std::size_t refused = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The three read sizes take turns by index, so neighbouring mutations of the same position
        // are read in different pieces.
        const std::size_t piece = i % 3 == 0 ? 1 : i % 3 == 1 ? 7 : std::size_t{1} << 16;
        const std::string problem = Disagreement(inputs[i], piece);
        EXPECT_EQ(problem, "") << Shown(inputs[i]);
        refused += !ReadOurs(inputs[i], piece).Taken;
        // After this break the counts below cover only the inputs tried so far, so the first check
        // may fail along with the disagreement.
        if (HasFailure())
            break; // the first disagreement says enough
    }
    // Most mutations break a record, some leave it valid: both ways are tried.
    EXPECT_GT(refused, inputs.size() / 4);
    EXPECT_LT(refused, inputs.size());
}
