#include "cli/NamedStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include "sys/win32/WideText.h"
#endif

namespace {

// Flags that not every system has: where one is missing, reading does not
// need it.
#ifdef O_NOCTTY
constexpr int NoControllingTerminal = O_NOCTTY;
#else
constexpr int NoControllingTerminal = 0;
#endif
#ifdef O_CLOEXEC
constexpr int NotInherited = O_CLOEXEC;
#else
constexpr int NotInherited = 0;
#endif
#ifdef O_BINARY
constexpr int Binary = O_BINARY;
#else
constexpr int Binary = 0;
#endif

} // namespace

int PathStatus(const std::string& path, struct stat& info)
{
#ifdef _WIN32
    // Names are UTF-8; the system takes them as UTF-16.
    struct _stat64 wide {};
    if (::_wstat64(WideFromUtf8(path).c_str(), &wide) != 0)
        return -1;
    info = {};
    info.st_mode = wide.st_mode;
    info.st_size = wide.st_size;
    return 0;
#else
    return ::stat(path.c_str(), &info);
#endif
}

int OpenForReading(const std::string& path)
{
    const int flags = O_RDONLY | NoControllingTerminal | NotInherited | Binary;
    int fd;
    do
#ifdef _WIN32
        fd = ::_wopen(WideFromUtf8(path).c_str(), flags);
#else
        fd = ::open(path.c_str(), flags);
#endif
    while (fd < 0 && errno == EINTR);
    return fd;
}

TNamedPath OpenNamedPath(const std::string& path)
{
    struct stat info {};
    if (PathStatus(path, info) != 0)
        return {npFailed, -1, errno};
    if (S_ISREG(info.st_mode))
        return {npRegularFile, -1, 0};
    if (S_ISDIR(info.st_mode))
        return {npFailed, -1, EISDIR};
    // A FIFO waits here for a writer, as cat does; a socket gives ENXIO.
    const int fd = OpenForReading(path);
    if (fd < 0)
        return {npFailed, -1, errno};
    return {npStream, fd, 0};
}

int CannotOpenReason(const std::string& path, int errorAfterOpen)
{
    if (errorAfterOpen != 0)
        return errorAfterOpen;
    struct stat info {};
    if (PathStatus(path, info) != 0)
        return errno;
    // Swapped for something else between the two looks.
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

namespace {

bool InputClosed = false;
bool OutputClosed = false;

} // namespace

void ReserveStandardDescriptors()
{
#ifdef _WIN32
    const char* const nullDevice = "NUL";
#else
    const char* const nullDevice = "/dev/null";
#endif
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 || errno != EBADF)
            continue;
        InputClosed = InputClosed || fd == 0;
        OutputClosed = OutputClosed || fd == 1;
        // The lowest free number: this one, since those below it are open.
        const int opened = ::open(nullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened); // not ours to place: leave things as they were
    }
}

bool StandardInputWasClosed()
{
    return InputClosed;
}

bool StandardOutputWasClosed()
{
    return OutputClosed;
}

std::optional<std::uint64_t> BytesLeft(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > info.st_size)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size - at);
}
