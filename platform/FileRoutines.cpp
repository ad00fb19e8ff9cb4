#include "platform/FileRoutines.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

THandle FileOpen(const std::string& path, unsigned /*mode*/)
{
    // Refuse what is not a regular file before opening it, so that opening a
    // device has no side effect; O_NONBLOCK keeps a FIFO swapped in meanwhile
    // from blocking, and the fstat below decides on what was really opened.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for a file on disk, and a
    // pseudo-file with nothing to give yet (/proc/kmsg) then fails its read
    // at once instead of waiting for ever.
    return fd;
}

std::int64_t FileSeek(THandle handle, std::int64_t offset, int origin)
{
    int whence = SEEK_SET;
    if (origin == soFromCurrent)
        whence = SEEK_CUR;
    else if (origin == soFromEnd)
        whence = SEEK_END;
    else if (origin != soFromBeginning)
        return -1;
    const off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t FileRead(THandle handle, void* buffer, std::size_t count)
{
    for (;;) {
        const ssize_t got = ::read(handle, buffer, count);
        if (got >= 0)
            return static_cast<std::int64_t>(got);
        if (errno != EINTR)
            return -1;
    }
}

void FileClose(THandle handle)
{
    if (handle >= 0)
        ::close(handle);
}

const char PathDelim = '/';

bool IsPathDelimiter(std::string_view text, std::size_t index)
{
    // Paths here are UTF-8, where no byte of a multi-byte character equals
    // '/', so a plain byte test is exact.
    return index < text.size() && text[index] == PathDelim;
}
