#pragma once
// The program's command line: at most one file to analyse once the window is
// shown, or a request for the usage or the version.
#include <string>

enum TCommandAction { caRun, caHelp, caVersion, caUsageError };

struct TCommandLine {
    TCommandAction Action = caRun;
    // The first file named, as its bytes stand in the argument; later files
    // are ignored, as with a drop of several files.
    bool HasFile = false;
    std::string File;
    // For caUsageError: what was wrong, for the user.
    std::string Problem;
};

// argv[0] is the program; "--" ends the options, "-" alone is a file name.
// The first of --help, --version and an unknown option decides the action.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The texts the program prints: the full usage for --help, the short one
// after a usage error, and the version line.
std::string HelpText();
std::string ShortUsage();
std::string VersionText();
