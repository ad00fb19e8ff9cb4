// tolvane-stats in pipelines: the shape of every format, totals and merged
// records against a direct count, streams named on the command line, and
// records that lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli/AnalysisQueue.h"
#include "cli/RecordMerge.h"
#include "stats/FileScan.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/stats/StatsTestSupport.h"

using namespace cli_test;

namespace {

std::string Repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The five figures that are not counts, exactly the same numbers.
void ExpectSameExtraFigures(const TJson& actual, const TJson& expected)
{
    for (const char* name : {"Entropy", "ChiSquare", "ChiSquarePValue", "Mean", "DistinctValues"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(actual[name].Kind(), expected[name].Kind());
        EXPECT_EQ(actual[name].Text(), expected[name].Text());
    }
}

// Every figure of two full records, and their sizes.
void ExpectSameRecord(const TJson& actual, const TJson& expected)
{
    stats_test::ExpectSameStatistics(StatisticsFromJson(actual), StatisticsFromJson(expected));
    ExpectSameExtraFigures(actual, expected);
}

// The records of a JSON output: the object, or the array's items.
std::vector<TJson> Records(const TJson& json)
{
    if (json.Kind() == TJson::jkArray)
        return json.Items();
    return {json};
}

// Runs a bash script with the program's path as $0; standard output and the
// exit status.
TRunResult RunBash(const std::string& script)
{
    const std::string command = "bash -c '" + script + "' " + TOLVANE_STATS_PATH + " 2>&1";
    TRunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.Out.append(buffer, got);
    const int status = ::pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class CliCorpus : public testing::Test {
protected:
    TScratchFolder Scratch;
};

} // namespace

// Every format, full and summary, with one record and with several (files,
// and totals with and without the files' own records).
TEST_F(CliCorpus, EveryFormatHasItsShape)
{
    Scratch.Write("aab", "AAB");
    Scratch.Write("all", AllByteValues());
    Scratch.Write("empty", "");
    struct TFiles {
        std::vector<std::string> Args;
        std::size_t Records; // records written
        bool EndsWithTotal;
    };
    const TFiles files[] = {
        {{"aab"}, 1, false},
        {{"aab", "all", "empty"}, 3, false},
        {{"aab", "--total"}, 2, true},
        {{"aab", "all", "--total=only"}, 1, true},
    };
    const char* const summaryKeys[] = {
        "Path", "FileSize", "Entropy", "ChiSquare", "ChiSquarePValue", "Mean", "DistinctValues"};
    TRunOptions options;
    options.Folder = Scratch.Path("");
    for (const char* format : {"text", "csv", "json", "jsonl"}) {
        for (const bool summary : {false, true}) {
            for (const TFiles& f : files) {
                std::vector<std::string> args{"-f", format};
                if (summary)
                    args.push_back("-s");
                args.insert(args.end(), f.Args.begin(), f.Args.end());
                std::string joined;
                for (const auto& a : args)
                    joined += a + " ";
                SCOPED_TRACE(joined);
                const TRunResult run = RunStats(args, options);
                ASSERT_EQ(run.Status, 0) << run.Err;
                const std::string_view name = format;
                const std::vector<std::string> lines = Lines(run.Out);
                if (name == "json" || name == "jsonl") {
                    std::vector<TJson> records;
                    if (name == "json") {
                        const TJson json = ParseJson(run.Out);
                        EXPECT_EQ(json.Kind(), f.Records == 1 ? TJson::jkObject : TJson::jkArray)
                            << "an array exactly when there are several records";
                        records = Records(json);
                    } else {
                        ASSERT_EQ(lines.size(), f.Records) << "one line per record";
                        for (const std::string& line : lines)
                            records.push_back(ParseJson(line));
                    }
                    ASSERT_EQ(records.size(), f.Records);
                    for (std::size_t i = 0; i < records.size(); ++i) {
                        const TJson& record = records[i];
                        const bool total = f.EndsWithTotal && i + 1 == records.size();
                        EXPECT_EQ(record["Path"].IsNull(), total);
                        EXPECT_EQ(record.Has("Files"), total);
                        EXPECT_EQ(record.Has("ByteCounts"), !summary);
                        if (summary) {
                            EXPECT_EQ(record.Size(), std::size(summaryKeys) + (total ? 1 : 0));
                            for (const char* key : summaryKeys)
                                EXPECT_TRUE(record.Has(key)) << key;
                        } else {
                            EXPECT_TRUE(record.Has("ChiSquarePValue"));
                        }
                    }
                } else if (name == "csv") {
                    const auto rows = ReadCsv(run.Out);
                    const std::size_t perRecord = summary ? 1 : 256;
                    ASSERT_EQ(rows.size(), 1 + perRecord * f.Records);
                    EXPECT_EQ(rows[0].size(), summary ? 7u : 6u);
                    if (summary) {
                        EXPECT_EQ(rows[0],
                                  (std::vector<std::string>{"file", "size", "entropy", "chi_square",
                                                            "p_value", "mean", "distinct_values"}));
                    }
                    for (std::size_t r = 1; r < rows.size(); ++r) {
                        EXPECT_EQ(rows[r].size(), rows[0].size());
                        const bool total = f.EndsWithTotal && r > rows.size() - 1 - perRecord;
                        EXPECT_EQ(rows[r][0].empty(), total) << "a total has no file name";
                    }
                } else if (summary) {
                    ASSERT_EQ(lines.size(), 1 + f.Records);
                    EXPECT_EQ(lines[0], "                Size   Entropy   Chi-square    p-value"
                                        "      Mean  Distinct  Path");
                    // The figures take 76 columns, whatever their size: then
                    // the path.
                    const std::size_t pathAt = lines[0].find("Path");
                    EXPECT_EQ(pathAt, 76u);
                    for (const std::string& line : lines) {
                        EXPECT_EQ(line.substr(pathAt - 2, 2), "  ") << line;
                        EXPECT_NE(line[pathAt - 3], ' ') << "columns aligned: " << line;
                    }
                    if (f.EndsWithTotal) {
                        EXPECT_NE(lines.back().find(f.Records == 1 ? "  (2 files)" : "  (1 file)"),
                                  std::string::npos);
                    }
                } else {
                    std::size_t heads = 0;
                    for (const std::string& line : lines)
                        heads += line.rfind("Path:", 0) == 0 || line.rfind("Total of:", 0) == 0;
                    EXPECT_EQ(heads, f.Records);
                    EXPECT_EQ(run.Out.find("\n\nPath:") == std::string::npos &&
                                  run.Out.find("\n\nTotal of:") == std::string::npos,
                              f.Records == 1)
                        << "records separated by a blank line";
                    EXPECT_NE(run.Out.find("Chi-square p:"), std::string::npos);
                }
            }
        }
    }
}

// A file cut into parts: the merged records of the parts, written in every
// JSON shape, the total over the parts and a direct count of the whole file
// agree figure for figure.
TEST_F(CliCorpus, MergedPartsEqualTheTotalAndTheWhole)
{
    const std::string bytes = SkewedBytes(700 * 1024 + 13, 5);
    const std::string whole = Scratch.Write("whole", bytes);
    const std::size_t cuts[] = {0, 1, 4096, 300001, 300001, 500000, bytes.size()};
    std::vector<std::string> parts;
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
        parts.push_back(Scratch.Write("part" + std::to_string(i),
                                      bytes.substr(cuts[i], cuts[i + 1] - cuts[i])));
    ASSERT_EQ(parts.size(), 6u); // one of them empty

    const TRunResult direct = RunStats({"-f", "json", whole});
    ASSERT_EQ(direct.Status, 0) << direct.Err;
    const TJson expected = ParseJson(direct.Out);

    std::vector<std::string> totalArgs{"-f", "json", "--total"};
    totalArgs.insert(totalArgs.end(), parts.begin(), parts.end());
    const TRunResult totalRun = RunStats(totalArgs);
    ASSERT_EQ(totalRun.Status, 0) << totalRun.Err;
    const TJson totalArray = ParseJson(totalRun.Out);
    ASSERT_EQ(totalArray.Size(), parts.size() + 1);
    const TJson& total = totalArray[parts.size()];
    EXPECT_EQ(total["Files"].AsUnsigned(), parts.size());
    ExpectSameRecord(total, expected);

    // The parts' records, written by separate runs in different shapes: an
    // object, an array, JSON lines, and JSON lines with their own total.
    const auto records = [&](const std::string& name, std::vector<std::string> args) {
        TRunOptions options;
        options.StdoutFile = Scratch.Write(name, "");
        const TRunResult run = RunStats(args, options);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return options.StdoutFile;
    };
    const std::string object = records("r-object.json", {"-f", "json", parts[0]});
    const std::string array = records("r-array.json", {"-f", "json", parts[1], parts[2]});
    const std::string lines = records("r-lines.jsonl", {"-f", "jsonl", parts[3]});
    const std::string withTotal =
        records("r-total.jsonl", {"-f", "jsonl", "--total", parts[4], parts[5]});
    ASSERT_EQ(Lines(ReadWhole(withTotal)).size(), 3u);

    const TRunResult merged = RunStats({"-f", "json", "--merge", object, array, lines, withTotal});
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    const TJson merge = ParseJson(merged.Out);
    ASSERT_EQ(merge.Kind(), TJson::jkObject) << "a merge writes one record";
    EXPECT_TRUE(merge["Path"].IsNull());
    EXPECT_EQ(merge["Files"].AsUnsigned(), parts.size());
    ExpectSameRecord(merge, expected);

    // All of them concatenated on standard input, and a merge of merges.
    const std::string concatenated =
        ReadWhole(object) + ReadWhole(array) + ReadWhole(lines) + ReadWhole(withTotal);
    TRunOptions input;
    input.Input = &concatenated;
    const TRunResult fromInput = RunStats({"-f", "jsonl", "--merge", "-"}, input);
    ASSERT_EQ(fromInput.Status, 0) << fromInput.Err;
    ASSERT_EQ(Lines(fromInput.Out).size(), 1u);
    ExpectSameRecord(ParseJson(fromInput.Out), expected);
    const std::string first = records("m1.jsonl", {"-f", "jsonl", "--merge", object, array});
    const std::string second = records("m2.json", {"-f", "json", "--merge", lines, withTotal});
    const TRunResult ofMerges = RunStats({"-f", "json", "--merge", first, second});
    ASSERT_EQ(ofMerges.Status, 0) << ofMerges.Err;
    EXPECT_EQ(ParseJson(ofMerges.Out)["Files"].AsUnsigned(), parts.size());
    ExpectSameRecord(ParseJson(ofMerges.Out), expected);

    // The summary of a merge gives the same figures as the whole file's.
    const TRunResult summary = RunStats({"-s", "-f", "json", "--merge", first, second});
    ASSERT_EQ(summary.Status, 0) << summary.Err;
    ExpectSameExtraFigures(ParseJson(summary.Out), expected);
}

// Many files, more than the workers run ahead: the total equals the count of
// their concatenation, and so do their per-file records merged in chunks.
TEST_F(CliCorpus, ManyFilesTotalAndMergeEqualTheConcatenation)
{
    std::mt19937 random(17);
    std::string all;
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = SkewedBytes(random() % 3000, static_cast<unsigned>(i));
        all += bytes;
        paths.push_back(Scratch.Write(std::string("f").append(std::to_string(i)), bytes));
    }
    const TRunResult direct = RunStats({"-f", "json", Scratch.Write("all", all)});
    ASSERT_EQ(direct.Status, 0);
    const TJson expected = ParseJson(direct.Out);

    std::vector<std::string> args{"-f", "jsonl", "--total"};
    args.insert(args.end(), paths.begin(), paths.end());
    const TRunResult run = RunStats(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), paths.size() + 1);
    for (std::size_t i = 0; i < paths.size(); i += 37) // in the order named
        EXPECT_EQ(ParseJson(lines[i])["Path"].Text(), paths[i]);
    const TJson total = ParseJson(lines.back());
    EXPECT_EQ(total["Files"].AsUnsigned(), paths.size());
    ExpectSameRecord(total, expected);

