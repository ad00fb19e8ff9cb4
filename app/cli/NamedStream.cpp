#include "app/cli/NamedStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TNamedPath OpenNamedPath(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {npFailed, -1, errno};
    if (S_ISREG(info.st_mode))
        return {npRegularFile, -1, 0};
    if (S_ISDIR(info.st_mode))
        return {npFailed, -1, EISDIR};
    // A FIFO waits here for a writer, as cat does; a socket gives ENXIO.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {npFailed, -1, errno};
    return {npStream, fd, 0};
}

int CannotOpenReason(const std::string& path, int errorAfterOpen)
{
    if (errorAfterOpen != 0)
        return errorAfterOpen;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    // Swapped for something else between the two looks.
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}
