#pragma once
// The open, size, rewind and close sequence of a file that is read once, as
// one object: whatever way the reading ends, the handle is closed.
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/FileRoutines.h"

class TOpenFile {
public:
    // Opens path with FileOpen and takes its size from a seek to its end,
    // then rewinds to its start. Valid() is false when any step fails, with
    // Error() the errno it left (0 for what FileOpen refuses as not a
    // regular file).
    explicit TOpenFile(const std::string& path)
    {
        errno = 0;
        Handle_ = FileOpen(path, fmOpenRead);
        if (Handle_ < 0) {
            Error_ = errno;
            return;
        }
        Size_ = FileSeek(Handle_, 0, soFromEnd);
        if (Size_ < 0 || FileSeek(Handle_, 0, soFromBeginning) != 0) {
            Error_ = errno;
            Close();
        }
    }
    ~TOpenFile() { Close(); }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    bool Valid() const { return Handle_ >= 0; }
    THandle Handle() const { return Handle_; }
    // The size at opening, in bytes.
    std::uint64_t Size() const { return Size_ > 0 ? static_cast<std::uint64_t>(Size_) : 0; }
    int Error() const { return Error_; }
    // Closes the file now (the reading is done); later calls do nothing.
    void Close()
    {
        if (Handle_ >= 0)
            FileClose(Handle_);
        Handle_ = -1;
    }

private:
    THandle Handle_ = -1;
    std::int64_t Size_ = -1;
    int Error_ = 0;
};
