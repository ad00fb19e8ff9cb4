#pragma once
#include <string>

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

// Opens path for reading its bytes as they are (binary, blocking, not
// inherited by other programs); -1 with errno set when it cannot.
int OpenForReading(const std::string& path);

// The reason to give when FileOpen refused a regular file: errorAfterOpen
// (errno just after it) when there is one, else one looked up again.
int CannotOpenReason(const std::string& path, int errorAfterOpen);