    // The file records alone, in three inputs.
    std::vector<std::string> chunks(3);
    for (std::size_t i = 0; i < paths.size(); ++i)
        chunks[i % 3] += lines[i] + "\n";
    std::vector<std::string> mergeArgs{"-f", "json", "--merge"};
    for (std::size_t k = 0; k < 3; ++k)
        mergeArgs.push_back(Scratch.Write("chunk" + std::to_string(k), chunks[k]));
    const TRunResult merged = RunStats(mergeArgs);
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    ExpectSameRecord(ParseJson(merged.Out), expected);
    EXPECT_EQ(ParseJson(merged.Out)["Files"].AsUnsigned(), paths.size());
}

// A stream named on the command line is read to its end, as "-" is: a FIFO,
// a process substitution, /dev/stdin on a pipe, and a character device.
TEST_F(CliCorpus, StreamsNamedOnTheCommandLineAreReadToTheirEnd)
{
    const std::string bytes = SkewedBytes(300 * 1024 + 7, 3);
    const std::string file = Scratch.Write("file", bytes);
    const TByteStatistics expected = WindowStatistics(file);

    const std::string fifo = Scratch.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // Opening waits for the program to open its end.
        std::ofstream out(fifo, std::ios::binary);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    const TRunResult fromFifo = RunStats({"-f", "json", fifo});
    // Should the program never have opened it, the writer must not wait forever.
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(release);
    ASSERT_EQ(fromFifo.Status, 0) << fromFifo.Err;
    stats_test::ExpectSameStatistics(StatisticsFromJson(ParseJson(fromFifo.Out)), expected);

    TRunOptions input;
    input.Input = &bytes;
    const TRunResult fromStdin = RunStats({"-f", "json", "/dev/stdin"}, input);
    ASSERT_EQ(fromStdin.Status, 0) << fromStdin.Err;
    const TJson stdinRecord = ParseJson(fromStdin.Out);
    EXPECT_EQ(stdinRecord["Path"].Text(), "/dev/stdin");
    stats_test::ExpectSameStatistics(StatisticsFromJson(stdinRecord), expected);

    const TRunResult substituted =
        RunBash("\"$0\" -f jsonl <(cat " + file + ") <(printf AAB) /dev/null");
    ASSERT_EQ(substituted.Status, 0) << substituted.Out;
    const std::vector<std::string> lines = Lines(substituted.Out);
    ASSERT_EQ(lines.size(), 3u) << substituted.Out;
    EXPECT_EQ(ParseJson(lines[0])["Path"].Text().rfind("/dev/fd/", 0), 0u);
    stats_test::ExpectSameStatistics(StatisticsFromJson(ParseJson(lines[0])), expected);
    EXPECT_EQ(StatisticsFromJson(ParseJson(lines[1])).ByteCounts['A'], 2u);
    EXPECT_EQ(StatisticsFromJson(ParseJson(lines[2])).FileSize, 0u) << "/dev/null is empty";

    // The window's rules stay: its scan still refuses a FIFO, without waiting.
    TByteStatistics window;
    EXPECT_EQ(ScanFile(fifo, window, StandardBitMasks, 64).Status, ssCannotOpen);
}

