#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

// How a path named on the command line is to be read. The person asked for
// it by name, as with cat, so a FIFO (also the pipe behind /dev/stdin or a
// process substitution such as <(cmd)) or a device is opened, waiting for a
// writer if need be, and read to its end like "-". A regular file is left to
// FileOpen and its rules; a folder or a missing file gets its reason.
enum TNamedPathKind {
    npRegularFile, // open it with FileOpen
    npStream,      // Fd is open for reading to its end
    npFailed,      // Error holds the reason (an errno value)
};

struct TNamedPath {
    TNamedPathKind Kind = npFailed;
    int Fd = -1;
    int Error = 0;
};

TNamedPath OpenNamedPath(const std::string& path);

// stat() of path, a name in UTF-8 on every system; -1 with errno.
int PathStatus(const std::string& path, struct stat& info);

// Opens path for reading its bytes as they are (binary, blocking, not
// inherited by other programs); -1 with errno set when it cannot.
int OpenForReading(const std::string& path);

// The reason to give when FileOpen refused a regular file: errorAfterOpen
// (errno just after it) when there is one, else one looked up again.
int CannotOpenReason(const std::string& path, int errorAfterOpen);

// Puts the null device on whichever of the descriptors 0, 1 and 2 are
// closed, before anything else is opened: otherwise the first file opened
// would take such a number, and be read as standard input or written as
// output. Call once, at the start.
void ReserveStandardDescriptors();
// Whether descriptor 0 was closed when the program started: "-" then names
// nothing to read ("Bad file descriptor", as cat says).
bool StandardInputWasClosed();
// Whether descriptor 1 was: output then has nowhere to go, a write error.
bool StandardOutputWasClosed();

// The bytes left to read from fd when it is a regular file (standard input
// redirected from one), or empty when that cannot be known.
std::optional<std::uint64_t> BytesLeft(int fd);
