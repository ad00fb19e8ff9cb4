// The command line of tolvane-stats: every option, every usage error, the
// end of options and paths that start with a dash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/StatsOptions.h"

namespace {

// What a command line should give: the defaults, with what a case sets.
struct TExpected {
    // Starts out as a default TStatsOptions, so a case spells out only what its command line
    // changes, and the row with no arguments expects the defaults untouched.
    TStatsOptions Options;
    // The comma operator does the assignment first and then yields *this, which lets calls be
    // chained. The reference points into the temporary made by Want(), so a chain must be copied
    // within the same full expression, as the table rows do.
    TExpected& Format(TReportFormat format) { return Options.Layout.Format = format, *this; }
    TExpected& Summary() { return Options.Layout.Summary = true, *this; }
    TExpected& Total(TTotalMode total) { return Options.Total = total, *this; }
    TExpected& Merge() { return Options.Merge = true, *this; }
    TExpected& Ent() { return Options.Layout.Ent = true, *this; }
    TExpected& Threads(unsigned threads) { return Options.Threads = threads, *this; }
    // Replaces the whole list instead of adding to it, so one call has to name every expected path
    // in order.
    TExpected& Paths(std::vector<std::string> paths) { return Options.Paths = paths, *this; }
};

// Each call returns a new object, so what one row sets cannot leak into another.
TExpected Want()
{
    return {};
}

} // namespace

TEST(CliStatsOptions, ReadsEveryOption)
{
    struct TCase {
        // The views point at string literals, which live as long as the program. A row built from
        // a temporary std::string would dangle.
        std::vector<std::string_view> Args;
        TExpected Expected;
    };
    // Both ways of giving a value are covered, in the next argument and attached to the option.
    // --total is different: in "--total a b" the bare option means tmAlso and "a" stays a path, so
    // tmOnly has to be written as "--total=only".
    const TCase cases[] = {
        {{}, Want()},
        {{"a"}, Want().Paths({"a"})},
        {{"-"}, Want().Paths({"-"})},
        {{""}, Want().Paths({""})},
        {{"-f", "csv", "a"}, Want().Format(rfCsv).Paths({"a"})},
        {{"-fjson", "a"}, Want().Format(rfJson).Paths({"a"})},
        {{"--format", "jsonl", "a"}, Want().Format(rfJsonLines).Paths({"a"})},
        {{"--format=text", "a"}, Want().Format(rfText).Paths({"a"})},
        {{"-f", "csv", "-f", "json"}, Want().Format(rfJson)}, // the last one counts
        {{"-s", "a"}, Want().Summary().Paths({"a"})},
        {{"--summary", "a"}, Want().Summary().Paths({"a"})},
        {{"--total", "a", "b"}, Want().Total(tmAlso).Paths({"a", "b"})},
        {{"--total=only", "a"}, Want().Total(tmOnly).Paths({"a"})},
        {{"--merge", "r"}, Want().Merge().Paths({"r"})},
        {{"--merge"}, Want().Merge()},
        {{"--ent", "a"}, Want().Ent().Paths({"a"})},
        {{"--merge", "--ent", "r"}, Want().Merge().Ent().Paths({"r"})},
        {{"--threads", "1", "a"}, Want().Threads(1).Paths({"a"})},
        {{"--threads=64", "a"}, Want().Threads(64).Paths({"a"})},
        {{"--threads", "07", "a"}, Want().Threads(7).Paths({"a"})},
        // Options and paths mix in any order.
        {{"a", "-s", "b", "--total"}, Want().Summary().Total(tmAlso).Paths({"a", "b"})},
        // After "--" everything is a path, options and "--" included.
        {{"--", "-s", "--", "-f", "--help"}, Want().Paths({"-s", "--", "-f", "--help"})},
        {{"-s", "--", "-"}, Want().Summary().Paths({"-"})},
        {{"--", "--ent"}, Want().Paths({"--ent"})},
        // A name that starts with a dash, after the end of options.
        {{"-f", "json", "--", "-x"}, Want().Format(rfJson).Paths({"-x"})},
    };
    for (const TCase& c : cases) {
        std::string joined;
        for (const auto arg : c.Args)
            joined.append(arg).append(" ");
        SCOPED_TRACE(joined);
        const TStatsCommand command = ParseStatsCommand(c.Args);
        // The options are compared only for an accepted command line. A rejected one ends the
        // whole test here, so later rows do not run, and its Problem is printed.
        ASSERT_EQ(command.Action, saRun) << command.Problem;
        const TStatsOptions& o = command.Options;
        const TStatsOptions& e = c.Expected.Options;
        // Comparing field by field makes a failure name the option that is wrong. A field added to
        // TStatsOptions goes unchecked until it gets a line here.
        EXPECT_EQ(o.Layout.Format, e.Layout.Format);
        EXPECT_EQ(o.Layout.Summary, e.Layout.Summary);
        EXPECT_EQ(o.Layout.Ent, e.Layout.Ent);
        EXPECT_EQ(o.Total, e.Total);
        EXPECT_EQ(o.Merge, e.Merge);
        EXPECT_EQ(o.Threads, e.Threads);
        EXPECT_EQ(o.Paths, e.Paths);
    }
}

