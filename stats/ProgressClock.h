#pragma once
// Internal to stats: when the observer of a scan is due to be told again.
#include <chrono>

#include "stats/ScanResult.h"

class TProgressClock {
public:
    explicit TProgressClock(TScanObserver* observer) : Observer_(observer) {}

    // True when there is an observer and ProgressInterval has passed since
    // it was last told (always before the first time).
    bool Due() const { return Observer_ && TClock::now() >= Next_; }
    // Tells the observer; false when it asks to stop.
    bool Tell(std::uint64_t done, std::uint64_t total)
    {
        Next_ = TClock::now() + ProgressInterval;
        return Observer_->Progress(done, total);
    }

private:
    using TClock = std::chrono::steady_clock;
    TScanObserver* Observer_;
    TClock::time_point Next_{};
};