// Records that do not come from tolvane-stats, or that disagree with
// themselves, are refused with the line and the reason, and nothing is
// written.
TEST_F(CliCorpus, RecordsThatLieAreRefused)
{
    const std::string abbccc = Scratch.Write("abbccc", "ABBCCC");
    const TRunResult good = RunStats({"-f", "jsonl", abbccc});
    ASSERT_EQ(good.Status, 0);
    const std::string record = Lines(good.Out).at(0);
    const auto replaced = [&record](const std::string& from, const std::string& to) {
        const std::size_t at = record.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        std::string changed = record;
        return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
    };
    const TRunResult other = RunStats({"-f", "jsonl", "--total", Scratch.Write("aab", "AAB")});
    const TRunResult summary = RunStats({"-f", "jsonl", "-s", abbccc});
    const std::string entropy = record.substr(
        record.find("\"Entropy\":"), record.find(",\"ChiSquare\"") - record.find("\"Entropy\":"));

    const std::string mean = record.substr(record.find("\"Mean\":"),
                                           record.find(",\"Distinct") - record.find("\"Mean\":"));

    // Accepted as they are: the record, and one of version 1.1 with no p-value.
    const std::string p =
        record.substr(record.find(",\"ChiSquarePValue\""),
                      record.find(",\"Mean\"") - record.find(",\"ChiSquarePValue\""));
    for (const std::string& fine : {record, replaced(p, "")}) {
        const TRunResult run = RunStats({"--merge", Scratch.Write("fine", fine + "\n")});
        EXPECT_EQ(run.Status, 0) << run.Err;
    }

    const std::pair<std::string, std::string> cases[] = {
        {replaced("\"FileSize\":6", "\"FileSize\":7"),
         "line 1: the byte counts sum to 6, not to its FileSize 7"},
        {replaced("\"ByteCounts\":[0,", "\"ByteCounts\":[1,"),
         "line 1: the byte counts sum to 7, not to its FileSize 6"},
        {replaced("\"FileSize\":6", "\"FileSize\":7")
             .replace(record.find("\"ByteCounts\":[0,"), 16, "\"ByteCounts\":[1,"),
         "line 1: RowSums[0] is 0, but the byte counts give 1"},
        {replaced("\"BitsSet\":", "\"BitsSet\":1"), "BitsSet is 1"},
        {replaced("\"BarLengths\":[0,", "\"BarLengths\":[1,"),
         "BarLengths[0] is 1, but the byte counts give 0"},
        {replaced("\"PairCounts\":[[[0,", "\"PairCounts\":[[[1,"),
         "PairCounts[0][0][0] is 1, but the byte counts give 0"},
        {replaced(entropy, "\"Entropy\":1.5"), "Entropy is 1.5, but the byte counts give 1.459"},
        {replaced(p, ",\"ChiSquarePValue\":0.5"), "ChiSquarePValue is 0.5, but"},
        {replaced("\"DistinctValues\":3", "\"DistinctValues\":4"), "DistinctValues is 4"},
        {replaced(mean, "\"Mean\":null"), "Mean is not a number"},
        {replaced("{", "{\"Comment\":\"hand-made\","),
         "not a record of tolvane-stats (unknown field \"Comment\")"},
        {replaced("\"BitsClear\":", "\"BitsClea\":"), "unknown field \"BitsClea\""},
        {replaced("\"BitCounts\":[", "\"BitCounts\":[0,"), "BitCounts has 9 entries, not 8"},
        {replaced("\"FileSize\":6", "\"FileSize\":-6"), "FileSize is not a count"},
        {replaced("\"FileSize\":6", "\"FileSize\":6.0"), "FileSize is not a count"},
        {replaced("\"FileSize\":6", "\"FileSize\":\"6\""), "FileSize is not a count"},
        {replaced("\"FileSize\":6", "\"FileSize\":18446744073709551616"),
         "FileSize is not a count"},
        {replaced("\"Path\":", "\"Path\":5,\"PathHex\":"), "Path is neither a string nor null"},
        {replaced("\"FileSize\":", "\"Files\":1,\"FileSize\":"), "a file's record with Files"},
        {replaced("\"Path\":\"" + abbccc + "\"", "\"Path\":null"), "no field \"Files\""},
        {replaced("\"FileSize\":6,", ""), "no field \"FileSize\""},
        {replaced("\"FileSize\":6", "\"FileSize\":6,\"FileSize\":6"),
         "line 1: not valid JSON: the key \"FileSize\" appears twice"},
        {Lines(summary.Out).at(0), "a summary record has no byte counts to add up"},
        {"hello", "line 1: not valid JSON"},
        {"[1, 2]", "line 1: not a record of tolvane-stats (not a JSON object)"},
        {record.substr(0, record.size() / 2), "not valid JSON: the text ends inside a value"},
        {record + "\n\n" + std::string(40, '[') + std::string(40, ']'), "line 3: not valid JSON"},
        {replaced("\"Path\":\"", "\"Path\":\"\xFF"), "a string that is not valid UTF-8"},
        {replaced("\"Path\":\"", "\"Path\":\"\\ud800"), "an unpaired surrogate"},
        // No input can take all memory.
        {"{\"Path\":\"" + std::string(2 << 20, 'x') + "\"}", "not valid JSON: a string too long"},
        {"{\"ByteCounts\":[" + Repeat("0,", 1 << 20) + "0]}",
         "a value of more than 1048576 values"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text.substr(0, 200));
        const std::string path = Scratch.Write("lie", text + "\n");
        const TRunResult alone = RunStats({"-f", "json", "--merge", path});
        EXPECT_EQ(alone.Status, 1);
        EXPECT_EQ(alone.Out, "") << "nothing written for a refused record";
        EXPECT_EQ(alone.Err.rfind("tolvane-stats: " + path + ": line ", 0), 0u) << alone.Err;
        EXPECT_NE(alone.Err.find(reason), std::string::npos) << alone.Err;
        EXPECT_EQ(alone.Err.find('\n'), alone.Err.size() - 1) << "one line";
    }
    const TRunResult missing = RunStats({"--merge", abbccc + ".ok"});
    EXPECT_EQ(missing.Err, "tolvane-stats: " + abbccc +
                               ".ok: This file cannot be opened (No such file or directory).\n");
}

