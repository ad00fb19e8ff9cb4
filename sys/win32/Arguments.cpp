/*
 * Splits the process's wide command line and returns the arguments as UTF-8, falling back to argv
 * as given when the system cannot split that line.
 */
#include "sys/Arguments.h"

#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include "sys/win32/WideText.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}
