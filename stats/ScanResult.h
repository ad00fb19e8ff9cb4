#pragma once
#include <chrono>
#include <cstdint>

#include "sys/Outcome.h"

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