// --help and --version say when their output could not be written.
TEST_F(CliCorpus, HelpAndVersionReportAFailedWrite)
{
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        TRunOptions options;
        options.StdoutFile = "/dev/full";
        const TRunResult run = RunStats({option}, options);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "tolvane-stats: write error: No space left on device\n");
    }
}

TEST_F(CliCorpus, UsageErrorsOfTheNewOptions)
{
    const std::string file = Scratch.Write("aab", "AAB");
    const std::vector<std::vector<std::string>> cases{
        {"--merge", "--total=only", file},
        {"--merge", "--total", file},
        {"--total=always", file},
        {"-f", "ndjson", file},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("Usage: tolvane-stats"), std::string::npos) << run.Err;
    }
}

// A total stands for the records of its own run before it, which must sum
// to it; a total with none of them is a part of its own; and a total that
// names no run, which could stand for the records before it, is refused
// rather than guessed at.
TEST_F(CliCorpus, ATotalStandsOnlyForTheRecordsOfItsRun)
{
    const auto lines = [](const std::vector<std::string>& args) {
        const TRunResult run = RunStats(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return Lines(run.Out);
    };
    const std::string abbccc = lines({"-f", "jsonl", Scratch.Write("abbccc", "ABBCCC")}).at(0);
    const std::vector<std::string> run =
        lines({"-f", "jsonl", "--total", Scratch.Write("aab", "AAB"), Scratch.Write("b", "B")});
    ASSERT_EQ(run.size(), 3u);
    const std::string onlyTotal =
        lines({"-f", "jsonl", "--total=only", Scratch.Path("aab"), Scratch.Path("b")}).at(0);
    // A copied file: its total, written by a run of its own, equals the
    // record of the original.
    const std::vector<std::string> part1 =
        lines({"-f", "jsonl", Scratch.Write("z", ""), Scratch.Write("x1", "x\n")});
    const std::string part2 =
        lines({"-f", "jsonl", "--total=only", Scratch.Write("y1", "x\n")}).at(0);
    // Records as a version that named no runs wrote them.
    const auto unnamed = [](std::string record) {
        const std::size_t at = record.find(",\"Run\":\"");
        return at == std::string::npos ? record : record.erase(at, 41);
    };
    ASSERT_NE(unnamed(run[2]), run[2]);
    // One file named twice in one run, and again in another run.
    const std::vector<std::string> twice =
        lines({"-f", "jsonl", "--total", Scratch.Path("aab"), Scratch.Path("aab")});
    ASSERT_EQ(twice.size(), 3u);
    const std::vector<std::string> again = lines({"-f", "jsonl", "--total", Scratch.Path("aab")});
    const std::string given = "given before";
    // The run with its record of b swapped for one of c, a file of the same
    // size: as many files, and as many bytes, as its total says.
    const std::vector<std::string> other =
        lines({"-f", "jsonl", "--total", Scratch.Path("aab"), Scratch.Write("c", "C")});
    ASSERT_EQ(other.size(), 3u);
    const auto runOf = [](const std::string& record) {
        return record.substr(record.find("\"Run\":\"") + 7, 32);
    };
    std::string swapped = other[1];
    swapped.replace(swapped.find(runOf(swapped)), 32, runOf(run[1]));

    struct TCase {
        std::vector<std::string> Records;
        std::uint64_t Files, Size; // 0 files: refused
        std::string Reason;
    };
    const TCase cases[] = {
        {{abbccc, run[0], run[1], run[2]}, 3, 10, ""},   // stands for the two records
        {{abbccc, onlyTotal}, 3, 10, ""},                // a part of its own
        {{part1[0], part1[1], part2}, 3, 4, ""},         // not taken for x1's record
        {{abbccc, run[2]}, 3, 10, ""},                   // none of its records: its own
        {{unnamed(abbccc), unnamed(run[2])}, 3, 10, ""}, // cannot stand for abbccc
        {twice, 2, 6, ""}, // a file named twice in a run: its total vouches for both
        // Each record is added once.
        {{run[0], run[1], run[2], run[2]}, 0, 0, "the total of this run was " + given},
        {{run[0], run[1], run[2], run[0], run[1], run[2]},
         0,
         0,
         "the record of "}, // one output twice
        {{onlyTotal, onlyTotal}, 0, 0, "the total of this run was " + given},
        {{unnamed(onlyTotal), unnamed(onlyTotal)}, 0, 0, "this total of 2 files was " + given},
        {{abbccc, abbccc}, 0, 0, "with these counts was " + given},
        {{twice[0], twice[1], twice[2], again[0], again[1]},
         0,
         0,
         "with these counts was " + given},
        {{twice[0], twice[1], twice[2], twice[0]}, 0, 0, "with these counts was " + given},
        {{run[0], run[2]}, 0, 0, "does not sum the 1 file of its run"},
        {{run[0], swapped, run[2]}, 0, 0, "does not sum the 2 files of its run"},
        {{run[2], run[0], run[1]}, 0, 0, "whose total came before it"},
        {{unnamed(run[0]), unnamed(run[1]), unnamed(run[2])}, 0, 0, "names no run"},
        {{unnamed(part1[1]), unnamed(part2)}, 0, 0, "names no run"},
    };
    for (const TCase& c : cases) {
        std::string text;
        for (const std::string& record : c.Records)
            text += record + "\n";
        SCOPED_TRACE(text.substr(0, 400));
        const std::string path = Scratch.Write("records", text);
        const TRunResult named = RunStats({"-f", "json", "--merge", path});
        TRunOptions input;
        input.Input = &text;
        const TRunResult piped = RunStats({"-f", "json", "--merge", "-"}, input);
        for (const TRunResult* merged : {&named, &piped}) {
            if (c.Files == 0) {
                EXPECT_EQ(merged->Status, 1);
                EXPECT_EQ(merged->Out, "");
                EXPECT_NE(merged->Err.find(c.Reason), std::string::npos) << merged->Err;
                continue;
            }
            ASSERT_EQ(merged->Status, 0) << merged->Err;
            const TJson total = ParseJson(merged->Out);
            EXPECT_EQ(total["Files"].AsUnsigned(), c.Files);
            EXPECT_EQ(total["FileSize"].AsUnsigned(), c.Size);
        }
    }

    // One part named twice: the whole message.
    const std::string part = Scratch.Write("part", abbccc + "\n");
    const TRunResult doubled = RunStats({"-f", "json", "--merge", part, part});
    EXPECT_EQ(doubled.Status, 1);
    EXPECT_EQ(doubled.Out, "");
    EXPECT_EQ(doubled.Err, "tolvane-stats: " + part + ": line 1: the record of " +
                               Scratch.Path("abbccc") +
                               " with these counts was given before: a file's record is added "
                               "once\n");

    // Files are summed with a check, like the counts.
    const std::string many = unnamed(onlyTotal);
    std::string huge = many;
    huge.replace(huge.find("\"Files\":2"), 9, "\"Files\":18446744073709551615");
    const TRunResult overflow = RunStats(
        {"--merge", Scratch.Write("huge", huge + "\n"), Scratch.Write("many", many + "\n")});
    EXPECT_EQ(overflow.Status, 1);
    EXPECT_NE(overflow.Err.find("more than 2^64 - 1 files"), std::string::npos) << overflow.Err;
}

// A total of more than 16,384 files after its records, concatenated after
// another part, is taken as naming the parts would take it.
TEST(CliRecordMerge, TakesLongRunsOfRecords)
{
    const auto report = [](std::uint64_t files, const std::string& run) {
        TFileReport report;
        report.Path = "f";
        if (files > 1)
            report.Files = files;
        report.Stats.ByteCounts['x'] = files;
        report.Stats.FileSize = files;
        DeriveStatistics(report.Stats, StandardBitMasks, 64);
        report.Extra = ComputeExtraFigures(report.Stats);
        report.Run = run;
        return FormatJson(report, 0, true) + "\n";
    };
    constexpr std::uint64_t Files = 16500;
    const std::string run = NewRunId();
    std::string text = report(1, "");             // another part, before the run
    text.replace(text.find("\"f\""), 3, "\"e\""); // of another file
    const std::string record = report(1, run);
    for (std::uint64_t k = 0; k < Files; ++k)
        text += record;
    text += report(Files, run);
    TScratchFolder scratch;
    const std::string path = scratch.Write("parts", text);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TRecordMerge merge;
    EXPECT_NO_THROW(merge.AddInput(fd));
    ::close(fd);
    EXPECT_EQ(merge.Total().Files, Files + 1);
    EXPECT_EQ(merge.Total().Stats.FileSize, Files + 1);
}

// A total of as many files as the records before it, but of other bytes,
// does not stand for them, whether it names its run or not (a total written
// by hand, or by another tool): merged, every byte of both is counted.
TEST_F(CliCorpus, ATotalOfOtherBytesNeverReplacesTheRecordsBeforeIt)
{
    const TRunResult record = RunStats({"-f", "jsonl", Scratch.Write("abbccc", "ABBCCC")});
    ASSERT_EQ(record.Status, 0) << record.Err;
    const TRunResult total = RunStats({"-f", "jsonl", "--total=only", Scratch.Write("dd", "DD")});
    ASSERT_EQ(total.Status, 0) << total.Err;
    std::string unnamed = total.Out;
    const std::size_t run = unnamed.find("\"Run\":\"");
    ASSERT_NE(run, std::string::npos) << unnamed;
    unnamed.erase(run, unnamed.find(',', run) + 1 - run);
    for (const std::string& totalLine : {total.Out, unnamed}) {
        SCOPED_TRACE(totalLine.substr(0, 60));
        const std::string both = record.Out + totalLine; // as cat gives them
        TRunOptions input;
        input.Input = &both;
        const TRunResult merged = RunStats({"-f", "json", "--merge", "-"}, input);
        ASSERT_EQ(merged.Status, 0) << merged.Err;
        const TJson sum = ParseJson(merged.Out);
        EXPECT_EQ(sum["Files"].AsUnsigned(), 2u);
        EXPECT_EQ(sum["FileSize"].AsUnsigned(), 8u);
        EXPECT_EQ(sum["ByteCounts"][0x44].AsUnsigned(), 2u);
        EXPECT_EQ(sum["ByteCounts"][0x43].AsUnsigned(), 3u);
    }
}

// As a shell sees an interrupted run: status 130, like other tools.
TEST(CliInterrupt, AShellSeesStatus130)
{
    const TRunResult run =
        RunBash("set -m; sleep 1 2>/dev/null | \"$0\" - >/dev/null 2>&1 & pid=$!; sleep 0.3; "
                "kill -INT $pid; wait $pid; echo \"status $?\"");
    EXPECT_NE(run.Out.find("status 130"), std::string::npos) << run.Out;
}

// Workers work ahead only where they cost nothing a run one file after the
// other would not: never for one path, never under a limit of address space.
TEST(CliAnalysisQueue, NoWorkersForOnePathOrUnderAnAddressSpaceLimit)
{
    EXPECT_EQ(TAnalysisQueue::WorkersFor(1), 0u);
    struct rlimit current {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &current), 0);
    if (std::thread::hardware_concurrency() > 1 && current.rlim_cur == RLIM_INFINITY) {
        EXPECT_GT(TAnalysisQueue::WorkersFor(100), 0u);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the limit is below what is mapped.
        struct rlimit limit {
            1ull << 30, 1ull << 30
        };
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(TAnalysisQueue::WorkersFor(100)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "workers under a limit of 1 GiB";
}
