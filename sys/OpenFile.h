#pragma once
// The open, size, rewind and close sequence of a file that is read once, as
// one object: whatever way the reading ends, the handle is closed.
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "sys/Files.h"

class TOpenFile {
public:
    // Opens path with FileOpen and takes its size from a seek to its end,
    // then rewinds to its start (unless rewind is false: a reader that reads
    // at offsets needs no position). Valid() is false when the open fails, with
    // Error() the errno it left (0 for what FileOpen refuses as not a regular
    // file). A file that cannot seek to its end (many pseudo-files) is open
    // with its size unknown.
    explicit TOpenFile(const std::string& path, bool rewind = true)
    {
        errno = 0;
        Handle_ = FileOpen(path, fmOpenRead);
        if (Handle_ < 0) {
            Error_ = errno;
            return;
        }
        TakeSize(rewind);
    }
    // Takes over handle, a file opened already (FileOpenNamed), the same way:
    // its size from a seek to its end; the handle is closed here from now on.
    static TOpenFile Adopt(THandle handle, bool rewind = true) { return TOpenFile(handle, rewind); }
    ~TOpenFile() { Close(); }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    bool Valid() const { return Handle_ >= 0; }
    THandle Handle() const { return Handle_; }
    // False when the seek to the end failed: read to the end to know.
    bool SizeKnown() const { return Size_ >= 0; }
    // The size at opening, in bytes (0 when unknown).
    std::uint64_t Size() const { return Size_ > 0 ? static_cast<std::uint64_t>(Size_) : 0; }
    int Error() const { return Error_; }
    // Hands the handle over: the caller closes it now.
    THandle Release() { return std::exchange(Handle_, -1); }
    // Closes the file now (the reading is done); later calls do nothing.
    void Close()
    {
        if (Handle_ >= 0)
            FileClose(Handle_);
        Handle_ = -1;
    }

private:
    TOpenFile(THandle handle, bool rewind) : Handle_(handle)
    {
        if (Handle_ >= 0)
            TakeSize(rewind);
        else
            Error_ = EBADF;
    }
    void TakeSize(bool rewind)
    {
        Size_ = FileSeek(Handle_, 0, soFromEnd);
        if (Size_ > 0 && rewind && FileSeek(Handle_, 0, soFromBeginning) != 0) {
            Error_ = errno;
            Close();
        }
    }

    THandle Handle_ = -1;
    std::int64_t Size_ = -1;
    int Error_ = 0;
};
