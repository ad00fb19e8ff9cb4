// The serial correlation and the Monte Carlo pi of tolvane-stats --ent
// against Debian's ent, run on the same files as an oracle: random, text,
// zeros, short and odd-length files, and files read by several readers at
// once, to the digits ent prints; what totals and merges say of them; and
// that without --ent no record has them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/CliTestSupport.h"

using namespace cli_test;

namespace {

// Runs a program found on PATH with args; its standard output, or nothing
// with found false when it cannot be run.
std::string RunProgram(const std::vector<std::string>& args, bool& found)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    found = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return text;
}

bool HaveEnt()
{
    bool found = false;
    RunProgram({"ent", "-u"}, found);
    return found;
}

// ent's figures as it prints them: "0.000414" or "undefined" for the
// serial correlation, "3.142918857" or "-nan" for pi, "0.04" or "nan" for
// its error.
struct TEntFigures {
    std::string Correlation, Pi, PiError;
};

std::string Between(const std::string& text, const std::string& before, const std::string& after)
{
    const std::size_t at = text.find(before);
    if (at == std::string::npos)
        return "(missing: " + before + ")";
    const std::size_t from = at + before.size();
    return text.substr(from, text.find(after, from) - from);
}

TEntFigures EntFigures(const std::string& path)
{
    bool found = false;
    const std::string out = RunProgram({"ent", path}, found);
    EXPECT_TRUE(found) << "ent " << path;
    TEntFigures f;
    f.Correlation = Between(out, "Serial correlation coefficient is ", " (");
    f.Pi = Between(out, "Monte Carlo value for Pi is ", " (");
    f.PiError = Between(out, "(error ", " percent)");
    return f;
}

std::string Fixed(const TJson& value, int decimals)
{
    if (value.IsNull())
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value.AsDouble());
    return text;
}

// Our figures in ent's form, from the JSON record and from the text report
// of tolvane-stats --ent args.
void ExpectAsEnt(std::vector<std::string> args, const std::string& path,
                 const TRunOptions& options = {})
{
    SCOPED_TRACE(path);
    const TEntFigures ent = EntFigures(path);
    args.insert(args.begin(), "--ent");
    std::vector<std::string> json = args;
    json.insert(json.end(), {"-f", "json"});
    TRunResult run = RunStats(json, options);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TJson record = ParseJson(run.Out);
    const bool correlated = ent.Correlation != "undefined";
    const bool pi = ent.Pi != "-nan" && ent.Pi != "nan";
    EXPECT_EQ(Fixed(record["SerialCorrelation"], 6), correlated ? ent.Correlation : "null");
    EXPECT_EQ(Fixed(record["MonteCarloPi"], 9), pi ? ent.Pi : "null");
    EXPECT_EQ(Fixed(record["MonteCarloPiError"], 2), pi ? ent.PiError : "null");

    run = RunStats(args, options);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Between(run.Out, "Correlation:      ", " ("),
              correlated ? ent.Correlation : "undefined");
    if (pi) {
        EXPECT_EQ(Between(run.Out, "Monte Carlo pi:   ", " ("), ent.Pi);
        EXPECT_EQ(Between(run.Out, "(error ", " percent)"), ent.PiError);
    } else {
        EXPECT_NE(run.Out.find("Monte Carlo pi:   undefined (fewer than 6 bytes)"),
                  std::string::npos);
    }
}

std::string RandomText(std::size_t length, unsigned seed)
{
    const char* const words[] = {"the",     "bytes",  "of",          "a",       "file",
                                 "counted", "in",     "order",       "entropy", "and",
                                 "pi",      "serial", "correlation", "Tolvane"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < length) {
        text += words[random() % std::size(words)];
        text += random() % 9 == 0 ? ".\n" : " ";
    }
    text.resize(length);
    return text;
}

std::string RandomBytes(std::size_t length, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

class CliSerialFigures : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveEnt())
            GTEST_SKIP() << "ent is not installed (scripts/setup installs it): no oracle";
    }
    TScratchFolder Scratch;
};

} // namespace

TEST_F(CliSerialFigures, SmallFilesAsEntGivesThem)
{
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"one", "A"},
        {"two", "AB"},
        {"aab", "AAB"},
        {"four", std::string("\xff\x00\x7f\x80", 4)},
        {"five", "hello"},
        {"six", std::string("\xff\xff\xff\x00\x00\x00", 6)},
        {"seven", "abcdefg"},
        {"thirteen", RandomBytes(13, 1)},
        {"zeros", std::string(100000, '\0')},
        {"text", RandomText(54321, 2)},
        {"random", RandomBytes(1000001, 3)},
        {"odd", RandomBytes(65537, 4)},
    };
    for (const auto& [name, bytes] : files)
        ExpectAsEnt({Scratch.Write(name, bytes)}, Scratch.Path(name));
    // Standard input, read as a stream.
    const std::string text = RandomText(7777, 5);
    TRunOptions options;
    options.Input = &text;
    ExpectAsEnt({"-"}, Scratch.Write("stdin", text), options);
}

