#pragma once
// File routines in the program's platform style: the system layer's files
// (sys/Files.h), and the path delimiter of this platform.
#include <cstddef>
#include <string_view>

#include "sys/Files.h"

// This platform's path delimiter: '/' on Linux, '\\' on Windows.
extern const char PathDelim;
// True when the character at index (counted from 0) is a path delimiter.
// Names are UTF-8 on every platform (on Windows too, converted to UTF-16 at
// the system's calls), so a delimiter is a byte of its own.
bool IsPathDelimiter(std::string_view text, std::size_t index);
