// The program's command line: which file is analysed, and which options end
// the program before any window exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

TCommandLine Parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"tolvane"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(CommandLine, FilesOptionsAndTheirOrder)
{
    struct TCase {
        std::vector<std::string> Args;
        TCommandAction Action;
        bool HasFile;
        std::string File;
    } cases[] = {
        {{}, caRun, false, ""},
        {{"a.bin"}, caRun, true, "a.bin"},
        {{"a.bin", "b.bin", "c.bin"}, caRun, true, "a.bin"}, // only the first, as a drop
        {{"-"}, caRun, true, "-"},                           // a name, not an option
        {{""}, caRun, true, ""},
        {{"--", "--help"}, caRun, true, "--help"},
        {{"--", "a", "-b"}, caRun, true, "a"},
        {{"a", "--", "--version"}, caRun, true, "a"},
        // Any bytes, as they stand: not valid UTF-8, a line break, spaces.
        {{"/tmp/\xff\xfe name\n.bin"}, caRun, true, "/tmp/\xff\xfe name\n.bin"},
        {{"--help"}, caHelp, false, ""},
        {{"-h"}, caHelp, false, ""},
        {{"a.bin", "--help"}, caHelp, true, "a.bin"},
        {{"--version"}, caVersion, false, ""},
        {{"--version", "--help"}, caVersion, false, ""},
        {{"--help", "--bogus"}, caHelp, false, ""},
        {{"--bogus", "--help"}, caUsageError, false, ""},
        {{"-x"}, caUsageError, false, ""},
        {{"--help=yes"}, caUsageError, false, ""},
        {{"a", "--verbose"}, caUsageError, true, "a"},
    };
    for (const TCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.Args)
            shown += "[" + arg + "]";
        const TCommandLine command = Parse(c.Args);
        EXPECT_EQ(command.Action, c.Action) << shown;
        EXPECT_EQ(command.HasFile, c.HasFile) << shown;
        EXPECT_EQ(command.File, c.File) << shown;
        EXPECT_EQ(command.Problem.empty(), c.Action != caUsageError) << shown;
    }
}

TEST(CommandLine, AProblemNamesTheOptionAndTheTextsAgree)
{
    EXPECT_EQ(Parse({"a", "--colour", "b"}).Problem, "unknown option '--colour'");
    // Control characters of an option are not written raw to the terminal.
    EXPECT_EQ(Parse({"-\x1b[2J"}).Problem, "unknown option '-\\x1B[2J'");
    EXPECT_EQ(HelpText().rfind(ShortUsage(), 0), 0u);
    EXPECT_NE(HelpText().find("--version"), std::string::npos);
    EXPECT_EQ(VersionText(), "tolvane " TOLVANE_VERSION "\n");
}

} // namespace