TEST(CliStatsOptions, HelpVersionAndUsageErrors)
{
    struct TCase {
        std::vector<std::string_view> Args;
        TStatsAction Action;
        // Only a part of the message that has to appear, so the wording around it may change.
        const char* Problem;
    };
    // The first argument that settles the outcome wins: "-h --bogus" gives help, while "--bogus
    // --help" is an error. An option that needs a value takes whatever follows, so in "-f -- a"
    // the "--" is read as a format name and does not end the options. Thread counts 0 and 65 are
    // refused here, while the table above accepts 1 and 64. --merge and --total clash in either
    // order.
    const TCase cases[] = {
        {{"--help"}, saHelp, ""},
        {{"-h", "--bogus"}, saHelp, ""},
        {{"a", "--version", "--help"}, saVersion, ""},
        {{"--bogus", "--help"}, saUsageError, "unknown option '--bogus'"},
        {{"-x", "a"}, saUsageError, "unknown option '-x'"},
        {{"-sf"}, saUsageError, "unknown option '-sf'"},
        {{"--total=always", "a"}, saUsageError, "unknown option '--total=always'"},
        {{"--Total", "a"}, saUsageError, "unknown option '--Total'"},
        {{"--ent=yes", "a"}, saUsageError, "unknown option '--ent=yes'"},
        {{"-\n"}, saUsageError, "unknown option '-\\n'"},
        {{"a", "-f"}, saUsageError, "option '-f' needs a format"},
        {{"a", "--format"}, saUsageError, "option '--format' needs a format"},
        {{"--format", "xml", "a"}, saUsageError, "unknown format 'xml'"},
        {{"--format=", "a"}, saUsageError, "unknown format ''"},
        {{"-fJSON", "a"}, saUsageError, "unknown format 'JSON'"},
        {{"-f", "--", "a"}, saUsageError, "unknown format '--'"},
        {{"--threads"}, saUsageError, "option '--threads' needs a number"},
        {{"--threads", "0", "a"}, saUsageError, "invalid thread count '0'"},
        {{"--threads", "65", "a"}, saUsageError, "invalid thread count '65'"},
        {{"--threads=", "a"}, saUsageError, "invalid thread count ''"},
        {{"--threads", "-1", "a"}, saUsageError, "invalid thread count '-1'"},
        {{"--threads", "100", "a"}, saUsageError, "invalid thread count '100'"},
        {{"--threads=x", "a"}, saUsageError, "invalid thread count 'x'"},
        {{"--merge", "--total", "r"}, saUsageError, "--total does not go with it"},
        {{"--total=only", "--merge", "r"}, saUsageError, "--total does not go with it"},
    };
    for (const TCase& c : cases) {
        std::string joined;
        for (const auto arg : c.Args)
            joined.append(arg).append(" ");
        SCOPED_TRACE(joined);
        const TStatsCommand command = ParseStatsCommand(c.Args);
        // These checks do not stop the test, so a wrong action and a wrong message are both
        // reported and the remaining rows still run.
        EXPECT_EQ(command.Action, c.Action);
        EXPECT_NE(command.Problem.find(c.Problem), std::string::npos) << command.Problem;
        // Works in both directions: a usage error must come with a message, while help and version
        // must leave Problem empty.
        EXPECT_EQ(command.Problem.empty(), c.Action != saUsageError);
    }
}
