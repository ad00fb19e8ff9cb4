#pragma once
// Files in the program's platform style. A handle is a small non-negative
// integer; -1 means failure, with errno telling why.
#include <cstddef>
#include <cstdint>
#include <string>

using THandle = int;

constexpr unsigned fmOpenRead = 0x0000;

// Seek origins for FileSeek.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

// Opens a regular file for reading. Returns -1 at once, without blocking, for a
// missing file, one the user may not read, and anything that is not a regular
// file (a folder, FIFO, device or socket: errno 0). Reads of the handle never
// wait for data: a pseudo-file that has none yet fails the read.
THandle FileOpen(const std::string& path, unsigned mode);
// Moves the file position; returns the new 64-bit position, or -1 on error.
std::int64_t FileSeek(THandle handle, std::int64_t offset, int origin);
// Reads up to count bytes; returns the number read, 0 at the end, -1 on error.
// An interrupted read is asked again.
std::int64_t FileRead(THandle handle, void* buffer, std::size_t count);
// Reads up to count bytes at offset, leaving the file position alone; may be
// called from several threads at once. 0 at or past the end, -1 on error.
std::int64_t FileReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset);
void FileClose(THandle handle);
// Tells the system the whole file will be read once from start to end.
void FileAdviseSequential(THandle handle);
