#pragma once
// File routines in the program's platform style: the system layer's files
// (sys/Files.h), and the path delimiter of this platform.
#include <cstddef>
#include <string_view>

#include "sys/Files.h"

// This platform's path delimiter: '/' on Linux, '\\' on Windows.
extern const char PathDelim;
// True when the character at index (counted from 0) is a path delimiter. On
// Windows names are bytes of the ANSI code page, and the trailing byte of a
// double-byte character is never a delimiter, whatever its value.
bool IsPathDelimiter(std::string_view text, std::size_t index);