// A file of 5 MiB and 3 bytes read by 5 or 8 readers in stripes of 128 or
// 64 KiB, whose edges fall inside six-byte groups and between bytes whose
// product counts; and by one reader.
TEST_F(CliSerialFigures, StripesReadInParallelJoinAsOneReader)
{
    std::string bytes = RandomBytes((5u << 20) + 3, 6);
    // Runs of equal bytes across some of the edges, so that their products
    // weigh.
    for (std::size_t edge = 65536; edge < bytes.size(); edge += 3 * 65536)
        std::memset(bytes.data() + edge - 100, 0xF0, 200);
    const std::string path = Scratch.Write("large", bytes);
    for (const char* threads : {"1", "5", "8"}) {
        SCOPED_TRACE(threads);
        ExpectAsEnt({"--threads", threads, path}, path);
    }
    ExpectAsEnt({path}, path);
}

// A total sums counts: the figures of the bytes in their order are not in
// it, and merged records have none either; a record's figures are checked
// where they can be.
TEST_F(CliSerialFigures, TotalsAndMergesHaveNone)
{
    const std::string a = Scratch.Write("a", RandomBytes(1000, 7));
    const std::string b = Scratch.Write("b", RandomText(999, 8));
    TRunResult run = RunStats({"-f", "jsonl", "--ent", "--total", a, b});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u);
    const TJson total = ParseJson(lines[2]);
    for (const char* figure : {"SerialCorrelation", "MonteCarloPi", "MonteCarloPiError"}) {
        EXPECT_FALSE(ParseJson(lines[0])[figure].IsNull()) << figure;
        EXPECT_TRUE(total[figure].IsNull()) << figure;
    }
    const std::string records = Scratch.Write("records.jsonl", run.Out);
    run = RunStats({"-f", "json", "--ent", "--merge", records});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(ParseJson(run.Out)["SerialCorrelation"].IsNull());
    run = RunStats({"--ent", "--total=only", a, b});
    EXPECT_NE(run.Out.find("Correlation:      not in a total"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Monte Carlo pi:   not in a total"), std::string::npos) << run.Out;

    // Records that disagree with what can be told: one field's value
    // replaced in a line of JSON lines.
    const auto replace = [](std::string line, const std::string& name, const std::string& value) {
        const std::string field = "\"" + name + "\":";
        const std::size_t at = line.find(field);
        EXPECT_NE(at, std::string::npos) << name;
        if (at == std::string::npos)
            return line;
        const std::size_t from = at + field.size();
        return line.replace(from, line.find_first_of(",}", from) - from, value);
    };
    struct TCase {
        std::string Record, Says;
    };
    const TCase cases[] = {
        {replace(lines[0], "MonteCarloPiError", "3.5"), "MonteCarloPiError is 3.5, but"},
        {replace(lines[0], "SerialCorrelation", "1.5"), "not between -1 and 1"},
        {replace(lines[0], "SerialCorrelation", "\"0\""), "neither a number nor null"},
        {replace(lines[0], "MonteCarloPi", "null"), "not given together"},
        {replace(lines[2], "SerialCorrelation", "0.1"), "a total has none"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Says);
        const std::string bad = Scratch.Write("bad.jsonl", c.Record + "\n");
        run = RunStats({"--merge", bad});
        EXPECT_EQ(run.Status, 1);
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_TRUE(run.Out.empty());
    }
}

// Records with ent's figures (--ent) and without them merge alike: their
// total is that of one run over the files, and has none of them.
TEST(CliSerialFiguresMerge, RecordsWithAndWithoutThemMergeAlike)
{
    TScratchFolder scratch;
    const std::string a = scratch.Write("a", RandomBytes(1000, 9));
    const std::string b = scratch.Write("b", RandomText(999, 10));
    const TRunResult with = RunStats({"-f", "jsonl", "--ent", a});
    const TRunResult without = RunStats({"-f", "jsonl", b});
    const TRunResult one = RunStats({"-f", "json", "--total=only", a, b});
    ASSERT_EQ(with.Status, 0) << with.Err;
    ASSERT_EQ(without.Status, 0) << without.Err;
    ASSERT_EQ(one.Status, 0) << one.Err;
    EXPECT_TRUE(ParseJson(with.Out).Has("SerialCorrelation"));
    EXPECT_FALSE(ParseJson(without.Out).Has("SerialCorrelation"));
    const std::string parts[] = {scratch.Write("with.jsonl", with.Out),
                                 scratch.Write("without.jsonl", without.Out)};
    const TJson expected = ParseJson(one.Out);
    for (const bool ent : {false, true}) {
        SCOPED_TRACE(ent ? "--ent" : "no --ent");
        std::vector<std::string> args{"-f", "json", "--merge", parts[0], parts[1]};
        if (ent)
            args.push_back("--ent");
        const TRunResult merged = RunStats(args);
        ASSERT_EQ(merged.Status, 0) << merged.Err;
        const TJson total = ParseJson(merged.Out);
        EXPECT_EQ(total["Files"].AsUnsigned(), 2u);
        EXPECT_EQ(total["FileSize"].AsUnsigned(), 1999u);
        EXPECT_EQ(total["Entropy"].AsDouble(), expected["Entropy"].AsDouble());
        for (std::size_t v = 0; v < 256; ++v)
            EXPECT_EQ(total["ByteCounts"][v].AsUnsigned(), expected["ByteCounts"][v].AsUnsigned());
        for (const char* figure : {"SerialCorrelation", "MonteCarloPi", "MonteCarloPiError"}) {
            EXPECT_EQ(total.Has(figure), ent) << figure;
            if (ent) {
                EXPECT_TRUE(total[figure].IsNull()) << figure;
            }
        }
    }
}
