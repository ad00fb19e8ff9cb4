// The file routines on the table of system calls: what is the same on every
// system (interrupted calls asked again, failures with their errno) is here.
#include "sys/Files.h"

#include <cerrno>

#include "sys/SysCalls.h"

THandle FileOpen(const std::string& path, unsigned /*mode*/)
{
    // A name with a zero byte in it names no file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    for (;;) {
        errno = 0;
        const THandle handle = SysCalls.Open(path.c_str());
        if (handle >= 0 || errno != EINTR)
            return handle;
    }
}

TNamedFile FileOpenNamed(const std::string& path)
{
    TNamedFile named;
    if (path.empty() || path.find('\0') != std::string::npos) {
        named.Outcome = {ssCannotOpen, ENOENT};
        return named;
    }
    for (;;) {
        errno = 0;
        named.Handle = SysCalls.OpenNamed(path.c_str(), named);
        if (named.Handle >= 0 || errno != EINTR)
            break;
    }
    named.Outcome = named.Handle >= 0 ? TScanResult{ssAnalysed, 0}
                                      : TScanResult{ssCannotOpen, errno != 0 ? errno : EIO};
    return named;
}

std::int64_t FileSeek(THandle handle, std::int64_t offset, int origin)
{
    if (handle < 0 || origin < soFromBeginning || origin > soFromEnd) {
        errno = handle < 0 ? EBADF : EINVAL;
        return -1;
    }
    for (;;) {
        const std::int64_t position = SysCalls.Seek(handle, offset, origin);
        if (position >= 0 || errno != EINTR)
            return position;
    }
}

std::int64_t FileRead(THandle handle, void* buffer, std::size_t count)
{
    for (;;) {
        const std::int64_t got = SysCalls.Read(handle, buffer, count);
        if (got >= 0 || errno != EINTR)
            return got < 0 ? -1 : got;
    }
}

std::int64_t FileReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset)
{
    for (;;) {
        const std::int64_t got = SysCalls.ReadAt(handle, buffer, count, offset);
        if (got >= 0 || errno != EINTR)
            return got < 0 ? -1 : got;
    }
}

void FileClose(THandle handle)
{
    // An interrupted close has closed the handle all the same (asking again
    // could close one another thread just opened).
    if (handle >= 0)
        SysCalls.Close(handle);
}
