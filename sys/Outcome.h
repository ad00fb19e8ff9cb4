#pragma once
// How reading a file ended: the one vocabulary of outcomes that the system
// layer gives (an open, a read) and that the scan, the window and
// tolvane-stats pass on.
enum TScanStatus {
    ssAnalysed,    // every byte up to the end (or the size at opening) counted
    ssCannotOpen,  // the file cannot be opened or sized; Error holds errno
    ssCannotRead,  // a read failed part-way; the figures would be partial
    ssOutOfMemory, // a buffer or table could not be had
    ssCancelled,   // the observer asked to stop
    ssRefused,     // what was read is not what the reader takes (records to merge)
};

struct TScanResult {
    TScanStatus Status = ssAnalysed;
    int Error = 0; // errno of a failed open or read, else 0
};
