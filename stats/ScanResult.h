#pragma once
#include <chrono>
#include <cstdint>

// How a scan ended.
enum TScanStatus {
    ssAnalysed,    // every byte up to the end (or the size at opening) counted
    ssCannotOpen,  // the file cannot be opened or sized; Error holds errno
    ssCannotRead,  // a read failed part-way; the figures would be partial
    ssOutOfMemory, // a buffer or table could not be had
    ssCancelled,   // the observer asked to stop
};

struct TScanResult {
    TScanStatus Status = ssAnalysed;
    int Error = 0; // errno of a failed open or read, else 0
};

// Told of a scan's progress on the thread that runs the scan: at its start
// and then about every ProgressInterval while it lasts. total is the size at
// opening (0 when the file gave none). Returning false stops the scan soon:
// within one block read of each reader.
class TScanObserver {
public:
    virtual ~TScanObserver() = default;
    virtual bool Progress(std::uint64_t done, std::uint64_t total) = 0;
};

constexpr std::chrono::milliseconds ProgressInterval{5};
