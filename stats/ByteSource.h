#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/FileRoutines.h"

// Where CountBytes takes its bytes from. Read returns the number of bytes
// delivered (at most count), 0 at the end, or -1 when the read failed.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::int64_t Read(void* buffer, std::size_t count) = 0;
};

// An open file, read through the platform's FileRead from its current position.
class TFileByteSource : public TByteSource {
public:
    explicit TFileByteSource(THandle handle) : Handle_(handle) {}
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        return FileRead(Handle_, buffer, count);
    }

private:
    THandle Handle_;
};
