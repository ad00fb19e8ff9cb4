#pragma once
#include <cstdint>

#include "cli/ProgressMeter.h"
#include "stats/ByteSource.h"

// Passes reads through to another source, counting the bytes delivered into
// a progress meter (which draws the bar on a terminal) and keeping the error
// of a failed read. CountBytes reads through it unchanged.
class TProgressSource : public TByteSource {
public:
    TProgressSource(TByteSource& inner, TProgressMeter& meter) : Inner_(inner), Meter_(meter) {}

    std::int64_t Read(void* buffer, std::size_t count) override;

    std::uint64_t BytesRead() const { return BytesRead_; }
    bool Failed() const { return Failed_; }
    // errno of the failed read.
    int Error() const { return Error_; }

private:
    TByteSource& Inner_;
    TProgressMeter& Meter_;
    std::uint64_t BytesRead_ = 0;
    bool Failed_ = false;
    int Error_ = 0;
};
