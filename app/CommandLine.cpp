/*
 * Turns the argument list into one decision (run, print a text or refuse) and supplies the texts
 * that go with it. ParseCommandLine reads from left to right and prints nothing itself;
 * TolvaneMain acts on the result before any window exists. An option that settles the action ends
 * the reading, so the arguments after it are not looked at.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

namespace {

// An argument as it can be shown on a terminal: control bytes as \xHH.
std::string Printable(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        // Where char is signed, a byte from 80 on would be negative and pass for a control byte;
        // as unsigned it is copied unchanged, which keeps UTF-8 text whole.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for the backslash, the x, two hex digits and the closing zero: byte 1B becomes
            // \x1B.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv)
{
    TCommandLine command;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The test for an empty argument must come before arg[0], which an empty view does not
        // have. An empty argument therefore counts as a file name.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            // HasFile is kept apart from File because the name may be empty; testing File alone
            // would miss that case.
            if (!command.HasFile) {
                command.HasFile = true;
                command.File.assign(arg);
            }
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            // Options act in their order: the first of them that ends the
            // program decides.
            command.Action = caHelp;
            return command;
        } else if (arg == "--version") {
            command.Action = caVersion;
            return command;
        } else {
            command.Action = caUsageError;
            command.Problem = "unknown option '" + Printable(arg) + "'";
            return command;
        }
    }
    // Reached when no option ended the reading, so Action is still caRun, with or without a file.
    return command;
}

std::string ShortUsage()
{
    return "Usage: tolvane [--help] [--version] [--] [FILE...]\n";
}

std::string HelpText()
{
    return ShortUsage() +
           "Shows the byte composition of FILE in a window: which of the 256 byte values\n"
           "occur, which bits are set, and, in the extended layout, how pairs of bits\n"
           "relate. Without FILE the window opens empty; open a file with File > Open,\n"
           "Ctrl+O or by dropping it on the window. Only the first FILE is analysed.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "  --             end of options: every later argument is a FILE\n"
           "\n"
           "Exit status: 0 when the window was closed (or the help or version was\n"
           "printed), 1 when they could not be written, 2 for an unknown option.\n"
           "See also tolvane-stats(1) for the same figures as text.\n";
}

std::string VersionText()
{
    return std::string("tolvane ") + TOLVANE_VERSION + "\n";
}
