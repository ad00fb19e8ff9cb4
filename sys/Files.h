#pragma once
// Files in the program's platform style. A handle is a small non-negative
// integer; -1 means failure, with errno telling why.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sys/Outcome.h"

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
// Creates path for writing, or empties the file there; -1 with errno.
THandle FileCreate(const std::string& path);
// Tells the system the whole file will be read once from start to end.
void FileAdviseSequential(THandle handle);

// A path that someone named, as cat opens it: a regular file, or a stream (a
// FIFO, a pipe such as /dev/stdin, a device) that is read to its end. What it
// is comes from the open handle, never from another look at the name.
struct TNamedFile {
    THandle Handle = -1; // -1 when it cannot be opened; Outcome says why
    bool Regular = false;
    std::uint64_t Size = 0; // a regular file's size when it was opened
    // ssAnalysed when open, else ssCannotOpen with its errno (EBADF: none
    // was opened).
    TScanResult Outcome{ssCannotOpen, EBADF};
};

// Opens path read only, not inherited by other programs, and without
// waiting: not for a FIFO's writer (FileAwaitStream waits, before the first
// read), nor, in a regular file's reads, for data (a pseudo-file with none
// yet fails its read). A folder gives EISDIR; the standard input that was
// closed at start (ReserveStandardDescriptors), named as /dev/stdin, gives
// ENOENT, as with nothing in its place. A name with a zero byte in it names
// no file (ENOENT).
TNamedFile FileOpenNamed(const std::string& path);
// Makes the reads of a stream that FileOpenNamed opened wait for data, as
// for a stream that cat opened; a FIFO first waits for a writer to come. False with
// errno when that fails.
bool FileAwaitStream(THandle handle);
// The bytes left to read from handle when it is a regular file (standard
// input redirected from one), from its position to its end; empty when that
// cannot be known.
std::optional<std::uint64_t> FileBytesLeft(THandle handle);

// Puts a placeholder on whichever of the descriptors 0, 1 and 2 are closed,
// before anything else is opened: otherwise the first file opened would
// take such a number, and be read as standard input or written as output.
// Call once, at the start.
void ReserveStandardDescriptors();
// Whether descriptor 0 was closed when the program started: "-" then names
// nothing to read ("Bad file descriptor", as cat says).
bool StandardInputWasClosed();
// Whether descriptor 1 was: output then has nowhere to go, a write error.
bool StandardOutputWasClosed();
