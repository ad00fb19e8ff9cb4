#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// File routines in the program's platform style. A handle is a small
// non-negative integer; -1 means failure.
using THandle = int;

constexpr unsigned fmOpenRead = 0x0000;

// Seek origins for FileSeek.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

// Opens a regular file for reading. Returns -1 at once, without blocking, for a
// missing file, one the user may not read, and anything that is not a regular
// file (a folder, FIFO, device or socket). Reads of the handle never wait for
// data: a pseudo-file that has none yet fails the read.
THandle FileOpen(const std::string& path, unsigned mode);
// Moves the file position; returns the new 64-bit position, or -1 on error.
std::int64_t FileSeek(THandle handle, std::int64_t offset, int origin);
// Reads up to count bytes; returns the number read, 0 at the end, -1 on error.
std::int64_t FileRead(THandle handle, void* buffer, std::size_t count);
void FileClose(THandle handle);

// This platform's path delimiter: '/' on Linux, '\\' on Windows.
extern const char PathDelim;
// True when the character at index (counted from 0) is a path delimiter. On
// Windows names are bytes of the ANSI code page, and the trailing byte of a
// double-byte character is never a delimiter, whatever its value.
bool IsPathDelimiter(std::string_view text, std::size_t index);
