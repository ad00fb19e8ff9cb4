#pragma once
#include <cstddef>
#include <cstdint>

#include "sys/Files.h"

// Where CountBytes takes its bytes from. Read returns the number of bytes
// delivered (at most count), 0 at the end, or -1 with errno set when the
// read failed.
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

// Bytes read at a given offset, as several readers of one file need: ReadAt
// may be called from several threads at once. It returns the bytes
// delivered (at most count), 0 at or past the end, or -1 with errno set.
class TPositionalSource {
public:
    virtual ~TPositionalSource() = default;
    virtual std::int64_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) = 0;
};

// An open file read at offsets (FileReadAt), which leaves the file position
// alone; with start, seen from there: offset n here is start + n in the file.
class TFilePositionalSource : public TPositionalSource {
public:
    explicit TFilePositionalSource(THandle handle, std::uint64_t start = 0)
        : Handle_(handle), Start_(start)
    {
    }
    std::int64_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override;

private:
    THandle Handle_;
    std::uint64_t Start_;
};

// One reader going through a positional source from offset 0 up.
class TSequentialReader : public TByteSource {
public:
    explicit TSequentialReader(TPositionalSource& source) : Source_(source) {}
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        const std::int64_t got = Source_.ReadAt(buffer, count, Position_);
        if (got > 0)
            Position_ += static_cast<std::uint64_t>(got);
        return got;
    }

private:
    TPositionalSource& Source_;
    std::uint64_t Position_ = 0;
};
