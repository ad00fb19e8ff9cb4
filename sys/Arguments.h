#pragma once
// The program's command line as UTF-8, its name first.
#include <string>
#include <vector>

// On POSIX, argv as it is. On Windows, the wide command line split as the
// system splits it: argv there holds only what the ANSI code page can say,
// and a name outside it arrives as question marks.
std::vector<std::string> ProgramArguments(int argc, char** argv);
